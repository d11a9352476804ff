// The mail item end to end: the mail of two identities and their accounts
// backed up twice by the real backup operation onto a disk storage with
// compression and AES, wiped, and brought back by the real restore; and a
// change the real monitor reports, backed up and restored.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "backup/StorableItemFactory.h"
#include "express/AccountLocations.h"
#include "express/ExpressRecords.h"
#include "express/MessageMap.h"
#include "express/OEBackupItem2.h"
#include "express/OEChangeMonitor.h"
#include "operations/BackupReport.h"
#include "operations/DiskBackupFixture.h"
#include "operations/OperationTestSupport.h"
#include "operations/ReencryptOperation.h"
#include "platform/com/ComObject.h"
#include "platform/registry/Registry.h"
#include "platform/time/FileTime.h"
#include "realtime/RealtimeChangeCollector.h"
#include "shared/OEFolderPath.h"
#include "shared/TempFiles.h"
#include "support/ExpressTestTools.h"
#include "support/ScopedOsProfile.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/expressmail/ExpressMailSim.h"

namespace {

using OutlookX::OEFolderPath;
using testsupport::MailSnapshot;
using testsupport::MessageBuilder;
namespace fs = std::filesystem;
using expresstest::temporaryMailFiles;
using expresstest::keyText;

const platform::OsProfile kWindowsXp{5, 1, 2600, true};
const platform::OsProfile kVista{6, 0, 6000, true};

// Store flags as the client keeps them.
constexpr uint32_t kRead = 0x0001;
constexpr uint32_t kFlagged = 0x0020;

OEFolderPath pathOf(const std::string& user, const std::string& folders, bool accounts = false) {
    OEFolderPath path(accounts);
    path.Append(CString::fromUtf8(user));
    for (size_t from = 0; !folders.empty() && from <= folders.size();) {
        const size_t slash = std::min(folders.find('/', from), folders.size());
        path.Append(CString::fromUtf8(folders.substr(from, slash - from)));
        from = slash + 1;
    }
    return path;
}

std::string messageOf(const std::string& subject, bool withId) {
    MessageBuilder message;
    message.subject(subject).date("Mon, 1 Dec 2025 10:00:00 +0000").body("text of " + subject + "\r\n");
    if (withId) message.messageId("<" + subject + "@example.com>");
    return message.build();
}

// The mail item whose account file goes once the item has looked for
// changes, before the run stores it.
class AccountFileGoneAfterTheScan : public OutlookX::OEBackupItem2 {
public:
    AccountFileGoneAfterTheScan(const CString& path, BackupStorageInfo* storage, fs::path gone)
        : OEBackupItem2(path, storage), gone_(std::move(gone)) {}
    bool update(iterator record) override {
        const bool changed = OEBackupItem2::update(record);
        fs::remove(gone_);
        return changed;
    }

private:
    fs::path gone_;
};

class MailEndToEnd : public optest::DiskBackupFixture {
protected:
    void SetUp() override {
        DiskBackupFixture::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        registerExpressRecords();
        useDisk("disk");
        main = sim.addIdentity("Main");
        work = sim.addIdentity("Work");
    }
    // The simulator's registry and mail client folder, which its child tool
    // uses as well.
    void setUpEnvironment() override {
        for (const auto& [name, value] : testsupport::expressmail::environmentBelow(sim.tree().root()))
            if (name == "XDG_CONFIG_HOME" || name == "XDG_DATA_HOME")
                env.push_back(std::make_unique<testsupport::ScopedEnv>(name.c_str(), value));
    }
    void TearDown() override {
        registerPathItemMaker(u"///E/", {});
        for (DWORD type : expressRecordTypes()) registerStorableItemType(type, {});
        CoUninitialize();
        DiskBackupFixture::TearDown();
    }

    // Nested folders of both identities, messages read, unread and flagged,
    // with and without Message-ID.
    void fillStores() {
        for (const auto& [identity, user] :
             {std::pair{main, std::string("Main")}, std::pair{work, std::string("Work")}}) {
            for (const std::string folder : {"Inbox", "Inbox/Projects", "Inbox/Projects/Old", "Sent"}) {
                sim.addFolder(identity, folder);
                folders.push_back(pathOf(user, folder));
            }
            sim.addMessage(identity, "Inbox", messageOf(user + " unread", true));
            sim.addMessage(identity, "Inbox", messageOf(user + " read", false), kRead);
            sim.addMessage(identity, "Inbox/Projects", messageOf(user + " flagged", true), kRead | kFlagged);
            sim.addMessage(identity, "Inbox/Projects/Old", messageOf(user + " old", false), kRead);
            sim.addMessage(identity, "Sent", messageOf(user + " sent", true), kRead);
        }
    }

    void addAccounts(const platform::OsProfile& profile) {
        if (profile.major > 5) {
            const fs::path folder(OutlookX::GetWindowsMailFolder().toUtf8());
            fs::create_directories(folder / "Local Folders");
            std::ofstream(folder / "account{1}.oeaccount", std::ios::binary) << "<MessageAccount>main</MessageAccount>";
            std::ofstream(folder / "Local Folders" / "news.oeaccount", std::ios::binary) << "<MessageAccount/>";
        } else {
            // The default identity keeps its accounts in the plain key.
            sim.setAccountString("", "Accounts\\00000001", "Account Name", "main's mail");
            sim.setAccountString(work, "Accounts\\00000001", "Account Name", "work's mail");
        }
    }

    std::map<std::string, std::string> accounts(const platform::OsProfile& profile) {
        if (profile.major > 5) return expresstest::filesBelow(OutlookX::GetWindowsMailFolder().toUtf8());
        return {{"main", keyText(testsupport::ExpressMailSim::accountsKey(""))},
                {"work", keyText(testsupport::ExpressMailSim::accountsKey(work))}};
    }

    void wipe(const platform::OsProfile& profile, bool withAccounts) {
        for (const std::string& identity : {main, work})
            for (const std::string folder : {"Inbox", "Sent"}) sim.deleteFolder(identity, folder);
        if (!withAccounts) return;
        if (profile.major > 5) {
            for (const auto& [file, bytes] : accounts(profile)) fs::remove(file);
        } else {
            for (const std::string& identity : {std::string(), work})
                testsupport::expressmail::deleteKey(testsupport::ExpressMailSim::accountsKey(identity) + "\\Accounts");
        }
    }

    CString mailItem(bool withAccounts) const {
        std::vector<OEFolderPath> selected = folders;
        if (withAccounts) {
            selected.push_back(pathOf("Main", "", true));
            selected.push_back(pathOf("Work", "", true));
        }
        return CString(u"///E/") + OutlookX::JoinOEFolderPaths(selected);
    }

    // With `newest`, the map of the newest run below the item's record.
    std::string backupMail(const CString& item, OutlookX::MessageMap* newest = nullptr) {
        BackupOperation operation(disk, u"alice", {item}, true, true, u"AES", password, nullptr);
        operation.waitBeforeRetry = [](DWORD) {};
        operation.report = std::make_shared<BackupReport>();
        const std::string result = optest::outcome(operation);
        if (BackupStorageInfo* view = operation.loadedStorageInfo()) {
            if (newest) *newest = newestRun(*view);
            view->closeIndex();
        }
        StorageInfoOperation::DropCached();
        return result;
    }

    // A new map is linked in front of the older ones.
    static OutlookX::MessageMap newestRun(BackupStorageInfo& view) {
        Index::FileStorageIndex& index = *view.getIndex();
        for (auto child = index.begin(index.find(u"///E/")); !child.isEnd(); ++child) {
            if (child.getSign() != MessageMapType) continue;
            const std::unique_ptr<OutlookX::MessageMap> map(child.createItemAs<OutlookX::MessageMap>(&view));
            if (map) return *map;
        }
        return {};
    }

    // Asks nothing.
    std::string restoreMail(const CString& item) {
        testsupport::ScriptedMessageBoxService boxes;
        optest::ScopedBoxService installed(boxes);
        RestoreOperation operation(disk, u"alice", std::vector<CString>{item}, password, false,
                                   static_cast<LONGLONG>(platform::systemTimeTicks()));
        operation.ignoreReleaseDelayMs = 0;
        const std::string result = optest::outcome(operation);
        EXPECT_EQ(boxes.shown().size(), 0u);
        StorageInfoOperation::DropCached();
        return result;
    }

    void roundTrip(const platform::OsProfile& profile) {
        const testsupport::ScopedOsProfile os(profile);
        fillStores();
        addAccounts(profile);
        ASSERT_EQ(backupMail(mailItem(true)), "ok");
        sim.addMessage(main, "Inbox", messageOf("Main later", true));
        sim.addMessage(work, "Inbox/Projects/Old", messageOf("Work later", false), kRead | kFlagged);
        ASSERT_EQ(backupMail(mailItem(true)), "ok");

        const MailSnapshot before = sim.snapshot();
        const std::map<std::string, std::string> accountsBefore = accounts(profile);
        wipe(profile, true);
        ASSERT_NE(testsupport::diff(before, sim.snapshot()), "");
        ASSERT_NE(accounts(profile), accountsBefore);
        ASSERT_EQ(restoreMail(mailItem(true)), "ok");
        EXPECT_EQ(testsupport::diff(before, sim.snapshot()), "");
        EXPECT_EQ(accounts(profile), accountsBefore);
        ASSERT_EQ(restoreMail(mailItem(true)), "ok");
        EXPECT_EQ(testsupport::diff(before, sim.snapshot()), "");

        // Work's messages go to the default identity's folders of the same
        // names once Work is known by another name.
        sim.setUserName(work, "Job");
        wipe(profile, false);
        MailSnapshot expected = sim.snapshot();
        for (const auto& [user, identity] : before.identities)
            for (const auto& [folder, messages] : identity.folders)
                expected.identities["Main"].folders[folder].insert(messages.begin(), messages.end());
        ASSERT_EQ(restoreMail(mailItem(false)), "ok");
        EXPECT_EQ(testsupport::diff(expected, sim.snapshot()), "");
        EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>());
    }

    // Every chunk stored again under the new password, `batchBytes` of
    // them at a time; later runs use that password.
    std::string changePassword(const CString& newPassword, ULONGLONG batchBytes) {
        ReencryptOperation operation(disk, u"alice", password, u"FastAES", newPassword, true, true);
        operation.batchBytes = batchBytes;
        const std::string result = optest::outcome(operation);
        StorageInfoOperation::DropCached();
        password = newPassword;
        return result;
    }

    std::set<std::string> chunkFiles() const {
        return expresstest::filePathsBelow(disk->getPath({FilesFolder, u"alice"}, {}).toUtf8());
    }

    testsupport::ExpressMailSim sim;
    std::string main, work;
    std::vector<OEFolderPath> folders;
    CString password = u"pw";
};

TEST_F(MailEndToEnd, WindowsMailWithItsAccountFiles) {
    roundTrip(kVista);
}

TEST_F(MailEndToEnd, OutlookExpressWithItsAccountKeys) {
    roundTrip(kWindowsXp);
}

// A password change stores every chunk again: the messages of both runs and
// the account files, each a record below the accounts record, restore byte
// for byte with the new password, whether the index is written once or
// after every chunk.
TEST_F(MailEndToEnd, APasswordChangeKeepsTheMessagesAndTheAccountFiles) {
    const testsupport::ScopedOsProfile os(kVista);
    fillStores();
    addAccounts(kVista);
    ASSERT_EQ(backupMail(mailItem(true)), "ok");
    sim.addMessage(work, "Inbox", messageOf("Work later", true));
    ASSERT_EQ(backupMail(mailItem(true)), "ok");
    const MailSnapshot before = sim.snapshot();
    const std::map<std::string, std::string> accountsBefore = accounts(kVista);

    const struct {
        const char* name;
        ULONGLONG batchBytes;
    } cases[] = {{"one batch", 256ULL << 20}, {"a batch per chunk", 1}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<std::string> stored = chunkFiles();
        ASSERT_EQ(changePassword(u"new " + CString::fromUtf8(std::to_string(++round)), c.batchBytes), "ok");
        std::vector<std::string> kept;
        const std::set<std::string> now = chunkFiles();
        std::set_intersection(stored.begin(), stored.end(), now.begin(), now.end(), std::back_inserter(kept));
        EXPECT_EQ(kept, std::vector<std::string>()) << "every chunk is stored again";

        wipe(kVista, true);
        ASSERT_NE(accounts(kVista), accountsBefore);
        ASSERT_EQ(restoreMail(mailItem(true)), "ok");
        EXPECT_EQ(testsupport::diff(before, sim.snapshot()), "");
        EXPECT_EQ(accounts(kVista), accountsBefore);
    }
}

// The run's messages are in the store's hands before the accounts step
// fails: the failure is reported under the accounts' name with the file, the
// messages restore, and the next run stores the account files there are.
TEST_F(MailEndToEnd, AnAccountFileGoneBeforeItIsStoredIsReportedAndTheMessagesAreStored) {
    const testsupport::ScopedOsProfile os(kVista);
    fillStores();
    addAccounts(kVista);
    const fs::path gone = fs::path(OutlookX::GetWindowsMailFolder().toUtf8()) / "account{1}.oeaccount";
    registerPathItemMaker(u"///E/", [&](const CString& path, BackupStorageInfo* storage) {
        return new AccountFileGoneAfterTheScan(path, storage, gone);
    });
    const MailSnapshot before = sim.snapshot();
    optest::ReportLines report;
    ASSERT_EQ(backupMail(mailItem(true)), "ok");
    ASSERT_EQ(report.lines.size(), 1u) << testing::PrintToString(report.lines);
    EXPECT_EQ(report.lines[0].rfind("Windows Mail accounts: ", 0), 0u) << report.lines[0];
    EXPECT_NE(report.lines[0].find("account{1}.oeaccount"), std::string::npos) << report.lines[0];

    registerExpressRecords();
    wipe(kVista, false);
    ASSERT_EQ(restoreMail(mailItem(false)), "ok");
    EXPECT_EQ(testsupport::diff(before, sim.snapshot()), "");

    ASSERT_EQ(backupMail(mailItem(true)), "ok");
    const std::map<std::string, std::string> accountsBefore = accounts(kVista);
    ASSERT_EQ(accountsBefore.size(), 1u);
    wipe(kVista, true);
    ASSERT_EQ(restoreMail(mailItem(true)), "ok");
    EXPECT_EQ(accounts(kVista), accountsBefore);
    EXPECT_EQ(report.lines.size(), 1u) << testing::PrintToString(report.lines);
}

// Realtime with the real monitor: a message another process commits is
// reported, the flushed item path stores it alone, and the restore that
// brings it back after a wipe is not reported.
class MailRealtimeConcurrency : public MailEndToEnd {
protected:
    void SetUp() override {
        MailEndToEnd::SetUp();
        OutlookX::OEChangeMonitor::Install(&monitor);
        monitor.SetCollector(&collector);
    }
    void TearDown() override {
        monitor.Stop();
        monitor.Shutdown();
        OutlookX::OEChangeMonitor::Install(nullptr);
        MailEndToEnd::TearDown();
    }

    // Waits until both folders are registered again after `registered`.
    bool watchedAgain(unsigned registered) {
        return expresstest::waitUntil(
            [&] { return sim.calls(testsupport::ExpressPoint::RegisterNotification) >= registered + 2; });
    }

    std::atomic<uint64_t> now{0};
    RealtimeChangeCollector collector{[this] { return now += RealtimeChangeCollector::kQuietMs; }};
    OutlookX::OEChangeMonitor monitor;
};

TEST_F(MailRealtimeConcurrency, ACommittedMessageIsStoredAloneAndItsRestoreIsNotReported) {
    const OEFolderPath inbox = pathOf("Main", "Inbox"), zz = pathOf("Main", "Zz");
    sim.addFolder(main, "Zz");
    sim.addFolder(main, "Inbox");
    const testsupport::MessageRef earlier = sim.addMessage(main, "Inbox", messageOf("earlier", true));
    const CString item = CString(u"///E/") + OutlookX::JoinOEFolderPaths({inbox});
    ASSERT_EQ(backupMail(item), "ok");

    monitor.SetFolders({inbox, zz});
    unsigned registered = sim.calls(testsupport::ExpressPoint::RegisterNotification);
    monitor.Start();
    ASSERT_TRUE(watchedAgain(registered));
    const std::string fresh = messageOf("fresh", false);
    const testsupport::MessageRef committed = sim.childAddMessage(main, "Inbox", fresh);
    std::vector<CString> flushed;
    ASSERT_TRUE(expresstest::waitUntil([&] { return collector.flush(flushed); }));
    ASSERT_EQ(flushed, std::vector<CString>{item});

    registered = sim.calls(testsupport::ExpressPoint::RegisterNotification);
    OutlookX::MessageMap newest;
    ASSERT_EQ(backupMail(flushed.front(), &newest), "ok");
    ASSERT_EQ(newest.Folders().size(), 1u);
    EXPECT_EQ(newest.Folders().begin()->first.ToString(), inbox.ToString());
    EXPECT_EQ(newest.Folders().begin()->second,
              OutlookX::MessageKeySet{OEStore::HashMessageData(fresh.data(), fresh.size())});
    EXPECT_TRUE(watchedAgain(registered));

    // Wiped while the monitor is off; the folder stays, so the monitor
    // watches the restore's writes.
    const MailSnapshot before = sim.snapshot();
    monitor.Stop();
    sim.deleteMessage(earlier);
    sim.deleteMessage(committed);
    registered = sim.calls(testsupport::ExpressPoint::RegisterNotification);
    monitor.Start();
    ASSERT_TRUE(watchedAgain(registered));
    registered = sim.calls(testsupport::ExpressPoint::RegisterNotification);
    ASSERT_EQ(restoreMail(item), "ok");
    EXPECT_EQ(testsupport::diff(before, sim.snapshot()), "");
    EXPECT_TRUE(monitor.IsRunning());
    EXPECT_TRUE(watchedAgain(registered));
    // Reported after any report of the restore: a flush with it alone shows
    // that the restore reported nothing.
    sim.childAddMessage(main, "Zz", messageOf("marker", true));
    flushed.clear();
    ASSERT_TRUE(expresstest::waitUntil([&] { return collector.flush(flushed); }));
    EXPECT_EQ(flushed, std::vector<CString>{CString(u"///E/") + OutlookX::JoinOEFolderPaths({zz})});
}

}  // namespace
