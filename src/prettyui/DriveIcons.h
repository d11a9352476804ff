#pragma once
// One icon per kind of storage place, so that drive pickers can show each
// drive or location with the picture of its kind: the program's own drive
// pictures at the small-icon size, by the device type of a path.
#include <map>

#include "platform/shell/IconProvider.h"
#include "platform/text/CString.h"

class DriveIcons {
public:
    DriveIcons() = default;
    ~DriveIcons();
    DriveIcons(const DriveIcons&) = delete;
    DriveIcons& operator=(const DriveIcons&) = delete;

    // Loads the icons of every kind but FTP. False when they are loaded
    // already, and when one cannot be loaded: then none is kept.
    bool Init();
    bool IsReady() const { return m_bReady; }
    // The icon of the path's device type; none before Init, for FTP places
    // and for a type without icon. The set keeps it.
    HICON GetIcon(const CString& path) const;
    // Destroys the icons and is no longer ready.
    void Clear();

private:
    bool m_bReady = false;
    std::map<int, HICON> m_Icons;
};
