// The icon service: MIME types from the shared MIME database, icons from a
// fixture icon theme embedded in this binary (resources/icons), the
// program's icon 4110 where the theme has none, and the system image lists.
#include <QIcon>
#include <filesystem>
#include <fstream>
#include <thread>

#include "MemoryBitmap.h"
#include "platform_gui/gdi/ImageList.h"
#include "platform_gui/resources/IconService.h"
#include "platform_gui/resources/Resources.h"
#include "shared/File.h"
#include "support/TestEnvironment.h"

namespace {

// Opaque ARGB colours (alpha FF) that the tests expect centre() to read from the matching fixture
// icon.
constexpr uint32_t kFolder = 0xFF3060C0u;
constexpr uint32_t kText = 0xFF808080u;
constexpr uint32_t kPicture = 0xFF20A020u;
constexpr uint32_t kDrive = 0xFFA02020u;
constexpr uint32_t kFallback16 = 0xFFFF8000u;

class IconServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saves Qt's global icon settings so that TearDown can restore them for later tests.
        savedPaths = QIcon::themeSearchPaths();
        savedTheme = QIcon::themeName();
        savedFallbackPaths = QIcon::fallbackSearchPaths();
        // Points Qt at the embedded fixture theme only, with no fallback paths, so that only
        // fixture icons can be found.
        QIcon::setThemeSearchPaths({QStringLiteral(":/testicons")});
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName(QStringLiteral("brimveltest"));
        tree.write("docs/.keep");
        tree.write("notes.txt", "a few words\n");
        QByteArray png;
        ASSERT_TRUE(platform::gui::resourceBytes(u"PNG", 4022, png));
        tree.write("picture.png", png.toStdString());
        // PNG bytes without an extension, so the type can come only from the content.
        tree.write("picture", png.toStdString());
        tree.write("words", "plain text without a name to go by\n");
        std::string blob;
        // 512 bytes under an extension that names no known type.
        for (int i = 0; i < 512; ++i) blob += static_cast<char>(i * 7);
        tree.write("blob.zzqq", blob);
        // The service is built only after the fixture theme is in place, and is then registered as
        // the icon provider.
        service = std::make_unique<platform::gui::IconService>();
        platform::setIconProvider(service.get());
    }
    void TearDown() override {
        // The provider is cleared before the service is destroyed, so no pointer to the destroyed
        // service remains registered.
        platform::setIconProvider(nullptr);
        service.reset();
        QIcon::setThemeName(savedTheme);
        QIcon::setThemeSearchPaths(savedPaths);
        QIcon::setFallbackSearchPaths(savedFallbackPaths);
    }

    // The small icon's image of a path (width 0 when there is none).
    platform::IconImage icon(const std::string& relative, UINT flags = SHGFI_SMALLICON, DWORD attributes = 0) {
        platform::IconImage image;
        platform::ShellItemInfo info;
        // When describe fails the image keeps its defaults, and the tests then check for a width
        // of 0.
        if (service->describe(tree.at(relative), attributes, flags, info)) image = info.icon;
        return image;
    }

    static uint32_t centre(const platform::IconImage& image) {
        // Reads row width/2+2, column 4. For a 16-pixel icon that is row 10, index 164; for a
        // 32-pixel icon, row 18, index 580. An empty image gives 0.
        return image.argb.empty() ? 0 : image.argb[static_cast<size_t>(image.width / 2 + 2) * image.width + 4];
    }

    QStringList savedPaths;
    QStringList savedFallbackPaths;
    QString savedTheme;
    testsupport::TempTree tree;
    std::unique_ptr<platform::gui::IconService> service;
};

TEST_F(IconServiceTest, FoldersTextAndPicturesGetTheirThemeIcons) {
    struct Case {
        const char* path;
        uint32_t colour;
    };
    for (const Case& c : {Case{"docs", kFolder}, Case{"notes.txt", kText}, Case{"picture.png", kPicture},
                          Case{"picture", kPicture}, Case{"words", kText}}) {
        const platform::IconImage small = icon(c.path);
        ASSERT_EQ(small.width, 16) << c.path;
        // The paths without an extension are expected to get the same icon as their named
        // counterparts, from their content.
        EXPECT_EQ(centre(small), c.colour) << c.path << " (content decides without a known extension)";
        const platform::IconImage large = icon(c.path, SHGFI_LARGEICON);
        ASSERT_EQ(large.width, 32) << c.path;
        EXPECT_EQ(centre(large), c.colour) << c.path;
    }
}

TEST_F(IconServiceTest, IconsAreCompositedOverWhiteAndMaskedFromAlpha) {
    const platform::IconImage image = icon("notes.txt");
    ASSERT_EQ(image.width, 16);
    EXPECT_TRUE(platform::gui::isMasked(image, 0, 0)) << "transparent border";
    // A masked pixel is stored as 0.
    EXPECT_EQ(image.argb[0], 0u) << "black under the mask";
    EXPECT_FALSE(platform::gui::isMasked(image, 8, 8));
    // Black at alpha 192 over white gives 255 × (255−192)/255 = 63, which is 0x3F in each channel.
    EXPECT_EQ(image.argb[8 * 16 + 8], 0xFF3F3F3Fu) << "black at alpha 192 over white";
    EXPECT_TRUE(platform::gui::isMasked(image, 9, 8)) << "alpha 100 is below half";

    // Drawn, the masked border leaves the background.
    const HICON handle = platform::createIcon(image);
    guitest::MemoryBitmap target(16, 16);
    // A background colour that no icon pixel has, so any untouched pixel can be recognised.
    target.fill(std::vector<COLORREF>(256, RGB(1, 2, 3)));
    ASSERT_TRUE(DrawIcon(target.dc, 0, 0, handle));
    // The masked corner leaves the background in place, while pixel (4,9) is painted gray.
    EXPECT_EQ(target.pixels()[0], RGB(1, 2, 3));
    EXPECT_EQ(target.pixels()[9 * 16 + 4], RGB(128, 128, 128));
    DestroyIcon(handle);
}

TEST_F(IconServiceTest, UnknownTypesAndAMissingThemeFallBackToIcon4110) {
    EXPECT_EQ(centre(icon("blob.zzqq")), kFallback16);
    // The large fallback icon has its own colour, different from the 16-pixel one.
    EXPECT_EQ(centre(icon("blob.zzqq", SHGFI_LARGEICON)), 0xFF0080FFu);
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    // A fresh service is built after the theme name changes, and even known text files then get
    // the fallback icon.
    platform::gui::IconService fresh;
    platform::ShellItemInfo info;
    ASSERT_TRUE(fresh.describe(tree.at("notes.txt"), 0, SHGFI_SMALLICON, info));
    EXPECT_EQ(centre(info.icon), kFallback16);
}

// Without a theme icon of its kind a folder, a drive or a place still looks
// like one (Qt's picture of the kind here, where the fixture resources have
// none of the program's drive icons), never like a page of the file icon.
TEST_F(IconServiceTest, FoldersDrivesAndPlacesWithoutAThemeIconKeepTheirKind) {
    tree.write("mnt/stick/.keep");
    tree.write("mnt/disc/.keep");
    // Two drive lines with tab-separated fields, one removable and one cdrom, which ScopedEnv
    // points the service at for this test only.
    tree.write("drives", "E\t" + (tree / "mnt/stick").string() + "\tremovable\tSTICK\t\t100\t50\n" + "F\t" +
                             (tree / "mnt/disc").string() + "\tcdrom\t\t\t100\t50\n");
    const testsupport::ScopedEnv drives("BRIMVEL_DRIVES", (tree / "drives").string().c_str());
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    platform::gui::IconService fresh;
    const auto image = [&](const std::string& relative) {
        platform::ShellItemInfo info;
        EXPECT_TRUE(fresh.describe(tree.at(relative), 0, SHGFI_SMALLICON, info)) << relative;
        return info.icon.argb;
    };
    const auto page = image("notes.txt");
    const auto folder = image("docs");
    const auto stick = image("mnt/stick");
    const auto disc = image("mnt/disc");
    platform::ShellItemInfo network;
    ASSERT_TRUE(fresh.describePlace(platform::ShellPlace::Network, SHGFI_SMALLICON, network));
    const struct {
        const char* what;
        std::vector<uint32_t> icon;
    } kinds[] = {{"page", page}, {"folder", folder}, {"stick", stick}, {"disc", disc}, {"network", network.icon.argb}};
    for (const auto& a : kinds) {
        EXPECT_EQ(a.icon.size(), 256u) << a.what;
        for (const auto& b : kinds)
            if (&a != &b) {
                EXPECT_NE(a.icon, b.icon) << a.what << " drawn as " << b.what;
            }
    }
    // The same folder given with a trailing separator still gets the stick's icon.
    EXPECT_EQ(image("mnt/stick/"), stick) << "a tree's folder path ends with a separator";
}

TEST_F(IconServiceTest, ProgramIconsComeFromTheResources) {
    const HICON icon = platform::programIcon(platform::gui::IconService::kFallbackIcon);
    platform::IconImage image;
    ASSERT_TRUE(platform::iconImage(icon, image));
    EXPECT_GT(image.width, 0);
    // 65000 is a resource number with no icon.
    EXPECT_EQ(platform::programIcon(65000), nullptr) << "no such resource";
    platform::setIconProvider(nullptr);
    // With no provider registered, even an existing program icon cannot be loaded.
    EXPECT_EQ(platform::programIcon(platform::gui::IconService::kFallbackIcon), nullptr) << "no provider";
}

TEST_F(IconServiceTest, SymbolicLinksAreNotFollowed) {
    std::filesystem::create_symlink(tree / "docs", tree / "to-docs");
    std::filesystem::create_symlink(tree / "picture.png", tree / "to-picture.png");
    // The link's target does not exist, yet the link still gets an icon.
    std::filesystem::create_symlink(tree / "gone", tree / "dangling.txt");
    for (const char* link : {"to-docs", "to-picture.png", "dangling.txt"}) {
        const platform::IconImage image = icon(link);
        ASSERT_EQ(image.width, 16) << link;
        EXPECT_EQ(centre(image), kFallback16) << link << " is a link, not what it points to";
    }
    platform::ShellItemInfo info;
    ASSERT_TRUE(service->describe(tree.at("to-docs"), 0, SHGFI_SMALLICON, info));
    platform::ShellItemInfo folder;
    ASSERT_TRUE(service->describe(tree.at("docs"), 0, SHGFI_SMALLICON, folder));
    EXPECT_NE(info.typeName, folder.typeName);
    // The link's type name and image-list index differ from those of a real folder.
    EXPECT_NE(info.systemIconIndex, folder.systemIconIndex);
}

TEST_F(IconServiceTest, AttributesAloneDescribeWithoutTheFile) {
    // With SHGFI_USEFILEATTRIBUTES the name and the attributes decide the icon. No file needs to
    // exist: .txt gives the text icon and FILE_ATTRIBUTE_DIRECTORY gives the folder icon.
    EXPECT_EQ(centre(icon("absent.txt", SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES, 0)), kText);
    EXPECT_EQ(centre(icon("absent", SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES, FILE_ATTRIBUTE_DIRECTORY)), kFolder);
    EXPECT_EQ(icon("absent").width, 0) << "a missing file has no icon";
    platform::ShellItemInfo info;
    // An empty path cannot be described.
    EXPECT_FALSE(service->describe(CString(), 0, SHGFI_SMALLICON, info));
}

TEST_F(IconServiceTest, VolumeRootsGetDriveIcons) {
    tree.write("mnt/usb/.keep");
    tree.write("drives", "E\t" + (tree / "mnt/usb").string() + "\tfixed\tDATA\t1234-ABCD\t100\t50\n");
    const testsupport::ScopedEnv drives("BRIMVEL_DRIVES", (tree / "drives").string().c_str());
    EXPECT_EQ(centre(icon("mnt/usb")), kDrive);
    // The volume root given with a trailing separator gets the same drive icon.
    EXPECT_EQ(centre(icon("mnt/usb/")), kDrive) << "named as the trees name a folder";
    // The folder above the volume root is an ordinary folder.
    EXPECT_EQ(centre(icon("mnt")), kFolder);
}

TEST_F(IconServiceTest, ShellCallsAndTheSystemImageListAnswerThroughTheService) {
    SHFILEINFOW first, second, folder;
    const UINT flags = SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SMALLICON | SHGFI_TYPENAME;
    // The shell call returns the small system image list as its result when SHGFI_SYSICONINDEX is
    // set.
    const DWORD_PTR list = Util::File::GetShellInfo(tree.at("notes.txt"), 0, &first, sizeof first, flags);
    ASSERT_EQ(list, reinterpret_cast<DWORD_PTR>(service->systemImageList(SHGFI_SMALLICON)));
    EXPECT_NE(list, reinterpret_cast<DWORD_PTR>(service->systemImageList(SHGFI_LARGEICON)));
    ASSERT_EQ(SHGetFileInfoW(tree.at("words"), 0, &second, sizeof second, flags), list);
    ASSERT_EQ(SHGetFileInfoW(tree.at("docs"), 0, &folder, sizeof folder, flags), list);
    // notes.txt and words both get the text icon, so they share one list index.
    EXPECT_EQ(first.iIcon, second.iIcon) << "one index per icon";
    EXPECT_NE(first.iIcon, folder.iIcon);
    EXPECT_FALSE(CString(first.szTypeName).IsEmpty());

    const HICON fromList = ImageList_GetIcon(reinterpret_cast<HIMAGELIST>(list), first.iIcon, ILD_NORMAL);
    platform::IconImage a, b;
    ASSERT_TRUE(platform::iconImage(first.hIcon, a));
    ASSERT_TRUE(platform::iconImage(fromList, b));
    // The icon returned directly and the icon taken from the list have the same pixels and the
    // same mask.
    EXPECT_EQ(a.argb, b.argb);
    EXPECT_EQ(a.mask, b.mask);
    // Each returned HICON must be destroyed on its own.
    for (HICON h : {first.hIcon, second.hIcon, folder.hIcon, fromList}) EXPECT_TRUE(DestroyIcon(h));
    // A missing file makes the call return 0.
    EXPECT_EQ(SHGetFileInfoW(tree.at("absent"), 0, &first, sizeof first, flags), 0u);
}

TEST_F(IconServiceTest, OtherThreadsGetOnlyKnownIconsWithoutADispatcher) {
    // Renders the text icon on this thread first, so that the worker can use it.
    ASSERT_EQ(centre(icon("notes.txt")), kText);
    platform::IconImage known, unknown;
    std::thread worker([&] {
        known = icon("words");
        unknown = icon("docs");
    });
    worker.join();
    EXPECT_EQ(centre(known), kText) << "an icon already rendered";
    // The folder icon has not been rendered yet, so the worker thread gets none: without a
    // dispatcher, the theme is read only on the UI thread.
    EXPECT_EQ(unknown.width, 0) << "the theme is read on the UI thread only";
}

}  // namespace
