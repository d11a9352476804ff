/*
 * Tests the byte form of icons and the IconStorage cache. An icon is stored as a colour bitmap and
 * a mask bitmap, each a 24-byte header followed by its rows. SplitIconToBitmaps writes that form,
 * CreateIconFromBitmaps and ReadBitmapBytes read it back, and malformed bytes must yield nothing.
 * IconStorage keys each icon by its bytes, keeps equal icons once, loads saved files, and fetches
 * missing icons from a storage device at most once. Saving writes only pending icons, drops them
 * when the save fails, and leaves files and folders readable by the user alone. The fixture
 * installs a test icon provider for each test.
 */
#include "backup/IconStorage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "IndexFiles.h"
#include "platform/files/FileApi.h"
#include "platform/files/Folders.h"
#include "platform/shell/IconProvider.h"
#include "shared/IconBytes.h"
#include "shared/PathFixture.h"
#include "support/TestFolderDevice.h"
#include "support/TestIconProvider.h"

namespace {

namespace fs = std::filesystem;

platform::IconImage patternIcon(int size) {
    platform::IconImage image;
    image.width = image.height = size;
    // Every pixel has the 0x80 alpha byte set and a pattern that differs from its neighbours. The
    // mask gets (size + 7) / 8 bytes a row, which is 2 bytes for 16 pixels.
    for (int i = 0; i < size * size; ++i) image.argb.push_back(0x80000000u | static_cast<uint32_t>(i * 2654435761u >> 8));
    for (int i = 0; i < (size + 7) / 8 * size; ++i) image.mask.push_back(static_cast<uint8_t>(i * 37));
    return image;
}

std::vector<BYTE> iconBytes(const platform::IconImage& image) {
    // The icon handle is destroyed once its bytes have been taken.
    const HICON icon = platform::createIcon(image);
    std::vector<BYTE> bytes;
    SplitIconToBitmaps(icon, &bytes);
    DestroyIcon(icon);
    return bytes;
}

void writeFile(const fs::path& path, const std::vector<BYTE>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

TEST(IconBytes, SixteenPixelIconRoundTrips) {
    const platform::IconImage image = patternIcon(16);
    const std::vector<BYTE> bytes = iconBytes(image);
    // 1104 = a 24-byte colour header, 16 rows of 64 bytes (1048 so far), then a 24-byte mask
    // header and 16 rows of 2 bytes.
    ASSERT_EQ(bytes.size(), 1104u);
    // Colour header: type 0, 16 x 16, 64 bytes a row, 1 plane, 32 bits; the
    // mask: rows of 2 bytes, 1 bit.
    EXPECT_EQ(bytes[4], 16);
    EXPECT_EQ(bytes[12], 64);
    EXPECT_EQ(bytes[16], 1);
    EXPECT_EQ(bytes[18], 32);
    EXPECT_EQ(bytes[1048 + 12], 2);
    EXPECT_EQ(bytes[1048 + 18], 1);

    HICON icon = nullptr;
    CreateIconFromBitmaps(bytes, &icon);
    ASSERT_NE(icon, nullptr);
    platform::IconImage back;
    ASSERT_TRUE(platform::iconImage(icon, back));
    DestroyIcon(icon);
    EXPECT_EQ(back.width, 16);
    EXPECT_EQ(back.argb, image.argb);
    EXPECT_EQ(back.mask, image.mask);
}

TEST(IconBytes, OddWidthsPadMaskRows) {
    const platform::IconImage image = patternIcon(17);
    const std::vector<BYTE> bytes = iconBytes(image);
    // With 17 pixels a colour row is 68 bytes. A mask row is padded from 3 to 4 bytes, and the
    // round trip drops the padding again.
    EXPECT_EQ(bytes.size(), 24 + 17 * 68 + 24 + 17 * 4u);
    HICON icon = nullptr;
    CreateIconFromBitmaps(bytes, &icon);
    platform::IconImage back;
    ASSERT_TRUE(platform::iconImage(icon, back));
    DestroyIcon(icon);
    EXPECT_EQ(back.mask, image.mask);
}

TEST(IconBytes, RecordsOutsideTheBytesAreNotRead) {
    const std::vector<BYTE> good = iconBytes(patternIcon(16));
    auto patched = [&](size_t offset, BYTE value) {
        std::vector<BYTE> bytes = good;
        bytes[offset] = value;
        return bytes;
    };
    // Each case starts at offset 0 except the second. That one starts 23 bytes before the end, one
    // short of a header. "bits past the end" is one byte short of the first bitmap's 1048. The
    // patches set the top byte of height and width, a row size of 4 where 64 is needed, and 8 bits
    // per pixel.
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        size_t offset;
    } cases[] = {
        {"23 bytes", std::vector<BYTE>(23), 0},
        {"header past the end", good, good.size() - 23},
        {"bits past the end", std::vector<BYTE>(good.begin(), good.begin() + 1047), 0},
        {"height beyond the bytes", patched(11, 0x7F), 0},
        {"negative width", patched(7, 0x80), 0},
        {"row shorter than the width", patched(12, 4), 0},
        {"8 bits per pixel", patched(18, 8), 0},
    };
    for (const Case& c : cases) {
        StoredBitmap bitmap;
        // The width is preset so that the check shows a failed read empties the bitmap rather than
        // leaving it as it was.
        bitmap.width = 5;
        EXPECT_EQ(ReadBitmapBytes(bitmap, c.bytes, c.offset), 0u) << c.what;
        EXPECT_TRUE(bitmap.isEmpty()) << c.what;
        if (c.offset != 0) continue;
        HICON icon = nullptr;
        CreateIconFromBitmaps(c.bytes, &icon);
        EXPECT_EQ(icon, nullptr) << c.what;
    }
    StoredBitmap bitmap;
    // ReadBitmapBytes returns the offset just past the bitmap it read, so the mask is read from
    // 1048 and ends at 1104.
    EXPECT_EQ(ReadBitmapBytes(bitmap, good, 0), 1048u);
    EXPECT_EQ(ReadBitmapBytes(bitmap, good, 1048), 1104u);
    EXPECT_EQ(bitmap.bitsPixel, 1);
}

class IconCache : public PathFixture {
protected:
    void SetUp() override {
        PathFixture::SetUp();
        platform::setIconProvider(&provider);
    }
    void TearDown() override {
        platform::setIconProvider(nullptr);
        PathFixture::TearDown();
    }
    // A cached icon's file is its key plus ".i" in the cache folder.
    fs::path localFile(const CString& key) const { return fs::path(IconStorage::folder().toUtf8()) / (key + u".i").toUtf8(); }

    std::shared_ptr<testsupport::TestFolderDevice> storageWith(const CString& name, const std::vector<BYTE>& bytes) {
        auto device = std::make_shared<testsupport::TestFolderDevice>(tree.at("target"));
        // Puts the bytes where the device keeps icons for "alice", so a restore can find them.
        writeFile(device->getPath({IconsFolder, u"alice"}, name).toUtf8(), bytes);
        return device;
    }

    testsupport::TestIconProvider provider;
};

TEST_F(IconCache, EqualIconsAreKeptOnce) {
    IconStorage cache;
    const CString first = cache.getFileIconKey(tree.at("a.txt"), FILE_ATTRIBUTE_NORMAL);
    const CString second = cache.getFileIconKey(tree.at("b.txt"), FILE_ATTRIBUTE_NORMAL);
    const CString folder = cache.getFileIconKey(tree.at("dir"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(IconStorage::isKey(first));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, folder);
    // Equal bytes give one key, so two keys count 1104 bytes each. The unknown key adds nothing.
    EXPECT_EQ(cache.getTotalSize({first, folder, u"0123456789ABCDEF0123456789ABCDEF"}), 2 * 1104u);
    std::vector<BYTE> bytes;
    ASSERT_TRUE(cache.getIconData(first, bytes));
    EXPECT_EQ(IconStorage::makeKey(bytes), first);
    EXPECT_NE(cache.getIcon(first), nullptr);
    // The same handle is returned each time for one key.
    EXPECT_EQ(cache.getIcon(first), cache.getIcon(first));

    cache.save();
    // Two icons are pending, so save writes two files.
    EXPECT_EQ(std::distance(fs::directory_iterator(IconStorage::folder().toUtf8()), fs::directory_iterator()), 2);
    EXPECT_TRUE(fs::exists(localFile(first)));
}

// A desktop whose every icon is one picture at index 0 of its own image
// list, as a desktop's icon service numbers the icons it has handed out.
class OnePictureDesktop final : public platform::IconProvider {
public:
    // Each desktop gives every icon index 0, in an image list whose handle is the given number.
    OnePictureDesktop(int size, uintptr_t list) : picture_(patternIcon(size)), list_(list) {}
    bool describe(const CString&, DWORD, UINT, platform::ShellItemInfo& info) const override {
        info.icon = picture_;
        info.systemIconIndex = 0;
        return true;
    }
    HIMAGELIST systemImageList(UINT) const override { return reinterpret_cast<HIMAGELIST>(list_); }
    const platform::IconImage& picture() const { return picture_; }

private:
    platform::IconImage picture_;
    uintptr_t list_;
};

// The index of an icon names it only in the image list it came with: after
// the desktop's service is another, the same index is another icon.
TEST_F(IconCache, AnIndexOfAnotherImageListIsAnotherIcon) {
    IconStorage cache;
    const OnePictureDesktop first(16, 1), second(32, 2);
    // The key follows the picture through a change of list and back, so an index is not reused as
    // a key across image lists.
    for (const OnePictureDesktop* desktop : {&first, &second, &first}) {
        platform::setIconProvider(desktop);
        EXPECT_EQ(cache.getFileIconKey(tree.at("dir"), 0), IconStorage::makeKey(iconBytes(desktop->picture())));
    }
}

TEST_F(IconCache, LoadedIconsAreKeyedByTheirBytes) {
    const std::vector<BYTE> bytes = iconBytes(patternIcon(16));
    const CString key = IconStorage::makeKey(bytes);
    // Loading keys the file by its bytes, not by its name. "other.png" must not stop the load.
    writeFile(fs::path(IconStorage::folder().toUtf8()) / "renamed.i", bytes);
    writeFile(fs::path(IconStorage::folder().toUtf8()) / "other.png", {1, 2, 3});
    IconStorage cache;
    cache.load();
    std::vector<BYTE> read;
    EXPECT_TRUE(cache.getIconData(key, read));
    EXPECT_EQ(read, bytes);
    // Loaded icons are already saved.
    cache.save();
    // Loaded icons are not pending, so save writes no file under the key.
    EXPECT_FALSE(fs::exists(localFile(key)));
}

TEST_F(IconCache, MissingIconsComeFromTheStorageOnce) {
    const std::vector<BYTE> bytes = iconBytes(patternIcon(16));
    const CString key = IconStorage::makeKey(bytes);
    IconStorage cache;
    EXPECT_EQ(cache.getIcon(key), nullptr);  // no storage set

    auto device = storageWith(key + u".i", bytes);
    cache.setStorage(device, u"alice");
    EXPECT_NE(cache.getIcon(key), nullptr);
    // Only the first lookup restores key.i from the device; the second is served from the cache.
    EXPECT_EQ(device->restoredNames, std::vector<CString>{key + u".i"});
    EXPECT_NE(cache.getIcon(key), nullptr);
    EXPECT_EQ(device->restoredNames.size(), 1u);
    cache.save();
    // A restored icon is pending, so save writes it locally.
    EXPECT_TRUE(fs::exists(localFile(key)));

    // The device is not kept alive by the cache.
    const CString other = u"0123456789ABCDEF0123456789ABCDEF";
    device.reset();
    EXPECT_EQ(cache.getIcon(other), nullptr);
}

TEST_F(IconCache, WrongOrMalformedKeysGiveNothing) {
    const std::vector<BYTE> bytes = iconBytes(patternIcon(16));
    const CString wrong = u"0123456789ABCDEF0123456789ABCDEF";
    auto device = storageWith(wrong + u".i", bytes);
    writeFile(device->getPath({IconsFolder, u"alice"}, u"x.i").toUtf8(), bytes);
    IconStorage cache;
    cache.setStorage(device, u"alice");

    // The file stored under a wrong key is fetched once, but its bytes hash to another key. It is
    // kept under neither key.
    EXPECT_EQ(cache.getIcon(wrong), nullptr);
    EXPECT_EQ(device->restoredNames.size(), 1u);
    std::vector<BYTE> read;
    EXPECT_FALSE(cache.getIconData(wrong, read));
    EXPECT_FALSE(cache.getIconData(IconStorage::makeKey(bytes), read));

    // Short, path-like, lowercase and empty keys never reach the device: the count of restored
    // names stays at 1.
    for (const char16_t* key : {u"x", u"../icons/x", u"0123456789abcdef0123456789abcdef", u""})
        EXPECT_EQ(cache.getIcon(key), nullptr) << CString(key);
    EXPECT_EQ(device->restoredNames.size(), 1u);
}

TEST_F(IconCache, FailedSaveDropsThePendingIcons) {
    IconStorage cache;
    const CString key = cache.addIconData(iconBytes(patternIcon(16)));
    // A file where the icon folder should be.
    writeFile(IconStorage::folder().toUtf8(), {1});
    cache.save();
    fs::remove(IconStorage::folder().toUtf8());
    cache.save();
    EXPECT_FALSE(fs::exists(localFile(key)));
}

unsigned modeOf(const fs::path& path) {
    struct stat st {};
    // lstat reads the link itself rather than its target. The result is 0 when the path is
    // missing.
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The cached icons tell which kinds of files the user has: each file and the
// folders from the program's data folder down are the user's alone, also
// where an earlier version left those folders open to others.
TEST_F(IconCache, SavedIconsAreTheUsersAlone) {
    const fs::path data = platform::folders::appData().toUtf8();
    const fs::path icons = IconStorage::folder().toUtf8();
    // With umask 022 new files would get 0644 and folders 0755, so 0600 and 0700 can only come
    // from the save itself.
    const mode_t umaskBefore = umask(022);
    for (const bool earlierVersion : {false, true}) {
        const char* what = earlierVersion ? "folders an earlier version left open" : "a first save";
        if (earlierVersion) {
            // On the second pass the folders exist beforehand with 0755, and the save must tighten
            // them.
            fs::create_directories(icons);
            fs::permissions(data, fs::perms(0755), fs::perm_options::replace);
            fs::permissions(icons, fs::perms(0755), fs::perm_options::replace);
        }
        IconStorage cache;
        const CString key = cache.addIconData(iconBytes(patternIcon(16)));
        cache.save();
        ASSERT_TRUE(fs::is_regular_file(localFile(key))) << what;
        EXPECT_EQ(modeOf(localFile(key)), 0600u) << what;
        EXPECT_EQ(modeOf(icons), 0700u) << what;
        EXPECT_EQ(modeOf(data), 0700u) << what;
        // The data folder is removed so the next pass starts without it.
        fs::remove_all(data);
    }
    umask(umaskBefore);
}

// iconStorage() returns the same object on every call.
TEST(IconCacheInstance, OnePerProcess) { EXPECT_EQ(&iconStorage(), &iconStorage()); }

}  // namespace
