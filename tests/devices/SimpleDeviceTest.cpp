// The disk device: the storage layout on a folder, format detection, labels,
// storing and restoring with the free-space reserve, deleting and dropping.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "DeviceTestSupport.h"
#include "backup/FileOutputTarget.h"
#include "backup/MemoryOutputTarget.h"
#include "backup/ProcessingFilter.h"
#include "devices/LocalCacheDevice.h"
#include "devices/SimpleDevice.h"
#include "devices/StoragePath.h"
#include "operations/ChunkReadersLock.h"
#include "platform/errors/LastError.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "shared/Paths.h"
#include "shared/TextEncodings.h"
#include "support/ChildProcess.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestData.h"
#include "support/TestEnvironment.h"

namespace {

using namespace devtest;
namespace fs = std::filesystem;

class SimpleDeviceTest : public PathFixture {
protected:
    // The device root, its Brimvel.Storage folder, and anna's user folder below users, named by
    // her encoded name.
    CString target() const { return tree.at("target"); }
    fs::path storage() const { return tree / "target/Brimvel.Storage"; }
    fs::path annaFolder() const { return storage() / "users" / encodeFileName(u"anna").toUtf8(); }

    // Stores bytes as `name` for anna; answers the device's result.
    static int store(SimpleDevice& device, const std::string& bytes, const CString& name,
                     DevicePathKind kind = FilesFolder) {
        // No filter and no operation are passed. The result is returned as the device gives it:
        // these tests expect 1 for stored, 2 for full, and 0 for failed.
        SequentialBytes source(bytes);
        ULONGLONG written = 0;
        return device.storeFile(source.get(), name, nullptr, nullptr, {kind, u"anna"}, &written);
    }
};

TEST(StoragePath, FoldersOfEveryKindBelowNativeAndDriveRoots) {
    const CString anna = encodeFileName(u"anna");
    struct Case {
        const char16_t* root;
        DevicePathKind kind;
        const char16_t* user;
        const char16_t* relative;
        CString expected;
    };
    // Files fan out by the two characters before the last two. For example, 0123456789AB goes into
    // 89, WXYZ into WX, and CHUNK0001 into 00, while the three-letter XYZ stays flat. Default User
    // maps to the storage root, an empty user to the shared folders, and an empty root to an empty
    // path. Backslash roots get backslash separators.
    const Case cases[] = {
        {u"/m", IndexFolder, u"anna", u"index_1.dat", u"/m/Brimvel.Storage/users/" + anna + u"/index/index_1.dat"},
        {u"/m", FilesFolder, u"anna", u"0123456789AB", u"/m/Brimvel.Storage/users/" + anna + u"/files/89/0123456789AB"},
        {u"/m", FilesFolder, u"", u"WXYZ", u"/m/Brimvel.Storage/files/WX/WXYZ"},
        {u"/m", FilesFolder, u"", u"XYZ", u"/m/Brimvel.Storage/files/XYZ"},
        {u"/m", IconsFolder, u"anna", u"k.i", u"/m/Brimvel.Storage/users/" + anna + u"/icons/k.i"},
        {u"/m", UsersFolder, u"anna", u"", u"/m/Brimvel.Storage/users/"},
        {u"/m", StorageRoot, u"anna", u"index.xml", u"/m/Brimvel.Storage/index.xml"},
        {u"/m", UserFolder, u"anna", u"", u"/m/Brimvel.Storage/users/" + anna + u"/"},
        {u"/m", UserFolder, u"Default User", u"", u"/m/Brimvel.Storage/"},
        {u"/m", IndexFolder, u"Default User", u"", u"/m/Brimvel.Storage/index/"},
        {u"E:\\", FilesFolder, u"anna", u"0123456789AB",
         u"E:\\Brimvel.Storage\\users\\" + anna + u"\\files\\89\\0123456789AB"},
        {u"\\\\nas\\Share", IndexFolder, u"", u"index_1.dat", u"\\\\nas\\Share\\Brimvel.Storage\\index\\index_1.dat"},
        {u"", UserFolder, u"anna", u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(storagePath(c.root, CString(kStorageRootFolder) + Util::SeparatorOf(c.root), {c.kind, c.user},
                              c.relative, Util::SeparatorOf(c.root)),
                  c.expected)
            << c.kind << " " << CString(c.relative).toUtf8();
}

TEST(StoragePath, StoredNamesAreOnePlainComponent) {
    // A separator or a dot component in a stored name throws for every kind that stores files.
    for (const char16_t* name : {u"../x", u"..", u".", u"a/b", u"..\\x", u"/etc/passwd"})
        for (DevicePathKind kind : {IndexFolder, FilesFolder, IconsFolder})
            EXPECT_THROW(storagePath(u"/m", u"Brimvel.Storage/", {kind, u"anna"}, name, u'/'), CriticalMediaError)
                << CString(name).toUtf8();
    // UserFolder takes a relative path that contains a separator and places it below the storage.
    EXPECT_EQ(storagePath(u"/m", u"Brimvel.Storage/", {UserFolder, u""}, u"files/x", u'/'),
              u"/m/Brimvel.Storage/files/x");
}

TEST_F(SimpleDeviceTest, DetectsTheFormatOnceAndOnlyAfterOpening) {
    SimpleDevice device(target());
    // Before open, nothing is detected and no user storage is reported.
    EXPECT_EQ(device.getStorageFormat(), NotDetected);
    EXPECT_FALSE(device.hasUserStorage(u"anna"));
    ASSERT_TRUE(device.open(nullptr));
    EXPECT_EQ(device.getStorageFormat(), PerUser);
    EXPECT_EQ(device.getPath({UserFolder, u""}, u""), target() + u"/Brimvel.Storage/");
    // An old-format index added after detection changes nothing on this device, not even across
    // close and reopen. Only a new device sees it.
    tree.write("target/Brimvel.Storage/index.xml", "<index/>");
    EXPECT_TRUE(device.open(nullptr));
    device.close(nullptr, false, false);
    EXPECT_TRUE(device.open(nullptr));
    EXPECT_EQ(device.getStorageFormat(), PerUser);

    SimpleDevice old(target());
    ASSERT_TRUE(old.open(nullptr));
    EXPECT_EQ(old.getStorageFormat(), OldXmlIndex);
    // On the old format, every user counts as having storage.
    EXPECT_TRUE(old.hasUserStorage(u"anyone"));
}

TEST_F(SimpleDeviceTest, UserStoragesAreMadeOwnerOnlyAndListedByName) {
    SimpleDevice device(target());
    ASSERT_TRUE(device.open(nullptr));
    EXPECT_FALSE(device.hasUserStorage(u"anna"));
    ASSERT_TRUE(device.createUserStorage(u"anna"));
    ASSERT_TRUE(device.createUserStorage(u"Default User"));
    EXPECT_TRUE(device.hasUserStorage(u"anna"));
    // The user folder and each of its three subfolders are owner-only.
    for (const char* folder : {"", "/files", "/icons", "/index"})
        EXPECT_EQ(modeOf(annaFolder().string() + folder), 0700u);
    // A users entry whose name does not decode is left out of the listing.
    fs::create_directories(storage() / "users" / "not base32 !");

    std::vector<StoredFileEntry> users;
    ASSERT_TRUE(device.listFiles(users, {UsersFolder, u""}));
    std::vector<CString> names;
    for (const StoredFileEntry& user : users) names.push_back(user.name);
    EXPECT_EQ(names, (std::vector<CString>{u"Default User", u"anna"}));
}

// The first chunk in a folder gets its rights after it is written; the
// later ones are made with them. Both get the storage's, owner-only or
// shared with the storage root's group.
TEST_F(SimpleDeviceTest, EveryChunkOfAFolderGetsTheStoragesRights) {
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "owner-only");
        fs::remove_all(tree / "target");
        fs::create_directories(tree / "target");
        // A setgid, group-writable root makes the storage shared, so chunks get 0660 instead of
        // 0600.
        if (shared) fs::permissions(tree / "target", fs::perms::set_gid | fs::perms::owner_all | fs::perms::group_all);
        SimpleDevice device(target());
        ASSERT_TRUE(device.open(nullptr));
        ASSERT_TRUE(device.createUserStorage(u"anna"));
        for (const char16_t* name : {u"AA00AA", u"BB00BB", u"CC00CC"}) {
            ASSERT_EQ(store(device, "bytes", name), 1);
            const fs::path stored = annaFolder() / "files/00" / CString(name).toUtf8();
            EXPECT_EQ(modeOf(stored), shared ? 0660u : 0600u) << CString(name).toUtf8();
            // Each later chunk is compared with the first, so all chunks in a folder must end up
            // with the same rights.
            EXPECT_EQ(fs::status(stored).permissions(), fs::status(annaFolder() / "files/00" / "AA00AA").permissions());
        }
    }
}

TEST_F(SimpleDeviceTest, StoresAndRestoresThroughTheFanOutAndFindsFlatChunks) {
    SimpleDevice device(target());
    ASSERT_TRUE(device.open(nullptr));
    const std::string bytes = testsupport::noise(100000, 7);
    ASSERT_EQ(store(device, bytes, u"0123456789AB"), 1);
    const fs::path stored = annaFolder() / "files/89/0123456789AB";
    EXPECT_EQ(readFile(stored), bytes);
    EXPECT_EQ(modeOf(stored), 0600u);

    // A chunk written flat under files, without a fan-out folder. Restoring it has to find it as
    // well.
    tree.write("target/Brimvel.Storage/users/" + encodeFileName(u"anna").toUtf8() + "/files/OLDCHUNK", "flat bytes");
    for (const char16_t* name : {u"0123456789AB", u"OLDCHUNK"}) {
        MemoryOutputTarget out(u"out");
        ULONGLONG read = 0;
        EXPECT_TRUE(device.restoreFile(name, &out, nullptr, nullptr, {FilesFolder, u"anna"}, &read));
        const std::string expected = CString(name) == u"OLDCHUNK" ? "flat bytes" : bytes;
        EXPECT_EQ(read, expected.size());
        EXPECT_EQ(std::string(out.bytes().begin(), out.bytes().end()), expected);
    }
    std::vector<StoredFileEntry> files;
    ASSERT_TRUE(device.listFiles(files, {FilesFolder, u"anna"}));
    // The listing counts both the fanned and the flat chunk.
    EXPECT_EQ(files.size(), 2u);
    EXPECT_TRUE(device.deleteFile(u"OLDCHUNK", {FilesFolder, u"anna"}));
    EXPECT_TRUE(device.deleteFile(u"0123456789AB", {FilesFolder, u"anna"}));
    EXPECT_FALSE(fs::exists(stored));
}

// 1/30 of the volume stays free, at most 32,000,000 bytes; at or below it
// nothing is written and the caller is told the medium is full.
TEST_F(SimpleDeviceTest, KeepsTheReserveFreeOnTheVolume) {
    struct Case {
        unsigned long long total;
        unsigned long long free;
        int result;
    };
    // The reserve is 1/30 of the volume, capped at 32,000,000. For 600,000,000 it is 20,000,000,
    // so 20,000,000 free gives full (2) and 20,500,000 gives stored (1). For 2,000,000,000, 1/30
    // is about 66,666,666, capped to 32,000,000, so 32,000,000 free is full.
    const Case cases[] = {
        {600000000, 20000000, 2},  {600000000, 20500000, 1},  {600000000, 32000000, 1},
        {2000000000, 32000000, 2}, {2000000000, 32500000, 1}, {2000000000, 0, 2},
    };
    const std::string bytes = testsupport::noise(50000, 3);
    for (const Case& c : cases) {
        setVolumeE(tree, c.total, c.free);
        SimpleDevice device(u"E:\\");
        ASSERT_TRUE(device.open(nullptr));
        EXPECT_EQ(store(device, bytes, u"CHUNK0001"), c.result) << c.total << " " << c.free;
        EXPECT_EQ(fs::exists(tree / "mnt/usb/Brimvel.Storage/users" / encodeFileName(u"anna").toUtf8() /
                             "files/00/CHUNK0001"),
                  c.result == 1);
        device.deleteFile(u"CHUNK0001", {FilesFolder, u"anna"});
    }
}

// The data is written, but close reports ERROR_IO_DEVICE after the file is closed.
class FailingTarget : public file_target {
public:
    using file_target::file_target;
    void close() override {
        file_target::close();
        throw Exception(getName(), ERROR_IO_DEVICE);
    }
};

class CloseFailingDevice : public SimpleDevice {
public:
    using SimpleDevice::SimpleDevice;

protected:
    // Every file the device stores goes through this factory, so each store meets the failing
    // close.
    std::unique_ptr<BackupOutputTarget> createFileTarget(const CString& path, unsigned mode, bool) override {
        return std::make_unique<FailingTarget>(path, mode);
    }
};

// Whatever ends a store early, no cut-off chunk stays under its name.
TEST_F(SimpleDeviceTest, AStoreThatDoesNotCompleteLeavesNoFile) {
    const std::string bytes = testsupport::noise(400000, 5);
    const fs::path chunk =
        tree / "mnt/usb/Brimvel.Storage/users" / encodeFileName(u"anna").toUtf8() / "files/00/CHUNK0001";

    setVolumeE(tree, 600000000, 20300000);  // room for about 170,000 bytes beyond the reserve
    SimpleDevice full(u"E:\\");
    ASSERT_TRUE(full.open(nullptr));
    // The 400,000 bytes cross the reserve partway through the write: the result is full and no
    // chunk remains.
    EXPECT_EQ(store(full, bytes, u"CHUNK0001"), 2);
    EXPECT_FALSE(fs::exists(chunk));

    setVolumeE(tree, 600000000, 300000000);
    CloseFailingDevice failing(u"E:\\");
    ASSERT_TRUE(failing.open(nullptr));
    // A failing close gives 0 and removes what was written.
    EXPECT_EQ(store(failing, bytes, u"CHUNK0001"), 0);
    EXPECT_FALSE(fs::exists(chunk));

    SimpleDevice device(u"E:\\");
    ASSERT_TRUE(device.open(nullptr));
    AskingOperation aborting;
    // The operation is aborted before the store starts, so the store throws CAbortedException and
    // leaves nothing behind.
    aborting.abort();
    SequentialBytes source(bytes);
    EXPECT_THROW(device.storeFile(source.get(), u"CHUNK0001", nullptr, &aborting, {FilesFolder, u"anna"}, nullptr),
                 CAbortedException);
    EXPECT_FALSE(fs::exists(chunk));
}

// A target that fails in its write or its flush with a given error.
class ErrorTarget : public file_target {
public:
    ErrorTarget(const CString& path, unsigned mode, DWORD writeError, DWORD closeError)
        : file_target(path, mode), writeError_(writeError), closeError_(closeError) {}
    // With ERROR_SUCCESS the write passes through. Otherwise the code is set as the last error,
    // for the device to read after the false result.
    bool write(const BYTE* data, uint64_t length) override {
        if (writeError_ == ERROR_SUCCESS) return file_target::write(data, length);
        SetLastError(writeError_);
        return false;
    }
    // The file is closed first, then the configured error is set and thrown.
    void close() override {
        file_target::close();
        if (closeError_ == ERROR_SUCCESS) return;
        SetLastError(closeError_);
        throw Exception(getName(), closeError_);
    }

private:
    DWORD writeError_;
    DWORD closeError_;
};

class ErrorDevice : public SimpleDevice {
public:
    ErrorDevice(const CString& root, DWORD writeError, DWORD closeError)
        : SimpleDevice(root), writeError_(writeError), closeError_(closeError) {}

protected:
    // Carries the two error codes into every target this device makes.
    std::unique_ptr<BackupOutputTarget> createFileTarget(const CString& path, unsigned mode, bool) override {
        return std::make_unique<ErrorTarget>(path, mode, writeError_, closeError_);
    }

private:
    DWORD writeError_;
    DWORD closeError_;
};

// A disk that fills up before the reserve does says so in the store's
// error; any other failed write just stores nothing.
TEST_F(SimpleDeviceTest, AFullDiskFailsTheStoreInWords) {
    struct Row {
        const char* name;
        DWORD writeError;
        DWORD closeError;
        bool full;
    };
    const Row rows[] = {
        {"write on a full disk", ERROR_DISK_FULL, ERROR_SUCCESS, true},
        {"flush on a full disk", ERROR_SUCCESS, ERROR_DISK_FULL, true},
        {"write fails otherwise", ERROR_IO_DEVICE, ERROR_SUCCESS, false},
    };
    setVolumeE(tree, 600000000, 300000000);
    const CString chunk =
        tree.at("mnt/usb/Brimvel.Storage/users/" + encodeFileName(u"anna").toUtf8() + "/files/00/CHUNK0001");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ErrorDevice device(u"E:\\", row.writeError, row.closeError);
        ASSERT_TRUE(device.open(nullptr));
        // A failed write that is not disk-full returns 0 and does not throw.
        if (!row.full) {
            EXPECT_EQ(store(device, "bytes", u"CHUNK0001"), 0);
            continue;
        }
        try {
            store(device, "bytes", u"CHUNK0001");
            ADD_FAILURE() << "no error";
        } catch (const CriticalMediaError& error) {
            // A disk-full error, from either the write or the close, throws ErrFileSystem with the
            // chunk's path and the disk-full text.
            EXPECT_EQ(error.text,
                      FormatString(text(u"ErrFileSystem"), device.getPath({FilesFolder, u"anna"}, u"CHUNK0001"),
                                   getApiErrorText(ERROR_DISK_FULL)));
        }
        EXPECT_FALSE(fs::exists(chunk.toUtf8()));
    }
}

TEST_F(SimpleDeviceTest, ChunkNamesCannotLeaveTheStorage) {
    SimpleDevice device(target());
    ASSERT_TRUE(device.open(nullptr));
    ASSERT_TRUE(device.createUserStorage(u"anna"));
    // The file ../x would reach from anna's files folder. It must survive every call below.
    tree.write("target/Brimvel.Storage/users/" + encodeFileName(u"anna").toUtf8() + "/x", "keep");
    EXPECT_THROW(store(device, "bytes", u"../x"), CriticalMediaError);
    // Deleting refuses a name that leaves the folder, as well as an empty name, by returning false
    // instead of throwing.
    EXPECT_FALSE(device.deleteFile(u"../x", {FilesFolder, u"anna"}));
    EXPECT_FALSE(device.deleteFile(u"", {FilesFolder, u"anna"}));
    MemoryOutputTarget out(u"out");
    EXPECT_THROW(device.restoreFile(u"../x", &out, nullptr, nullptr, {FilesFolder, u"anna"}, nullptr),
                 CriticalMediaError);
    EXPECT_EQ(readFile(annaFolder() / "x"), "keep");
    EXPECT_TRUE(fs::is_directory(annaFolder() / "files"));
}

// The storage is moved aside after the device checked its folders, with or
// without other folders made in its place. A store or read of the device,
// and the readers file, refuse it naming the storage folder; nothing is
// written or made where it was.
TEST_F(SimpleDeviceTest, NothingIsStoredOrReadOnceTheStorageFolderIsReplaced) {
    const struct {
        const char* use;
        // Each use runs against a device whose checks were made before the storage moved.
        std::function<void(const std::shared_ptr<SimpleDevice>&)> run;
    } uses[] = {
        {"storing a chunk", [](const auto& device) { store(*device, "new", u"0123456789CD"); }},
        {"storing an icon", [](const auto& device) { store(*device, "icon", u"k.i", IconsFolder); }},
        {"restoring a chunk",
         [](const auto& device) {
             MemoryOutputTarget out(u"out");
             device->restoreFile(u"0123456789AB", &out, nullptr, nullptr, {FilesFolder, u"anna"}, nullptr);
         }},
        {"taking the readers file to read",
         [](const auto& device) { ChunkReadersLock(device, u"anna", ChunkReadersLock::Kind::Reading); }},
        {"taking the readers file to delete",
         [](const auto& device) { ChunkReadersLock(device, u"anna", ChunkReadersLock::Kind::Deleting); }},
    };
    // A snapshot of every path under target. Comparing it before and after shows that the refused
    // call made nothing.
    const auto entries = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(tree / "target"))
            names.insert(fs::relative(entry.path(), tree / "target").string());
        return names;
    };
    // The refusal names the storage folder where it was when the device checked it.
    const CString refusal = FormatString(text(u"ErrStorageFolderChanged"), CString::fromUtf8(storage().string()));
    for (const bool replaced : {true, false}) {
        for (const auto& use : uses) {
            SCOPED_TRACE(std::string(use.use) + (replaced ? ", replaced" : ", moved away"));
            fs::remove_all(tree / "target");
            fs::remove_all(tree / "moved");
            fs::create_directories(tree / "target");
            const auto device = std::make_shared<SimpleDevice>(target());
            ASSERT_TRUE(device->open(nullptr));
            ASSERT_TRUE(device->createUserStorage(u"anna"));
            ASSERT_EQ(store(*device, "old", u"0123456789AB"), 1);
            // The whole storage is renamed after the device has opened, created anna's storage and
            // stored a chunk, so the device's earlier checks are now stale.
            fs::rename(storage(), tree / "moved");
            if (replaced)
                for (const char* folder : {"files", "icons", "index"}) fs::create_directories(annaFolder() / folder);
            const std::set<std::string> before = entries();
            try {
                use.run(device);
                ADD_FAILURE() << "not refused";
            } catch (const CriticalMediaError& error) {
                EXPECT_EQ(refusal, error.text);
            } catch (...) {
                ADD_FAILURE() << "refused with another error";
            }
            EXPECT_EQ(before, entries());
        }
    }
}

TEST_F(SimpleDeviceTest, LabelsOfThreeFiveAndMissingParts) {
    SimpleDevice device(target());
    ASSERT_TRUE(device.open(nullptr));
    // Without a label file the label is empty.
    EXPECT_EQ(device.readDiskLabel(nullptr, nullptr, nullptr, u"anna"), u"");
    EXPECT_EQ(device.writeDiskLabel(2, 3, u"{set}", u"Default User"), u"Brimvel_Set2_Disk3");
    // The label file reads name|set|disk|id. Default User's label is written at the storage root.
    EXPECT_EQ(readFile(storage() / "brimvel.label"), "Brimvel_Set2_Disk3|2|3|{set}");
    int set = 0, disk = 0;
    CString id;
    // anna has no label of her own: the storage root's answers.
    EXPECT_EQ(device.readDiskLabel(&set, &disk, &id, u"anna"), u"Brimvel_Set2_Disk3");
    EXPECT_EQ(set, 2);
    EXPECT_EQ(disk, 3);
    EXPECT_EQ(id, u"{set}");

    tree.write("target/Brimvel.Storage/brimvel.label", "L|4|5");
    // With only three parts the label is empty.
    EXPECT_EQ(device.readDiskLabel(&set, &disk, &id, u""), u"");
    tree.write("target/Brimvel.Storage/brimvel.label", "L|4|5|id|extra");
    // With five parts the first four are used and the extra one is ignored.
    EXPECT_EQ(device.readDiskLabel(&set, &disk, &id, u""), u"L");
    EXPECT_EQ(set, 4);
    EXPECT_EQ(disk, 5);
    EXPECT_EQ(id, u"id");
}

TEST_F(SimpleDeviceTest, DroppingTheSharedStorageKeepsTheUsers) {
    SimpleDevice device(target());
    ASSERT_TRUE(device.open(nullptr));
    ASSERT_TRUE(device.createUserStorage(u"anna"));
    ASSERT_TRUE(device.createUserStorage(u""));
    ASSERT_EQ(store(device, "anna's", u"CHUNK0001"), 1);
    tree.write("target/Brimvel.Storage/files/00/CHUNK0002", "shared");
    tree.write("target/Brimvel.Storage/index/index_1.dat", "index");

    AskingOperation progress;
    // Dropping the Default User storage removes the shared files and index folders but leaves the
    // users folder.
    EXPECT_TRUE(device.dropStorage(&progress, {UserFolder, u"Default User"}));
    EXPECT_FALSE(fs::exists(storage() / "files"));
    EXPECT_FALSE(fs::exists(storage() / "index"));
    EXPECT_TRUE(fs::exists(annaFolder() / "files/00/CHUNK0001"));
    EXPECT_TRUE(device.dropStorage(&progress, {UserFolder, u"anna"}));
    EXPECT_FALSE(fs::exists(annaFolder()));
}

TEST_F(SimpleDeviceTest, DroppingNeedsTheRightToDeleteTheFolder) {
    // Skipped wherever no second user is available to run the child.
    if (const std::string reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    // A sticky shared folder: only the owner of an entry may delete it.
    const fs::path shared = tree / "shared";
    fs::create_directories(shared / "Brimvel.Storage/index");
    // Opening the tree root and the shared folder to all lets the test user reach the storage. The
    // sticky bit stops that user from deleting entries it does not own.
    fs::permissions(tree.root(), fs::perms::all);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    // The child's exit code reports the outcome: 3 if open failed, 0 for the expected
    // access-denied message, 4 for any other media error, and 5 if dropping did not throw.
    const testsupport::ChildResult result = testsupport::runAsTestUser([&] {
        SimpleDevice device(CString::fromUtf8(shared.string()));
        if (!device.open(nullptr)) _exit(3);
        try {
            device.dropStorage(nullptr, {UserFolder, u""});
        } catch (const CriticalMediaError& e) {
            _exit(e.text == text(u"MsgDropStorageAccessDenied") ? 0 : 4);
        }
        _exit(5);
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(shared / "Brimvel.Storage/index"));
}

TEST_F(SimpleDeviceTest, OpeningAMissingTargetAsksAndCancelAborts) {
    // F is a volume whose mount point is gone: nothing may appear there.
    SimpleDevice device(u"F:\\Backup");
    // A missing mount point means no media. Without an operation there is no one to ask, so open
    // throws.
    EXPECT_FALSE(device.isMediaPresent());
    EXPECT_THROW(device.open(nullptr), CriticalGeneralError);

    testsupport::ScriptedMessageBoxService boxes;
    platform::setMessageBoxService(&boxes);
    testsupport::ScopedEnv interactive("BRIMVEL_NONINTERACTIVE", nullptr);
    // Two retries and then cancel: three questions are shown, and the cancel ends in
    // CAbortedException.
    boxes.answer(MSG_RESULT_FIRST);
    boxes.answer(MSG_RESULT_FIRST);
    boxes.answer(MSG_RESULT_SECOND);
    AskingOperation operation;
    EXPECT_THROW(device.open(&operation), CAbortedException);
    // The box service is reset before the checks, so a failed assertion does not leave it
    // installed.
    platform::setMessageBoxService(nullptr);
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[0].key, u"ErrPathDontExists");
    EXPECT_EQ(boxes.shown()[0].text, FormatString(text(u"ErrPathDontExists"), u"F:\\Backup"));
    EXPECT_FALSE(fs::exists(tree / "mnt/gone"));
}

// The drive is inserted while the question is on screen, with a storage of
// the old format on it.
class InsertingBoxes : public platform::MessageBoxService {
public:
    explicit InsertingBoxes(const testsupport::TempTree& tree) : tree_(tree) {}
    // Writes an old-format storage at the missing target while the question is shown, then answers
    // retry.
    int show(const platform::MessageBoxRequest&) override {
        tree_.write("mnt/gone/Backup/Brimvel.Storage/index.xml", "<index/>");
        return MSG_RESULT_FIRST;
    }

private:
    const testsupport::TempTree& tree_;
};

TEST_F(SimpleDeviceTest, AfterARetryTheFormatIsDetectedAgain) {
    InsertingBoxes boxes(tree);
    platform::setMessageBoxService(&boxes);
    testsupport::ScopedEnv interactive("BRIMVEL_NONINTERACTIVE", nullptr);
    SimpleDevice device(u"F:\\Backup");
    AskingOperation operation;
    EXPECT_TRUE(device.open(&operation));
    platform::setMessageBoxService(nullptr);
    // The format is taken from what the retry finds, not from the earlier failed attempt.
    EXPECT_EQ(device.getStorageFormat(), OldXmlIndex);
}

TEST_F(SimpleDeviceTest, PresenceMakesAMissingFolderButNoMountPoint) {
    EXPECT_TRUE(SimpleDevice(target()).isMediaPresent());
    // Checking presence creates a missing target folder below an existing volume.
    EXPECT_TRUE(fs::is_directory(tree / "target"));
    EXPECT_TRUE(SimpleDevice(u"E:\\Backups").isMediaPresent());
    // A volume whose mount point is gone gives false and creates no mount point.
    EXPECT_FALSE(SimpleDevice(u"F:\\Backups").isMediaPresent());
    EXPECT_FALSE(SimpleDevice(u"\\\\nas\\Other\\x").isMediaPresent());
    EXPECT_FALSE(fs::exists(tree / "mnt/gone"));
    SimpleDevice gone(u"F:\\");
    // A gone volume reports a total of 0, while asking its free space throws a message that starts
    // with ErrDeviceSpaceAvailFailed.
    EXPECT_EQ(gone.getTotalSpace(), 0u);
    try {
        gone.getFreeSpace();
        ADD_FAILURE();
    } catch (const CriticalGeneralError& e) {
        EXPECT_EQ(e.text.Find(text(u"ErrDeviceSpaceAvailFailed")), 0);
    }
}

// Bytes that the cache must never see: it stores and restores unchanged.
class Inverting : public ProcessingFilter {
public:
    bool begin() override { return true; }
    bool finish() override { return true; }
    // Inverts every byte. If the cache applied the filter, the stored bytes would differ from the
    // input.
    const BYTE* process(const BYTE* input, uint64_t length, uint64_t& outputLength, bool) override {
        out_.assign(input, input + length);
        for (BYTE& b : out_) b = static_cast<BYTE>(~b);
        outputLength = length;
        return out_.data();
    }

private:
    std::vector<BYTE> out_;
};

TEST_F(SimpleDeviceTest, TheCacheKeepsBytesUnchangedAndLendsItsFiles) {
    LocalCacheDevice cache(tree.at("cache/one"));
    ASSERT_TRUE(cache.open(nullptr));
    Inverting filter;
    SequentialBytes source("index bytes");
    // The filter is passed, yet the stored file holds the bytes as given.
    ASSERT_EQ(cache.storeFile(source.get(), u"index_1.dat", &filter, nullptr, {IndexFolder, u"anna"}, nullptr), 1);
    const CString cached = cache.getPath({IndexFolder, u"anna"}, u"index_1.dat");
    EXPECT_EQ(readFile(cached.toUtf8()), "index bytes");
    {
        TempFileOutputTarget temporary(tree.at("tmp.dat"), {});
        EXPECT_TRUE(cache.restoreFile(u"index_1.dat", &temporary, &filter, nullptr, {IndexFolder, u"anna"}, nullptr));
        // Restoring into a temporary-file target lends the cached file itself instead of a copy,
        // and the cached file outlives that target.
        EXPECT_EQ(temporary.fileName(), cached);
    }
    EXPECT_EQ(readFile(cached.toUtf8()), "index bytes");
    TempFileOutputTarget missing(tree.at("tmp2.dat"), {});
    // A name that is not cached returns false.
    EXPECT_FALSE(cache.restoreFile(u"index_2.dat", &missing, nullptr, nullptr, {IndexFolder, u"anna"}, nullptr));
    MemoryOutputTarget memory(u"memory");
    // Restoring into memory still succeeds.
    EXPECT_TRUE(cache.restoreFile(u"index_1.dat", &memory, &filter, nullptr, {IndexFolder, u"anna"}, nullptr));
}

}  // namespace
