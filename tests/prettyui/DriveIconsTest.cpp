// The drive-kind icons: loaded once, none before loading or for FTP places,
// and each path shown with the icon of its device type.
#include <gtest/gtest.h>

#include "DriveFixture.h"
#include "prettyui/DriveIcons.h"

namespace {

using namespace prettytest;

// Whether `icon` is the program's icon `id` at the small-icon size.
bool isIcon(HICON icon, UINT id) {
    platform::IconImage shown;
    if (!platform::iconImage(icon, shown)) return false;
    const platform::IconImage expected = smallIconImage(id);
    return shown.width == 16 && shown.height == 16 && shown.argb == expected.argb && shown.mask == expected.mask;
}

class DriveIconsTest : public ::testing::Test {
protected:
    CString on(const char* folder) const { return drives.tree.at(folder); }

    DriveFixture drives;
    DriveIcons icons;
};

TEST_F(DriveIconsTest, ASecondInitLoadsNothing) {
    ASSERT_TRUE(icons.Init());
    EXPECT_TRUE(icons.IsReady());
    const HICON fixed = icons.GetIcon(u"C:\\");
    ASSERT_TRUE(isIcon(fixed, kFixedDiskIcon));
    EXPECT_FALSE(icons.Init());
    EXPECT_TRUE(icons.IsReady());
    EXPECT_EQ(icons.GetIcon(u"C:\\"), fixed) << "the icons loaded first are kept";
    icons.Clear();
    EXPECT_FALSE(icons.IsReady());
    EXPECT_EQ(icons.GetIcon(u"C:\\"), nullptr);
    EXPECT_TRUE(icons.Init()) << "loaded again after Clear";
}

TEST_F(DriveIconsTest, NoPathHasAnIconBeforeInit) {
    for (const CString& path : {CString(u"C:\\"), CString(u"D:\\x"), CString(u"\\\\srv\\share"),
                                CString(u"ftp://host/"), on("mnt/nas"), CString(u"Q:\\")}) {
        EXPECT_EQ(icons.GetIcon(path), nullptr) << path.toUtf8();
    }
}

TEST_F(DriveIconsTest, EachPathGetsTheIconOfItsDeviceType) {
    ASSERT_TRUE(icons.Init());
    struct Case {
        CString path;
        UINT id;  // 0: none
    };
    const Case cases[] = {
        {u"ftp:", 0},
        {u"ftp://host/backups", 0},
        {u"\\\\srv\\share", kNetworkIcon},
        {u"E:\\docs", kNetworkIcon},
        {on("mnt/nas") + u"/docs", kNetworkIcon},
        {u"D:\\", kRemovableIcon},
        {on("mnt/usb"), kRemovableIcon},
        {u"C:\\Users", kFixedDiskIcon},
        // A volume that went away, and a letter without one.
        {u"F:\\", kUnknownDriveIcon},
        {u"Q:\\", kUnknownDriveIcon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toUtf8());
        const HICON icon = icons.GetIcon(c.path);
        if (c.id == 0) {
            EXPECT_EQ(icon, nullptr);
        } else {
            EXPECT_TRUE(isIcon(icon, c.id));
        }
    }
}

}  // namespace
