#pragma once
// A drive table for the drive pickers: C (the home folder) on a volume
// labelled "System", D a removable volume labelled "STICK", E a network mount
// without label and F a removable volume whose mount point is gone; and the
// program's drive-kind icons to compare with.
#include <memory>
#include <string>

#include "platform/shell/IconProvider.h"
#include "platform_gui/gdi/Icons.h"
#include "platform_gui/resources/Resources.h"
#include "support/TestEnvironment.h"

namespace prettytest {

inline constexpr UINT kUnknownDriveIcon = 6054, kRemovableIcon = 6007, kFixedDiskIcon = 6009, kNetworkIcon = 6010;

class DriveFixture {
public:
    DriveFixture() {
        for (const char* keep : {"mnt/sys/.keep", "mnt/usb/.keep", "mnt/nas/.keep"}) tree.write(keep);
        write("STICK");
    }
    // The table again, with D labelled `stickLabel`.
    void write(const std::string& stickLabel) {
        tree.write("drives", line("C", "mnt/sys", "fixed", "System") + line("D", "mnt/usb", "removable", stickLabel) +
                                 line("E", "mnt/nas", "network", "") + line("F", "mnt/gone", "removable", "OLD"));
    }

    testsupport::TempTree tree;

private:
    std::string line(const char* letter, const char* folder, const char* kind, const std::string& label) const {
        return std::string(letter) + "\t" + (tree / folder).string() + "\t" + kind + "\t" + label + "\t\t100\t50\n";
    }

    testsupport::ScopedEnv env{"BRIMVEL_DRIVES", (tree / "drives").string()};
};

// The 16x16 image of the program's icon `id`.
inline platform::IconImage smallIconImage(UINT id) {
    platform::IconImage image;
    const auto icon = static_cast<HICON>(LoadImage(AfxGetResourceHandle(), MAKEINTRESOURCE(id), IMAGE_ICON, 16, 16, 0));
    platform::iconImage(icon, image);
    DestroyIcon(icon);
    return image;
}

}  // namespace prettytest
