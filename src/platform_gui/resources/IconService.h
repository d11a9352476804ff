#pragma once
// The desktop's icons for files and folders, as the icon provider of
// platform/shell/IconProvider.h: the MIME type of a path (by name and content; a
// symbolic link is described as a link, never followed), the icon theme's
// icon of that type ("folder" for folders, "drive-*" by the kind of the
// drive table's volume for its root, "network-workgroup" and "computer" for
// those places), rendered at 16x16 or 32x32 into a colour image composited
// over white with the mask taken from alpha < 128 (masked pixels black, so
// they leave what is under them when drawn). Where the theme has none, a
// folder, drive or place still looks like one: the program's drive icon of
// the kind, else Qt's built-in picture of the kind; only a file of a type
// without an icon gets the program's icon 4110. Each distinct icon gets one
// index in the two system image lists (small and large), which
// SHGetFileInfoW with SHGFI_SYSICONINDEX answers.
//
// The theme is read on the UI thread (Qt's icon loader belongs to it): a
// request from another thread for an icon not seen before is sent there
// through the UI dispatcher, and fails when none is installed.
#include <QString>
#include <map>
#include <mutex>
#include <vector>

#include "platform/shell/IconProvider.h"

namespace platform::gui {

class IconService : public platform::IconProvider {
public:
    static constexpr UINT kFallbackIcon = 4110;

    IconService();
    ~IconService() override;
    IconService(const IconService&) = delete;
    IconService& operator=(const IconService&) = delete;

    bool describe(const CString& path, DWORD attributes, UINT flags, ShellItemInfo& info) const override;
    bool describePlace(ShellPlace place, UINT flags, ShellItemInfo& info) const override;
    HIMAGELIST systemImageList(UINT flags) const override;
    // The icon resource of the program's resource module.
    HICON programIcon(UINT id) const override;

    // How an item of a kind is drawn (IconService.cpp).
    struct Look;

private:
    bool imageOf(const Look& look, UINT flags, ShellItemInfo& info) const;
    // The system index of the look's first icon to be had; -1 when none.
    int indexFor(const Look& look) const;
    // On the UI thread: the key and images of the look's first icon to be
    // had; empty when there is none.
    static QString render(const Look& look, IconImage& small, IconImage& large);
    int addIcon(const IconImage& small, const IconImage& large) const;

    HIMAGELIST small_;
    HIMAGELIST large_;
    mutable std::mutex mutex_;
    mutable std::map<QString, int> indexes_;  // theme icon name, "#<program icon>" or "@<Qt picture>" -> system index
    mutable std::map<QString, QString> resolved_;  // a look's candidates -> the key found
};

}  // namespace platform::gui
