// Backups and restores through the very runs the main window queues, on the
// device the profile's target makes: the operations pack of a backup, the
// restore page's list of stored items and a restore into a chosen folder.
// Whatever the target, the storage's files stay inside its storage folder.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

#include "DeviceTestSupport.h"
#include "EmulatedDiscDrive.h"
#include "FtpTestServer.h"
#include "backup/IndexCommit.h"
#include "devices/DeviceFactory.h"
#include "devices/DeviceServices.h"
#include "devices/disc/DVDDevice.h"
#include "devices/disc/DiscView.h"
#include "devices/ftp/EasyCurlParams.h"
#include "operations/DiskBackupFixture.h"
#include "operations/OperationTestSupport.h"
#include "operations/StorageInfoOperation.h"
#include "operations/StorageServices.h"
#include "operations/StoredItemEntry.h"
#include "operations/WindowRuns.h"
#include "platform/devices/NetworkConnections.h"
#include "platform/devices/NetworkInterfaces.h"
#include "shared/TextEncodings.h"
#include "support/ChildProcess.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/ScriptedMultidiskBackupDialog.h"
#include "support/TestEnvironment.h"

namespace {

using namespace optest;

constexpr LONGLONG kNewestVersion = -1;

// The lines of an FTP command log that write or remove something on the
// server, with their argument not below `storageFolder`.
std::vector<std::string> writesOutside(const std::string& log, const std::string& storageFolder) {
    std::vector<std::string> outside;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const std::string command = line.substr(0, line.find(' '));
        if (command != "STOR" && command != "APPE" && command != "MKD" && command != "DELE" && command != "RMD" &&
            command != "RNFR" && command != "RNTO")
            continue;
        const std::string argument = line.size() > command.size() ? line.substr(command.size() + 1) : std::string();
        if (argument != storageFolder && argument.rfind(storageFolder + "/", 0) != 0) outside.push_back(line);
    }
    return outside;
}

// Every entry below a folder by relative path, links not followed: a link
// with where it leads, a folder with its mode, a file with its bytes.
std::map<std::string, std::string> entriesBelow(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), root).string();
        if (it->is_symlink())
            entries[name] = "link to " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            entries[name] = "folder " + std::to_string(devtest::modeOf(it->path()));
        else
            entries[name] = "file " + devtest::readFile(it->path());
    }
    return entries;
}

// A file server that takes one user's logon to every share.
class ShareLogons : public platform::NetworkConnections {
public:
    bool isDestinationReachable(const CString& host) override { return host == u"\\\\nas"; }
    DWORD addConnection(const CString&, const CString& password, const CString& user) override {
        return user == u"anna" && password == u"secret" ? 0 : ERROR_INVALID_PASSWORD;
    }
    DWORD cancelConnection(const CString&) override { return 0; }
};

// The user at a burner with one disc: whenever a run asks for a disc, it goes
// in; asked whether to go on with the set, the answer is `continueSet`.
class OneDiscUser : public testsupport::ScriptedMessageBoxService {
public:
    explicit OneDiscUser(const devtest::EmulatedDiscDrive& drive) : drive_(drive) {}

    int show(const platform::MessageBoxRequest& request) override {
        if (request.key == u"MsgAskContinueBackupSet") {
            if (!continueSet) return MSG_RESULT_SECOND;
            drive_.load(1);
            return MSG_RESULT_FIRST;
        }
        if (request.key == u"MsgInsertLatestBackupMedia" || request.key == u"MsgInsertDiskForVerification" ||
            request.key == u"MsgInsertMediaWithLabel") {
            drive_.load(1);
            return MSG_RESULT_FIRST;
        }
        return ScriptedMessageBoxService::show(request);
    }

    bool continueSet = false;

private:
    const devtest::EmulatedDiscDrive& drive_;
};

class TargetRunEndToEnd : public DiskBackupFixture {
protected:
    static void SetUpTestSuite() { server = new devtest::FtpTestServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        DiskBackupFixture::SetUp();
        // The program's devices and the device query behind the operations.
        installDeviceServices();
        setStorageDeviceQuery(nullptr);
        // The FTP device wants a network beyond loopback.
        platform::setNetworkInterfaceSource([] {
            return std::vector<platform::NetworkInterface>{{"lo", true, true, true}, {"eth0", true, true, false}};
        });
    }
    void TearDown() override {
        setTrustedCaFile({});
        platform::setNetworkConnections(nullptr);
        platform::setNetworkInterfaceSource({});
        DiskBackupFixture::TearDown();
    }

    void useFtp(const std::string& folder, const devtest::FtpTestServer& on = *server) {
        using namespace settings;
        fs::create_directories(on.root() / folder.substr(1));
        const std::string url = "ftp://127.0.0.1:" + std::to_string(on.port()) + folder;
        set<backup_target_type>(keys::BackupTargetType, TARGET_FTP, kCurrentUserProfile);
        set<CString>(keys::FtpBackupPath, CString::fromUtf8(url), kCurrentUserProfile);
        set<CString>(keys::FtpUserName, u"quota", kCurrentUserProfile);
        set<CString>(keys::FtpPassword, u"pw", kCurrentUserProfile);
        set<bool>(keys::UseFtpProxy, false, kCurrentUserProfile);
    }

    // The files below `root` that lie outside the storage folder in its
    // folder `target` ("" for `root` itself).
    static std::vector<std::string> filesOutsideStorage(const fs::path& root, const std::string& target = {}) {
        const std::string storage = (fs::path(target) / "Brimvel.Storage/").string();
        std::vector<std::string> outside;
        for (const auto& [name, bytes] : filesBelow(root))
            if (name.rfind(storage, 0) != 0) outside.push_back(name);
        return outside;
    }

    // "ok" or the error of the run, as a manual "Back up now" queues it.
    std::string backupRun(bool verify) {
        std::unique_ptr<backup::OperationsPack> pack =
            backup::makeBackupPack(CreateTargetDevice(), u"alice", {tree.at("src")}, verify, ++created);
        pack->silent = 0;
        pack->sink = &sink;
        pack->report = std::make_shared<BackupReport>();
        return outcome(*pack);
    }

    // The names the restore page lists once the run has changed the storage.
    std::vector<std::string> storedItems() {
        StorageInfoOperation::DropCached();
        std::unique_ptr<backup::OperationsPack> pack =
            backup::makeStoredItemsPack(CreateTargetDevice(), u"alice", ++created);
        pack->sink = &sink;
        EXPECT_EQ("ok", outcome(*pack));
        const std::any result = pack->getResult();
        std::vector<std::string> names;
        if (const auto* items = std::any_cast<std::vector<StoredItemEntry>>(&result))
            for (const StoredItemEntry& item : *items) names.push_back(item.name.toUtf8());
        StorageInfoOperation::DropCached();
        return names;
    }

    // The newest version of the backed-up folder below a chosen folder.
    std::string restoreRun(const std::string& into) {
        fs::create_directories(tree / into);
        std::unique_ptr<RestoreOperation> restore = backup::makeRestoreOperation(
            CreateTargetDevice(), u"alice", {tree.at("src")}, tree.at(into), kNewestVersion);
        restore->sink = &sink;
        restore->ignoreReleaseDelayMs = 0;
        return outcome(*restore);
    }

    // Two backups with a change between, the list and a restore that gives
    // the second state back byte for byte.
    void backUpTwiceAndRestore(bool verify, const std::string& into, const std::function<void()>& between = {}) {
        put("src/a.txt", "first a");
        put("src/deep/b.bin", std::string(3000, 'b'));
        ASSERT_EQ("ok", backupRun(verify));
        if (between) between();
        put("src/a.txt", "second a, longer");
        put("src/new.txt", "added");
        ASSERT_EQ("ok", backupRun(verify));
        EXPECT_EQ(std::vector<std::string>{tree.at("src").toUtf8()}, storedItems());
        ASSERT_EQ("ok", restoreRun(into));
        EXPECT_EQ(filesBelow(tree / "src"), filesBelow(tree / into));
    }

    static inline devtest::FtpTestServer* server = nullptr;
    StatusSink sink;
    ULONGLONG created = 130000000000000000ULL;
};

TEST_F(TargetRunEndToEnd, TwoFtpStoragesOnOneServerKeepEverythingInsideTheirStorageFolders) {
    testsupport::ScriptedMessageBoxService boxes;
    ScopedBoxService shownBoxes(boxes);
    const struct {
        const char* folder;
        bool verify;
    } storages[] = {{"/", true}, {"/sub/", false}};
    std::map<std::string, Files> backedUp;
    for (const auto& storage : storages) {
        SCOPED_TRACE(storage.folder);
        useFtp(storage.folder);
        const size_t before = server->commandLog().size();
        backUpTwiceAndRestore(storage.verify, std::string("restored") + (storage.folder + 1));
        backedUp[storage.folder] = filesBelow(tree / "src");
        const std::string storageFolder = storage.folder + std::string("Brimvel.Storage");
        EXPECT_EQ(std::vector<std::string>{}, writesOutside(server->commandLog().substr(before), storageFolder));
        fs::remove_all(tree / "src");
    }
    // No question came: each second run found its storage's index.
    EXPECT_TRUE(boxes.shown().empty()) << boxes.shown().front().text.toUtf8();
    // The second storage left the first one whole.
    useFtp("/");
    EXPECT_EQ(std::vector<std::string>{tree.at("src").toUtf8()}, storedItems());
    ASSERT_EQ("ok", restoreRun("again"));
    EXPECT_EQ(backedUp["/"], filesBelow(tree / "again"));
}

TEST_F(TargetRunEndToEnd, AnFtpStorageOverTlsKeepsEverythingInsideItsStorageFolder) {
    const devtest::FtpTestServer secure(devtest::FtpTestServer::Tls::CaSigned);
    setTrustedCaFile(secure.caFile().string());
    useFtp("/", secure);
    backUpTwiceAndRestore(false, "restored");
    const std::string log = secure.commandLog();
    EXPECT_EQ(std::vector<std::string>{}, writesOutside(log, "/Brimvel.Storage"));
    // Every login went over TLS.
    std::istringstream lines(log);
    std::string previous;
    int logins = 0;
    for (std::string line; std::getline(lines, line); previous = line) {
        if (line.rfind("USER ", 0) != 0) continue;
        ++logins;
        EXPECT_EQ("AUTH TLS", previous) << log;
    }
    EXPECT_GT(logins, 0);
}

TEST_F(TargetRunEndToEnd, LocalTargetsKeepEverythingInsideTheirStorageFolders) {
    using namespace settings;
    const testsupport::ScopedEnv drives("BRIMVEL_DRIVES", (tree / "drives").string());
    const testsupport::ScopedEnv shares("BRIMVEL_SHARES", (tree / "shares").string());
    platform::setNetworkConnections(std::make_shared<ShareLogons>());
    const struct {
        const char* kind;
        std::function<void(const fs::path& root)> choose;
        const char* target = "";  // the chosen folder below the root
    } targets[] = {
        {"a folder",
         [](const fs::path& root) {
             set<backup_target_type>(keys::BackupTargetType, TARGET_NETWORK_SHARE, kCurrentUserProfile);
             set<CString>(keys::UncBackupPath, CString::fromUtf8(root.string()), kCurrentUserProfile);
             set<CString>(keys::UncUserName, CString(), kCurrentUserProfile);
         }},
        {"a removable drive",
         [&](const fs::path& root) {
             tree.write("drives", "E\t" + root.string() + "\tremovable\tSTICK\t1\t100000000000\t50000000000\n");
             set<backup_target_type>(keys::BackupTargetType, TARGET_DRIVE, kCurrentUserProfile);
             set<CString>(keys::DriveName, u"E", kCurrentUserProfile);
         }},
        {"a folder of a network share that takes a logon",
         [&](const fs::path& root) {
             tree.write("shares", "\\\\nas\\Share\t" + root.string() + "\n");
             set<backup_target_type>(keys::BackupTargetType, TARGET_NETWORK_SHARE, kCurrentUserProfile);
             set<CString>(keys::UncBackupPath, u"\\\\nas\\Share\\backup", kCurrentUserProfile);
             set<CString>(keys::UncUserName, u"anna", kCurrentUserProfile);
             set<CString>(keys::UncPassword, u"secret", kCurrentUserProfile);
         },
         "backup"},
    };
    int n = 0;
    for (const auto& target : targets) {
        SCOPED_TRACE(target.kind);
        const fs::path root = tree / ("target" + std::to_string(++n));
        fs::create_directories(root);
        target.choose(root);
        backUpTwiceAndRestore(n == 1, "restored" + std::to_string(n));
        EXPECT_EQ(std::vector<std::string>{}, filesOutsideStorage(root, target.target));
        fs::remove_all(tree / "src");
    }
}

// The target is a folder that other local users may write in: open to all
// (sticky, as /tmp is) or shared through a group (setgid). Another user, the
// test user, plants the storage's folders, or links to a folder of his own in
// their place, before the user's first "Back up now"; an administrator may
// have made some of them first. The run refuses the first folder that is a
// link or another user's, naming it, and writes nothing anywhere; a storage
// that another member of the sharing group began takes the backup.
TEST_F(TargetRunEndToEnd, AStorageFolderThatIsALinkOrAnotherUsersIsRefusedBeforeAnythingIsWritten) {
    if (const std::string reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    using namespace settings;
    constexpr mode_t kLink = 0;
    const std::string user = "Brimvel.Storage/users/" + encodeFileName(u"alice").toUtf8();
    struct Step {
        std::string path;  // below the target
        mode_t mode;       // of a folder; kLink for a link to the other user's folder
    };
    const struct {
        const char* plant;
        mode_t targetMode;  // 01777 open to all, 02770 shared through the other user's group
        std::vector<Step> byAdministrator;
        std::vector<Step> byOtherUser;
        std::string refused;  // the folder the run names; empty when it backs up
    } rows[] = {
        {"the storage and users folders, the user's folder a link",
         01777,
         {},
         {{"Brimvel.Storage", 0777}, {"Brimvel.Storage/users", 0777}, {user, kLink}},
         "Brimvel.Storage"},
        {"a link as the storage folder", 01777, {}, {{"Brimvel.Storage", kLink}}, "Brimvel.Storage"},
        {"a link as the users folder",
         01777,
         {{"Brimvel.Storage", 01777}},
         {{"Brimvel.Storage/users", kLink}},
         "Brimvel.Storage/users"},
        {"the user's folder",
         01777,
         {{"Brimvel.Storage", 01777}, {"Brimvel.Storage/users", 01777}},
         {{user, 0777}},
         user},
        {"a link as the index folder beside missing files and icons folders",
         01777,
         {{"Brimvel.Storage", 01777}, {"Brimvel.Storage/users", 01777}, {user, 01777}},
         {{user + "/index", kLink}},
         user + "/index"},
        {"group-shared storage folders where the target is not shared",
         01777,
         {},
         {{"Brimvel.Storage", 02770}, {"Brimvel.Storage/users", 02770}},
         "Brimvel.Storage"},
        {"the user's folder in a storage shared through the group",
         02770,
         {},
         {{"Brimvel.Storage", 02770}, {"Brimvel.Storage/users", 02770}, {user, 02770}},
         user},
        {"the storage and users folders of a storage shared through the group",
         02770,
         {},
         {{"Brimvel.Storage", 02770}, {"Brimvel.Storage/users", 02770}},
         ""},
    };
    // The other user's own folder, where his links lead.
    const fs::path own = tree / "own";
    fs::create_directories(own);
    testsupport::giveToTestUser(own);
    fs::permissions(own, fs::perms::owner_all);
    fs::permissions(tree.root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const auto make = [&](const fs::path& target, const Step& step) {
        const fs::path path = target / step.path;
        if (step.mode == kLink) {
            fs::create_directory_symlink(own, path);
        } else {
            fs::create_directory(path);
            fs::permissions(path, static_cast<fs::perms>(step.mode));
        }
    };
    put("src/a.txt", "private");
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.plant);
        const fs::path target = tree / ("shared" + std::to_string(++n));
        fs::create_directories(target);
        // A group folder belongs to root and the other user's group.
        testsupport::giveToTestUser(target);
        ASSERT_EQ(0, lchown(target.c_str(), 0, static_cast<gid_t>(-1)));
        fs::permissions(target, static_cast<fs::perms>(row.targetMode));
        for (const Step& step : row.byAdministrator) make(target, step);
        const testsupport::ChildResult planted = testsupport::runAsTestUser([&] {
            for (const Step& step : row.byOtherUser) make(target, step);
        });
        ASSERT_EQ(0, planted.exitCode) << planted.err;
        set<backup_target_type>(keys::BackupTargetType, TARGET_NETWORK_SHARE, kCurrentUserProfile);
        set<CString>(keys::UncBackupPath, CString::fromUtf8(target.string()), kCurrentUserProfile);
        set<CString>(keys::UncUserName, CString(), kCurrentUserProfile);
        const auto before = entriesBelow(target);
        StorageInfoOperation::DropCached();

        const std::string result = backupRun(false);
        EXPECT_TRUE(fs::is_empty(own));
        if (row.refused.empty()) {
            EXPECT_EQ("ok", result);
            EXPECT_TRUE(hasFolder(target, user + "/index"));
            continue;
        }
        const CString named = CString::fromUtf8((target / row.refused).string());
        EXPECT_EQ(FormatString(devtest::text(u"ErrStorageFolderForeign"), named).toUtf8(), result);
        EXPECT_EQ(before, entriesBelow(target));
    }
}

// The target is a team folder another local user made and opened to all
// (0777). After the user's first backup he moves "Brimvel.Storage" aside
// while the next run works and puts a storage of his own in its place: at a
// step of a backup's index commit, or as a restore opens the index. The run
// stops naming the storage folder and leaves his folders as he made them;
// the storage moved back restores byte for byte what its index names.
TEST_F(TargetRunEndToEnd, AStorageFolderReplacedDuringARunIsNeitherWrittenNorRead) {
    if (const std::string reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    using namespace settings;
    using Index::CommitStep;
    const std::string user = "Brimvel.Storage/users/" + encodeFileName(u"alice").toUtf8();
    const struct {
        const char* when;
        std::optional<CommitStep> step;  // of the second backup; none: as the restore opens the index
        bool secondStateKept;            // the storage's index names the second backup's files
    } rows[] = {
        {"the chunks are on the disk", CommitStep::ChunksDurable, false},
        {"the new index is written beside the old one", CommitStep::IndexWritten, false},
        {"the new index has taken the index's name", CommitStep::IndexReplaced, true},
        {"a restore opens the index", std::nullopt, true},
    };
    const struct HookReset {
        ~HookReset() { Index::setCommitStepHook({}); }
    } hookReset;
    fs::permissions(tree.root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.when);
        const std::string suffix = std::to_string(++n);
        const fs::path target = tree / ("team" + suffix);
        fs::create_directories(target);
        testsupport::giveToTestUser(target);
        fs::permissions(target, fs::perms::all);
        set<backup_target_type>(keys::BackupTargetType, TARGET_NETWORK_SHARE, kCurrentUserProfile);
        set<CString>(keys::UncBackupPath, CString::fromUtf8(target.string()), kCurrentUserProfile);
        set<CString>(keys::UncUserName, CString(), kCurrentUserProfile);
        StorageInfoOperation::DropCached();
        fs::remove_all(tree / "src");
        put("src/a.txt", "first a");
        put("src/deep/b.bin", std::string(3000, 'b'));
        ASSERT_EQ("ok", backupRun(false));
        const Files first = filesBelow(tree / "src");
        put("src/a.txt", "second a, longer");
        put("src/new.txt", "added");

        std::map<std::string, std::string> planted;
        testsupport::ChildResult swap;
        bool swapped = false;
        const auto replace = [&] {
            if (std::exchange(swapped, true)) return;
            swap = testsupport::runAsTestUser([&] {
                fs::rename(target / "Brimvel.Storage", target / "moved");
                for (const char* folder : {"files", "icons", "index"}) fs::create_directories(target / user / folder);
                for (const auto& entry : fs::recursive_directory_iterator(target / "Brimvel.Storage"))
                    fs::permissions(entry.path(), fs::perms::all);
                fs::permissions(target / "Brimvel.Storage", fs::perms::all);
            });
            planted = entriesBelow(target / "Brimvel.Storage");
        };
        testsupport::ScriptedMessageBoxService boxes;
        std::string result;
        {
            ScopedBoxService shownBoxes(boxes);
            if (row.step) {
                Index::setCommitStepHook([&, step = *row.step](CommitStep passed) {
                    if (passed == step) replace();
                });
                result = backupRun(false);
                Index::setCommitStepHook({});
            } else {
                ASSERT_EQ("ok", backupRun(false));
                const CString opening = devtest::text(u"MsgRestoringIndex");
                sink.onText = [&](const CString& status) {
                    if (status == opening) replace();
                };
                result = restoreRun("refused" + suffix);
                sink.onText = {};
            }
        }
        ASSERT_TRUE(swapped);
        ASSERT_EQ(0, swap.exitCode) << swap.err;
        const CString refusal = FormatString(devtest::text(u"ErrStorageFolderChanged"),
                                             CString::fromUtf8((target / "Brimvel.Storage").string()));
        std::vector<std::string> shown;
        for (const platform::MessageBoxRequest& box : boxes.shown()) shown.push_back(box.text.toUtf8());
        if (row.step) {
            // The backup asks whether to try the write again; the user stops it.
            EXPECT_EQ(std::vector<std::string>{(devtest::text(u"MsgWriteFailed") + u": " + refusal).toUtf8()}, shown);
            EXPECT_EQ("aborted", result);
        } else {
            EXPECT_EQ(std::vector<std::string>{}, shown);
            EXPECT_EQ(refusal.toUtf8(), result);
        }
        EXPECT_EQ(planted, entriesBelow(target / "Brimvel.Storage"));

        const testsupport::ChildResult removed =
            testsupport::runAsTestUser([&] { fs::remove_all(target / "Brimvel.Storage"); });
        ASSERT_EQ(0, removed.exitCode) << removed.err;
        fs::rename(target / "moved", target / "Brimvel.Storage");
        StorageInfoOperation::DropCached();
        ASSERT_EQ("ok", restoreRun("restored" + suffix));
        EXPECT_EQ(row.secondStateKept ? filesBelow(tree / "src") : first, filesBelow(tree / ("restored" + suffix)));
    }
}

TEST_F(TargetRunEndToEnd, ADiscKeepsEverythingInsideItsStorageFolder) {
    using namespace settings;
    const testsupport::ScopedEnv drives("BRIMVEL_DRIVES", (tree / "drives").string());
    const devtest::EmulatedDiscDrive drive(tree / "burner", 1750);
    tree.write("drives", "E\t\tcdrom\t\t\t0\t0\t\t" + drive.address() + "\n");
    set<backup_target_type>(keys::BackupTargetType, TARGET_DRIVE, kCurrentUserProfile);
    set<CString>(keys::DriveName, u"E", kCurrentUserProfile);
    // The burner waits little; the program's maker comes back however the test ends.
    const struct Maker {
        DeviceMaker previous;
        ~Maker() { registerDeviceMaker(DeviceKind::Disc, previous); }
    } maker{registerDeviceMaker(DeviceKind::Disc, {})};
    registerDiscDevice({std::chrono::milliseconds(1), std::chrono::milliseconds(50)});
    OneDiscUser user(drive);
    ScopedBoxService boxes(user);
    testsupport::ScriptedMultidiskBackupDialog dialog;
    testsupport::ScopedMultidiskBackupDialog dialogScope(dialog);
    // A blank disc lies in the drive; the first run asks for it and its
    // label, the second for the disc to write on.
    drive.addBlank(1);
    drive.load(1);
    dialog.plan(true, [&] { drive.load(1); });
    dialog.plan(true);
    dialog.plan(true, [&] { drive.load(1); });

    backUpTwiceAndRestore(false, "restored", [&] { user.continueSet = true; });
    EXPECT_EQ(drive.sessions(1), 2);
    DiscView view;
    ASSERT_TRUE(view.open(drive.address(), [](const std::string&) { return false; })) << view.error();
    std::vector<std::string> top;
    for (const DiscView::Entry& entry : view.list("/")) top.push_back(entry.name);
    EXPECT_EQ(std::vector<std::string>{"Brimvel.Storage"}, top);
}

}  // namespace
