#pragma once
// The desktop's icons for files and folders, as the icon provider of
// platform/IconProvider.h: the MIME type of a path (by name and content; a
// symbolic link is described as a link, never followed), the icon theme's
// icon of that type ("folder" for folders, "drive-*" for the roots of the
// drive table's volumes), rendered at 16x16 or 32x32 into a colour image
// composited over white with the mask taken from alpha < 128 (masked pixels
// black, so they leave what is under them when drawn). The program's icon
// 4110 stands in when the theme has none. Each distinct icon gets one index
// in the two system image lists (small and large), which SHGetFileInfoW
// with SHGFI_SYSICONINDEX answers.
//
// The theme is read on the UI thread (Qt's icon loader belongs to it): a
// request from another thread for an icon not seen before is sent there
// through the UI dispatcher, and fails when none is installed.
#include <QString>
#include <map>
#include <mutex>
#include <vector>

#include "platform/IconProvider.h"

namespace platform::gui {

class IconService : public platform::IconProvider {
public:
    static constexpr UINT kFallbackIcon = 4110;

    IconService();
    ~IconService() override;
    IconService(const IconService&) = delete;
    IconService& operator=(const IconService&) = delete;

    bool describe(const CString& path, DWORD attributes, UINT flags, ShellItemInfo& info) const override;
    HIMAGELIST systemImageList(UINT flags) const override;
    // The icon resource of the program's resource module.
    HICON programIcon(UINT id) const override;

private:
    // The system index of the first of `names` that the theme has (else of
    // the fallback icon); -1 when no icon could be had.
    int indexFor(const std::vector<QString>& names) const;
    int addIcon(const IconImage& small, const IconImage& large) const;

    HIMAGELIST small_;
    HIMAGELIST large_;
    mutable std::mutex mutex_;
    mutable std::map<QString, int> indexes_;       // icon name (or "#4110") -> system index
    mutable std::map<QString, QString> resolved_;  // candidate names -> icon name found
};

}  // namespace platform::gui
