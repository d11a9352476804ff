#pragma once
// The stored versions of one item as a popup menu at the mouse: a title, then
// one owner-drawn entry per time the item was stored, oldest on top.
#include <vector>

#include "backup/StorageVersionControl.h"
#include "platform/text/CString.h"
#include "platform_gui/ui/CMenu.h"

class IBackupHandlerEvents;

namespace PrettyUI {

class CVersionMenu : public CMenu {
public:
    // The title's command; versions are 1 to n, oldest first.
    static constexpr UINT kTitleId = static_cast<UINT>(-1);

    explicit CVersionMenu(const backup::VersionTimes& times);

    // Makes the popup menu with the title and the versions; false when no
    // menu could be made.
    bool Build();
    // The time of version command `id`; false for any other command.
    bool GetTime(UINT id, FILETIME& time) const;

    // Measured on the main window's DC (a screen DC without one).
    void MeasureItem(LPMEASUREITEMSTRUCT item) override;
    void DrawItem(LPDRAWITEMSTRUCT item) override;

private:
    CString timeText(UINT id) const;

    std::vector<FILETIME> m_times;
    CString m_title;
};

// What the user chose: found, and then the version's time.
struct VersionChoice {
    bool found = false;
    FILETIME time{};
};

// Queries the times at which the item was stored, waits for the query while
// the UI keeps running, and shows them at the mouse position as a menu owned
// by the main window (none: no menu, nothing chosen). The query's events go
// to `sink` (may be null). Answers result.found; throws what making the
// target device throws.
bool ChooseVersionFromMenu(VersionChoice& result, const CString& itemPath, IBackupHandlerEvents* sink);

}  // namespace PrettyUI
