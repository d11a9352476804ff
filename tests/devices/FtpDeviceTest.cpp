// The FTP device against the local test server: paths, connecting and the
// folder cache, listings, stores and restores, and what a failed or
// cancelled store leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "DeviceTestSupport.h"
#include "FtpTestServer.h"
#include "ProgressRecorders.h"
#include "backup/MemoryInputSource.h"
#include "backup/MemoryOutputTarget.h"
#include "devices/ftp/FTPDevice.h"
#include "platform/devices/NetworkInterfaces.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "shared/TextEncodings.h"
#include "support/HeadlessDispatcher.h"

namespace {

using namespace devtest;
namespace fs = std::filesystem;

// The device with its connection state open to the tests.
class OpenFtpDevice : public FTPDevice {
public:
    using FTPDevice::FTPDevice;
    using FTPDevice::knownFolders;
    using FTPDevice::root;
    using FTPDevice::serverType;
    using FTPDevice::storageRootName;
};

// Gives the folder name the device uses for a user, so expectations can be built by concatenation
// without repeating the encoding rule.
CString enc(const char16_t* user) {
    return encodeFileName(user);
}

// "Default User" resolves straight under the storage root and any other user under users/<encoded
// name>/, while UsersFolder and StorageRoot ignore the user. File names of four or more characters
// get a fan-out folder made of the two characters before the last two: "0123456789AB" goes to
// files/89/ and "abcd" to files/ab/, while the three-character "abc" gets none.
TEST(FtpDevicePaths, BuildPathResolvesEveryKindBelowTheRoot) {
    OpenFtpDevice device(u"ftp://example.org/data/", u"anna", u"pw", false, {}, {});
    // The root is set by hand so buildPath can be checked without opening a connection.
    device.root = u"/home/anna/data/";
    const CString top = u"/home/anna/data/Brimvel.Storage/";
    const CString anna = top + u"users/" + enc(u"anna") + u"/";
    struct Case {
        DevicePathKind kind;
        const char16_t* user;
        const char16_t* relative;
        CString expected;
    };
    const Case cases[] = {
        {IndexFolder, u"Default User", u"index_1.dat", top + u"index/index_1.dat"},
        {FilesFolder, u"Default User", u"0123456789AB", top + u"files/89/0123456789AB"},
        {IconsFolder, u"Default User", u"", top + u"icons/"},
        {UsersFolder, u"Default User", u"", top + u"users/"},
        {StorageRoot, u"Default User", u"index.xml", top + u"index.xml"},
        {UserFolder, u"Default User", u"", top},
        {IndexFolder, u"anna", u"", anna + u"index/"},
        {FilesFolder, u"anna", u"0123456789AB", anna + u"files/89/0123456789AB"},
        {FilesFolder, u"anna", u"abc", anna + u"files/abc"},
        {FilesFolder, u"anna", u"abcd", anna + u"files/ab/abcd"},
        {IconsFolder, u"anna", u"icon.dat", anna + u"icons/icon.dat"},
        {UsersFolder, u"anna", u"x", top + u"users/x"},
        {StorageRoot, u"anna", u"", top},
        {UserFolder, u"anna", u"", anna},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.user).toUtf8() + " " + std::to_string(c.kind) + " " + CString(c.relative).toUtf8());
        // The last argument false asks for the fan-out folder wherever the name is long enough.
        EXPECT_EQ(c.expected, device.buildPath(u"Brimvel.Storage", {c.kind, c.user}, c.relative, false));
    }
    // With true the fan-out folder is left out and the name sits straight in files/.
    EXPECT_EQ(anna + u"files/0123456789AB",
              device.buildPath(u"Brimvel.Storage", {FilesFolder, u"anna"}, u"0123456789AB", true));
    // For each of the three per-user content kinds, a relative name that climbs out with ".." is
    // refused by throwing CriticalMediaError rather than by returning a path.
    for (DevicePathKind kind : {IndexFolder, FilesFolder, IconsFolder})
        EXPECT_THROW(device.buildPath(u"Brimvel.Storage", {kind, u"anna"}, u"../x", false), CriticalMediaError);
    // parentPath cuts at the last "/", so a trailing slash alone is dropped, and a name without
    // any "/" comes back whole.
    EXPECT_EQ(u"/a/b", FTPDevice::parentPath(u"/a/b/"));
    EXPECT_EQ(u"name", FTPDevice::parentPath(u"name"));
}

// Only the six kinds in the table above are handled. Any other value trips an assertion that ends
// the process with exit code 255, which the death test observes in a child process.
TEST(FtpDevicePathsDeathTest, KindOutsideTheSixEndsTheProcess) {
    OpenFtpDevice device(u"ftp://example.org/", u"anna", u"pw", false, {}, {});
    EXPECT_EXIT(device.buildPath(u"Brimvel.Storage", {static_cast<DevicePathKind>(6), u"anna"}, {}, false),
                ::testing::ExitedWithCode(255), "Assertion");
}

// None of these answers needs a connection, and both space figures are fixed at the largest signed
// 64-bit value.
TEST(FtpDevicePaths, TableAndPresenceWithoutTheNetwork) {
    OpenFtpDevice device(u"ftp://example.org/data", u"anna", u"pw", false, {}, {});
    EXPECT_FALSE(device.isMultiDisk());
    EXPECT_EQ(2, device.getDeleteMode());
    EXPECT_EQ(0x7FFFFFFFFFFFFFFFULL, device.getTotalSpace());
    EXPECT_EQ(0x7FFFFFFFFFFFFFFFULL, device.getFreeSpace());
    EXPECT_EQ(2, device.getAccessKind());
    EXPECT_FALSE(device.hasLocalPath());
    // The device has no local path, so both calls give an empty string.
    EXPECT_EQ(u"", device.getPath({IndexFolder, u"anna"}, u"index_1.dat"));
    EXPECT_EQ(u"", device.writeDiskLabel(1, 1, u"id", u"anna"));

    // The interface list is injected, and with only "lo" listed the media counts as absent.
    platform::setNetworkInterfaceSource([] {
        return std::vector<platform::NetworkInterface>{{"lo", true, true, true}};
    });
    EXPECT_FALSE(device.isMediaPresent());
    // Adding "eth0" beside "lo" makes the same device report its media present.
    platform::setNetworkInterfaceSource([] {
        return std::vector<platform::NetworkInterface>{{"lo", true, true, true}, {"eth0", true, true, false}};
    });
    EXPECT_TRUE(device.isMediaPresent());
    // A URL that cannot be read makes presence false even while an interface is up.
    OpenFtpDevice broken(u"not a url", u"anna", u"pw", false, {}, {});
    EXPECT_FALSE(broken.isMediaPresent());
    // Clears the injected source so later tests do not inherit the fake list.
    platform::setNetworkInterfaceSource({});
}

// Each test gets its own folder on the shared test server, named after the test, and the devices
// built by device() point into it. newCommands tracks how far the server's command log has been
// read.
class FtpDeviceTest : public FtpServerSuite {
protected:
    void SetUp() override {
        folder = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(server->root() / folder);
    }

    // The default password holds ':' and '@', so tests that open with it show the login reaches
    // the server as written, kept apart from the URL.
    std::unique_ptr<OpenFtpDevice> device(const char* user = "anna", const char* password = "p:w@x",
                                          const std::string& path = {}) const {
        // With no path given, the URL names the test's folder with a trailing slash; a given path
        // replaces that folder entirely.
        const std::string url =
            "ftp://127.0.0.1:" + std::to_string(server->port()) + "/" + (path.empty() ? folder + "/" : path);
        return std::make_unique<OpenFtpDevice>(CString::fromUtf8(url), CString::fromUtf8(user),
                                               CString::fromUtf8(password), false, CString(), CString());
    }
    fs::path onServer(const std::string& relative = {}) const { return server->root() / folder / relative; }
    static void write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Returns storeFile's result unchanged. The tests treat 1 as a completed store and let any
    // exception it throws propagate.
    static int store(Device& device, const CString& name, const std::string& bytes, const StorageLocation& location,
                     ProgressInfo* progress = nullptr) {
        MemoryInputSource source(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
        return device.storeFile(&source, name, nullptr, progress, location, nullptr);
    }
    // A failed restore is recorded by EXPECT_TRUE, but the helper still returns whatever bytes
    // arrived.
    static std::string restore(Device& device, const CString& name, const StorageLocation& location) {
        MemoryOutputTarget target(u"restored");
        EXPECT_TRUE(device.restoreFile(name, &target, nullptr, nullptr, location, nullptr));
        return std::string(target.bytes().begin(), target.bytes().end());
    }
    // Sorting makes the comparisons independent of the order in which the server lists entries.
    static std::vector<CString> names(Device& device, const StorageLocation& location) {
        std::vector<StoredFileEntry> entries;
        EXPECT_TRUE(device.listFiles(entries, location));
        std::vector<CString> result;
        for (const StoredFileEntry& entry : entries) result.push_back(entry.name);
        std::sort(result.begin(), result.end());
        return result;
    }
    // Turns an open failure from either exception family into its text, or returns "opened" when
    // open returns normally.
    static std::string errorOf(Device& device) {
        try {
            device.open(nullptr);
        } catch (const CEasyException& e) {
            return e.GetText(true).toUtf8();
        } catch (const BackupError& e) {
            return e.text.toUtf8();
        }
        return "opened";
    }
    // The commands the server received since the last call.
    std::string newCommands() {
        const std::string log = server->commandLog();
        // std::min keeps substr in range should the log be shorter than the offset already seen.
        const std::string fresh = log.substr(std::min(seen, log.size()));
        seen = log.size();
        return fresh;
    }
    fs::path userFolder(const char16_t* user) const { return onServer("Brimvel.Storage/users/" + enc(user).toUtf8()); }

    std::string folder;
    size_t seen = 0;
};

// An empty URL, a URL with no host, and a proxy login without "@" all fail the open with the same
// empty-path message. The proxy case is thrown as AbsentMediaError, and errorOf still reads its
// text.
TEST_F(FtpDeviceTest, SettingsThatCannotBeReadFailTheOpen) {
    const std::string empty = text(u"ErrBackupPathEmpty").toUtf8();
    OpenFtpDevice noUrl(u"", u"anna", u"pw", false, {}, {});
    EXPECT_EQ(empty, errorOf(noUrl));
    OpenFtpDevice badUrl(u"ftp://", u"anna", u"pw", false, {}, {});
    EXPECT_EQ(empty, errorOf(badUrl));
    OpenFtpDevice badProxy(u"ftp://127.0.0.1/", u"anna", u"pw", true, u"no-at-sign", u"pw");
    EXPECT_THROW(badProxy.open(nullptr), AbsentMediaError);
    EXPECT_EQ(empty, errorOf(badProxy));
}

// The server is named with the port the URL gave it, as the user wrote it.
TEST_F(FtpDeviceTest, RefusedLoginAndMissingFolderNameTheServerPath) {
    const std::string address = "ftp://127.0.0.1:" + std::to_string(server->port());
    const std::string where = address + "/" + folder + "/";
    const std::string unavailable = FormatString(text(u"ErrPathNotAvailableFTP"), CString::fromUtf8(where)).toUtf8();
    // A refused login gives exactly the not-available message naming the folder, with nothing
    // appended.
    EXPECT_EQ(unavailable, errorOf(*device("anna", "wrong")));

    // For a folder that does not exist, the message starts the same way and then carries the
    // server's reply and the CWD command that failed.
    const std::string missing = errorOf(*device("anna", "p:w@x", folder + "/missing/"));
    const std::string missingWhere = address + "/" + folder + "/missing/";
    // find returning 0 checks that the message is a prefix, not merely contained somewhere.
    EXPECT_EQ(0u, missing.find(FormatString(text(u"ErrPathNotAvailableFTP"), CString::fromUtf8(missingWhere)).toUtf8()))
        << missing;
    EXPECT_NE(std::string::npos,
              missing.find("( specified storage path does not exists, command: CWD /" + folder + "/missing/"))
        << missing;
}

// With no storage root on the server, open settles on PerUser and caches only the URL's folder,
// stored without its trailing slash, and it finds no storage for anna.
TEST_F(FtpDeviceTest, MissingStorageRootOpensWithTheFirstFormatAndAnEmptyCache) {
    auto ftp = device();
    ASSERT_TRUE(ftp->open(nullptr));
    EXPECT_EQ(PerUser, ftp->getStorageFormat());
    // The entry folder "/" and the URL's folder are joined with one "/".
    EXPECT_EQ(CString::fromUtf8("/" + folder + "/"), ftp->root);
    EXPECT_NE(std::string::npos, newCommands().find("CWD /" + folder + "/\n"));
    EXPECT_EQ(std::set<CString>{CString::fromUtf8("/" + folder)}, ftp->knownFolders);
    // A Unix-style server gives serverType 1; the "dos" login below gives 2.
    EXPECT_EQ(1, ftp->serverType);
    EXPECT_FALSE(ftp->hasUserStorage(u"anna"));
}

// An index.xml directly in the storage root selects OldXmlIndex, under which any user name counts
// as having storage.
TEST_F(FtpDeviceTest, IndexXmlAtTheStorageRootGivesTheOldFormat) {
    write(onServer("Brimvel.Storage/index.xml"), "<index/>");
    auto ftp = device();
    ASSERT_TRUE(ftp->open(nullptr));
    EXPECT_EQ(OldXmlIndex, ftp->getStorageFormat());
    EXPECT_TRUE(ftp->hasUserStorage(u"anyone"));
}

// This login's server names both systems in its SYST reply, and the device still picks serverType
// 1.
TEST_F(FtpDeviceTest, SystNamingBothSystemsReadsUnixListings) {
    auto both = device("both", "pw");
    ASSERT_TRUE(both->open(nullptr));
    EXPECT_EQ(1, both->serverType);
}

// DOS-style listings with "." and ".." entries: sizes come from the third
// field, and no walk loops on the dots.
TEST_F(FtpDeviceTest, WindowsServerListingsGiveSizesAndDotsAreSkipped) {
    {
        // The inner scope closes anna's connection before the other logins read what it stored:
        // one 1234-byte chunk and one index.
        auto anna = device();
        ASSERT_TRUE(anna->open(nullptr));
        ASSERT_TRUE(anna->createUserStorage(u"anna"));
        ASSERT_EQ(1, store(*anna, u"0123456789AB", std::string(1234, 'x'), {FilesFolder, u"anna"}));
        ASSERT_EQ(1, store(*anna, u"index_1.dat", "index", {IndexFolder, u"anna"}));
    }
    for (const char* user : {"dos", "dots"}) {
        SCOPED_TRACE(user);
        auto ftp = device(user, "pw");
        ASSERT_TRUE(ftp->open(nullptr));
        // The "dos" login is read as serverType 2 and "dots" as 1, and both must yield the same
        // single entry.
        EXPECT_EQ(std::string(user) == "dos" ? 2 : 1, ftp->serverType);
        std::vector<StoredFileEntry> files;
        ASSERT_TRUE(ftp->listFiles(files, {FilesFolder, u"anna"}));
        ASSERT_EQ(1u, files.size());
        EXPECT_EQ(u"0123456789AB", files[0].name);
        EXPECT_EQ(1234u, files[0].size);
        // The users folder yields anna alone; no dot entry is taken for a user.
        EXPECT_EQ((std::vector<CString>{u"anna"}), names(*ftp, {UsersFolder, {}}));
        EXPECT_EQ(std::string(1234, 'x'), restore(*ftp, u"0123456789AB", {FilesFolder, u"anna"}));
    }
}

// With a dispatcher standing in for the UI, the status and the simulated progress come from a
// thread other than the test's.
TEST_F(FtpDeviceTest, ConnectOnAWorkerRunsTheSimulatedProgressUntilItReturns) {
    testsupport::HeadlessDispatcher ui;
    testsupport::ScopedUiDispatcher installed(ui);
    RecordingProgress progress;
    auto ftp = device();
    ASSERT_TRUE(ftp->open(&progress));
    const auto reports = progress.reports();
    // Despite its name, this holds the test's own thread id, so each EXPECT_NE checks that a
    // report came from elsewhere.
    const std::thread::id worker = std::this_thread::get_id();
    // The status names only the server part of the URL, without port or folder.
    const std::string status = FormatString(text(u"MsgConnectToHostname"), CString(u"ftp://127.0.0.1")).toUtf8();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(ProgressReport::Status, reports[0].kind);
    EXPECT_EQ(status, reports[0].text.toUtf8());
    EXPECT_NE(worker, reports[0].thread);
    EXPECT_EQ(120000u, progress.ofKind(ProgressReport::Total).at(0).value);
    // The last report of the simulated progress, 0 without text, came
    // before open returned; nothing comes from its thread after that.
    const ProgressReport& last = reports.back();
    EXPECT_NE(worker, last.thread);
    EXPECT_EQ(ProgressReport::Value, last.kind);
    EXPECT_EQ(0u, last.value);
    EXPECT_EQ(u"", last.text);
}

// Without an installed dispatcher, every report comes on the calling thread, and the first value
// report announces the storage-format check.
TEST_F(FtpDeviceTest, ConnectOnTheUiThreadOrWithoutUiReportsTheStatusOnly) {
    RecordingProgress progress;
    // A storage root exists on the server so that open goes on to examine its format.
    write(onServer("Brimvel.Storage/index/index_1.dat"), "i");
    auto ftp = device();
    ASSERT_TRUE(ftp->open(&progress));
    const auto reports = progress.reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(ProgressReport::Status, reports[0].kind);
    for (const ProgressReport& report : reports) EXPECT_EQ(std::this_thread::get_id(), report.thread);
    EXPECT_EQ(text(u"MsgDetermStorageFormat"), progress.ofKind(ProgressReport::Value).at(0).text);
}

// "Default User" lives at the storage root rather than under users/, yet the listing still
// includes it. Folder names that do not decode to a user are left out.
TEST_F(FtpDeviceTest, UsersFolderListsTheSharedProfileAndDecodedUsers) {
    {
        auto ftp = device();
        ASSERT_TRUE(ftp->open(nullptr));
        for (const char16_t* user : {u"Default User", u"anna", u"Bob Ünïcode"})
            ASSERT_TRUE(ftp->createUserStorage(user));
    }
    // Neither folder name decodes: one is plain text, and the other is anna's encoding with a
    // character appended.
    fs::create_directories(onServer("Brimvel.Storage/users/NotAnEncodedName"));
    fs::create_directories(onServer("Brimvel.Storage/users/" + enc(u"anna").toUtf8() + "x"));
    auto ftp = device();
    RecordingProgress progress;
    ASSERT_TRUE(ftp->open(&progress));
    EXPECT_EQ((std::vector<CString>{u"Bob Ünïcode", u"Default User", u"anna"}), names(*ftp, {UsersFolder, {}}));
    EXPECT_TRUE(ftp->hasUserStorage(u"anna"));
    // The loop over the users' folders was shown: four folders, counted.
    const auto values = progress.ofKind(ProgressReport::Value);
    EXPECT_NE(values.end(), std::find_if(values.begin(), values.end(), [](const ProgressReport& r) {
                  return r.text == text(u"MsgDetectStorageUsers");
              }));
    // On the server the users folder holds four entries: anna, Bob Ünïcode and the two undecodable
    // folders. "Default User" is not among them.
    EXPECT_EQ(4u, progress.ofKind(ProgressReport::Total).back().value);

    // A user the scan did not see is answered from the cache alone.
    newCommands();
    std::vector<StoredFileEntry> entries;
    // carol was not in the scan, so the known-folders cache answers false and no command reaches
    // the server.
    EXPECT_FALSE(ftp->listFiles(entries, {IndexFolder, u"carol"}));
    EXPECT_EQ("", newCommands());
}

TEST_F(FtpDeviceTest, StoreAndRestoreGoThroughTheFanOutFolder) {
    auto ftp = device();
    ASSERT_TRUE(ftp->open(nullptr));
    newCommands();
    ASSERT_EQ(1, store(*ftp, u"0123456789AB", "chunk bytes", {FilesFolder, u"anna"}));
    const std::string top = "/" + folder + "/Brimvel.Storage";
    const std::string user = top + "/users/" + enc(u"anna").toUtf8();
    // "0123456789AB" lands in files/89/, its fan-out folder.
    EXPECT_EQ("chunk bytes", readFile(userFolder(u"anna") / "files/89/0123456789AB"));
    // Each missing folder is made in turn, from the top down.
    const std::string log = newCommands();
    size_t at = 0;
    // Each search starts where the previous match was found, so the MKD commands must appear in
    // this order.
    for (const std::string& made : {top, top + "/users", user, user + "/files", user + "/files/89"}) {
        at = log.find("MKD " + made + "\n", at);
        EXPECT_NE(std::string::npos, at) << made << "\n" << log;
    }
    // Known now: a second store makes nothing.
    ASSERT_EQ(1, store(*ftp, u"0123456789CD", "more", {FilesFolder, u"anna"}));
    EXPECT_EQ(std::string::npos, newCommands().find("MKD"));

    EXPECT_EQ("chunk bytes", restore(*ftp, u"0123456789AB", {FilesFolder, u"anna"}));
    EXPECT_EQ((std::vector<CString>{u"0123456789AB", u"0123456789CD"}), names(*ftp, {FilesFolder, u"anna"}));
    // Deleting the same file twice gives true and then false. A name with ".." is refused here
    // with false, while the same kind of name makes store throw.
    EXPECT_TRUE(ftp->deleteFile(u"0123456789AB", {FilesFolder, u"anna"}));
    EXPECT_FALSE(ftp->deleteFile(u"0123456789AB", {FilesFolder, u"anna"}));
    EXPECT_FALSE(ftp->deleteFile(u"../../escape", {FilesFolder, u"anna"}));
    EXPECT_THROW(store(*ftp, u"../x", "x", {IndexFolder, u"anna"}), CriticalMediaError);
}

// Restoring a name that is not on the server throws CriticalMediaError and writes nothing to the
// target.
TEST_F(FtpDeviceTest, RestoreOfAMissingFileFails) {
    auto ftp = device();
    ASSERT_TRUE(ftp->open(nullptr));
    ASSERT_TRUE(ftp->createUserStorage(u"anna"));
    MemoryOutputTarget target(u"restored");
    EXPECT_THROW(ftp->restoreFile(u"index_9.dat", &target, nullptr, nullptr, {IndexFolder, u"anna"}, nullptr),
                 CriticalMediaError);
    EXPECT_TRUE(target.bytes().empty());
}

// Each of the three users gets a chunk, an index and an icon, and Default User's files land
// directly under the storage root.
TEST_F(FtpDeviceTest, DroppingTheUsersFolderKeepsTheSharedProfile) {
    auto ftp = device();
    ASSERT_TRUE(ftp->open(nullptr));
    for (const char16_t* user : {u"Default User", u"anna", u"bob"}) {
        ASSERT_TRUE(ftp->createUserStorage(user));
        ASSERT_EQ(1, store(*ftp, u"0123456789AB", "c", {FilesFolder, user}));
        ASSERT_EQ(1, store(*ftp, u"index_1.dat", "i", {IndexFolder, user}));
        ASSERT_EQ(1, store(*ftp, u"icon.dat", "p", {IconsFolder, user}));
    }
    // Dropping the users folder removes every per-user folder at once but leaves the root-level
    // copies of the shared profile.
    EXPECT_TRUE(ftp->dropStorage(nullptr, {UsersFolder, {}}));
    EXPECT_FALSE(fs::exists(onServer("Brimvel.Storage/users")));
    EXPECT_EQ("c", readFile(onServer("Brimvel.Storage/files/89/0123456789AB")));
    EXPECT_EQ("i", readFile(onServer("Brimvel.Storage/index/index_1.dat")));
    EXPECT_EQ("p", readFile(onServer("Brimvel.Storage/icons/icon.dat")));
}

// The "reader" login may connect but not write. Creating storage and storing, both of which must
// first make folders, fail with the write-protect message.
TEST_F(FtpDeviceTest, ReadOnlyLoginCannotStoreNorCreate) {
    const std::string protectedText = text(u"MsgErrorWriteProtect").toUtf8();
    auto reader = device("reader", "pw");
    ASSERT_TRUE(reader->open(nullptr));
    // Attempt 0 tries createUserStorage and attempt 1 a store; reaching ADD_FAILURE means no
    // exception came.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                reader->createUserStorage(u"anna");
            else
                store(*reader, u"0123456789AB", "x", {FilesFolder, u"anna"});
            ADD_FAILURE() << "no error";
        } catch (const CriticalMediaError& e) {
            EXPECT_EQ(protectedText, e.text.toUtf8());
        }
    }
    // With the folders there, the upload itself is refused.
    {
        // anna creates the folders so that the reader's next store fails on the upload itself
        // rather than on a MKD.
        auto anna = device();
        ASSERT_TRUE(anna->open(nullptr));
        ASSERT_TRUE(anna->createUserStorage(u"anna"));
    }
    auto again = device("reader", "pw");
    ASSERT_TRUE(again->open(nullptr));
    EXPECT_THROW(store(*again, u"index_1.dat", "x", {IndexFolder, u"anna"}), CriticalMediaError);
    // The refused upload leaves no file behind.
    EXPECT_FALSE(fs::exists(userFolder(u"anna") / "index/index_1.dat"));
}

// Whatever ends a store early, nothing stays under the file's name.
TEST_F(FtpDeviceTest, StoreThatDoesNotCompleteLeavesNoFile) {
    {
        auto anna = device();
        ASSERT_TRUE(anna->open(nullptr));
        ASSERT_TRUE(anna->createUserStorage(u"anna"));
    }
    // The data is three times the server's fault threshold, so a store is still running when the
    // fault or the abort hits.
    const std::string big = std::string(FtpTestServer::kFaultAfter * 3, 'b');
    const fs::path stored = userFolder(u"anna") / "files/89/0123456789AB";
    // anna's store is stopped by its own progress callback, while "drop" and "full" are logins the
    // test server fails partway through the upload.
    for (const char* user : {"anna", "drop", "full"}) {
        SCOPED_TRACE(user);
        auto ftp = std::string(user) == "anna" ? device() : device(user, "pw");
        ASSERT_TRUE(ftp->open(nullptr));
        RecordingProgress progress;
        // Throws on the first report of any bytes done, so the abort lands partway through the
        // upload.
        progress.onProgress = [](ULONGLONG done) {
            if (done > 0) throw CAbortedException();
        };
        newCommands();
        if (std::string(user) == "anna")
            EXPECT_THROW(store(*ftp, u"0123456789AB", big, {FilesFolder, u"anna"}, &progress), CAbortedException);
        else
            EXPECT_THROW(store(*ftp, u"0123456789AB", big, {FilesFolder, u"anna"}), CriticalMediaError);
        EXPECT_FALSE(fs::exists(stored));
        // Each case ends with a DELE under the users folder, so the partial file is removed rather
        // than left short.
        EXPECT_NE(std::string::npos, newCommands().find("DELE /" + folder + "/Brimvel.Storage/users/"));
    }
}

}  // namespace
