// The Outlook Express accounts item ("xac2") on the simulated mail client:
// how identities' account keys are saved, when a run stores them, and how a
// restore writes them back, driven through the real backup and restore.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "backup/FileInputSource.h"
#include "backup/StorableItemFactory.h"
#include "express/AccountsBackupItem.h"
#include "express/ExpressRecords.h"
#include "express/OEAccountsBackupItem.h"
#include "express/OEChangeMonitor.h"
#include "operations/BackupOperation.h"
#include "operations/BackupReport.h"
#include "operations/OperationTestSupport.h"
#include "operations/RestoreOperation.h"
#include "operations/StorageTestFixture.h"
#include "platform/errors/Faults.h"
#include "platform/registry/Registry.h"
#include "platform/time/FileTime.h"
#include "realtime/RealtimeChangeCollector.h"
#include "shared/BackupErrors.h"
#include "shared/TempFiles.h"
#include "support/AccountsRunFixture.h"
#include "support/ExpressTestTools.h"
#include "support/FaultInjectingDevice.h"
#include "support/ScopedOsProfile.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/expressmail/ExpressMailSim.h"
#include "support/expressmail/MailboxAccess.h"
#include "xml/LangDictionary.h"

namespace {

namespace fs = std::filesystem;
using OutlookX::OEAccountsBackupItem;
using OutlookX::OEFolderPath;
using expresstest::keyText;

// Names an identity's accounts from a UTF-8 identity name. It has the same shape as the selection
// that the runs back up.
OEFolderPath accountsOf(const std::string& userName) {
    OEFolderPath path(true);
    path.Append(CString::fromUtf8(userName));
    return path;
}

// Keeps the code of each error the restore's write raises; the run report
// carries only the text.
class CodeKeepingAccountsItem : public OEAccountsBackupItem {
public:
    // The item keeps codes by reference, so the vector must outlive it.
    CodeKeepingAccountsItem(BackupStorageInfo* storage, std::vector<int>& codes)
        : OEAccountsBackupItem(storage), codes_(codes) {}

    // Records the code and rethrows, so the restore still fails and reports as it would with the
    // plain item.
    void restoreNotification(RestoreOperation* operation, BackupOutputTarget* target) override {
        try {
            OEAccountsBackupItem::restoreNotification(operation, target);
        } catch (const BackupError& error) {
            codes_.push_back(error.code);
            throw;
        }
    }

private:
    std::vector<int>& codes_;
};

class OEAccountsTest : public expresstest::AccountsRunFixture {
protected:
    // Main and Work each get one account, and its name tells them apart. The selection covers both
    // identities' accounts.
    void SetUp() override {
        AccountsRunFixture::SetUp();
        selection = {accountsOf("Main"), accountsOf("Work")};
        alice = sim.addIdentity("Main");
        bob = sim.addIdentity("Work");
        sim.setAccountString(alice, "Accounts\\00000001", "Account Name", "alice's mail");
        sim.setAccountString(bob, "Accounts\\00000001", "Account Name", "bob's mail");
    }

    // Held for the whole test so that the Express accounts type is the one chosen, as the record
    // test shows for major version 5.
    testsupport::ScopedOsProfile xp{{5, 1, 2600, true}};
    testsupport::ExpressMailSim sim;
    std::string alice, bob;
};

// Spells ASCII text as little-endian UTF-16 bytes, with a zero byte after each character, so a
// name can be searched for in raw key text. For example, "ab" becomes a, 0, b, 0.
std::string utf16(const std::string& ascii) {
    std::string wide;
    for (char c : ascii) wide += std::string{c, '\0'};
    return wide;
}

// Reads the whole source from offset 0 into a string, then closes it.
std::string bytesOf(TempFileInputSource& source) {
    std::string bytes(source.getSize(), '\0');
    EXPECT_TRUE(source.read(reinterpret_cast<BYTE*>(bytes.data()), bytes.size(), 0));
    source.close();
    return bytes;
}

// Two exports of the same unchanged key must give identical bytes and the same digest, so an
// unchanged identity looks unchanged between runs. The digest has 32 characters and is already
// upper case.
TEST_F(OEAccountsTest, SavedKeysAreStableAndFollowTheDefaultIdentity) {
    const auto first = OEAccountsBackupItem::ExportIdentityAccounts(u"Work", CString::fromUtf8(bob));
    const auto second = OEAccountsBackupItem::ExportIdentityAccounts(u"Work", CString::fromUtf8(bob));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(bytesOf(*first), bytesOf(*second));
    const CString digest = OEAccountsBackupItem::GetSourceDigest(*first);
    EXPECT_EQ(digest.GetLength(), 32);
    EXPECT_EQ(digest, OEAccountsBackupItem::GetSourceDigest(*second));
    CString upper = digest;
    EXPECT_EQ(digest, upper.MakeUpper());

    // Without keys of their own: the default identity saves the root key,
    // another identity nothing.
    testsupport::expressmail::deleteKey(testsupport::ExpressMailSim::accountsKey(alice));
    testsupport::expressmail::deleteKey(testsupport::ExpressMailSim::accountsKey(bob));
    sim.setAccountString("", "Accounts\\00000001", "Account Name", "shared mail");
    EXPECT_TRUE(OEAccountsBackupItem::ExportIdentityAccounts(u"Main", CString::fromUtf8(alice)));
    EXPECT_FALSE(OEAccountsBackupItem::ExportIdentityAccounts(u"Work", CString::fromUtf8(bob)));
}

TEST_F(OEAccountsTest, ChangedAccountsReplaceTheirChunkOnceStored) {
    // The first run stores one chunk per identity.
    ASSERT_EQ(backupMail(), "ok");
    const std::vector<std::string> first = chunkFiles();
    ASSERT_EQ(first.size(), 2u);

    // Unchanged: nothing new is stored.
    ASSERT_EQ(backupMail(), "ok");
    EXPECT_EQ(chunkFiles(), first);

    // A run whose store fails keeps the old chunks, which still restore.
    const std::string original = keyText(testsupport::ExpressMailSim::accountsKey(bob));
    sim.setAccountString(bob, "Accounts\\00000001", "Account Name", "bob's new mail");
    const std::string changed = keyText(testsupport::ExpressMailSim::accountsKey(bob));
    // The fault decides by the location's kind and treats FilesFolder stores apart from the rest.
    // The run must fail without touching the stored chunk files.
    auto faulty = std::make_shared<testsupport::FaultInjectingDevice>(device);
    faulty->storeFault = [](const CString&, const StorageLocation& at) { return at.kind == FilesFolder ? 0 : -1; };
    EXPECT_NE(backupMail(faulty), "ok");
    EXPECT_EQ(chunkFiles(), first);
    // The saved hive goes after the scan: its copy is skipped while the run
    // stores.
    afterBackup = [] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::path((getTempFolder() + u"brimvel").toUtf8()), error))
            if (entry.path().filename().string().starts_with("OE")) fs::remove(entry.path());
    };
    // The run reports ok, but with the hive gone it stores no new chunk, so the chunk files are
    // still the first run's.
    EXPECT_EQ(backupMail(), "ok");
    afterBackup = nullptr;
    EXPECT_EQ(chunkFiles(), first);
    testsupport::expressmail::deleteKey(testsupport::ExpressMailSim::accountsKey(bob));
    ASSERT_EQ(restoreMail(), "ok");
    EXPECT_EQ(keyText(testsupport::ExpressMailSim::accountsKey(bob)), original);
    // The restore put the original key back, so the change is made again before the next run.
    sim.setAccountString(bob, "Accounts\\00000001", "Account Name", "bob's new mail");

    // Stored: the old chunk of the changed identity goes, one per identity
    // stays.
    ASSERT_EQ(backupMail(), "ok");
    // There are still two files, but not the same ones: the changed identity's chunk was replaced.
    const std::vector<std::string> second = chunkFiles();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(second, first);

    testsupport::expressmail::deleteKey(testsupport::ExpressMailSim::accountsKey(bob));
    ASSERT_EQ(restoreMail(), "ok");
    // The new chunk restores the changed key.
    EXPECT_EQ(keyText(testsupport::ExpressMailSim::accountsKey(bob)), changed);
}

TEST_F(OEAccountsTest, RestoreBringsBackRemovedKeysOnly) {
    const std::string aliceKey = keyText(testsupport::ExpressMailSim::accountsKey(alice));
    const std::string bobKey = keyText(testsupport::ExpressMailSim::accountsKey(bob));
    // An identity unknown at backup time has no stored accounts: skipped.
    selection.insert(accountsOf("Nobody"));
    ASSERT_EQ(backupMail(), "ok");
    testsupport::expressmail::deleteKey(testsupport::ExpressMailSim::accountsKey(bob));
    sim.setAccountString(alice, "Accounts\\00000001", "Account Name", "changed");
    // Work's removed key comes back and Main's changed key returns to its backed-up text, with no
    // question asked.
    ASSERT_EQ(restoreMail(), "ok");
    EXPECT_EQ(keyText(testsupport::ExpressMailSim::accountsKey(alice)), aliceKey);
    EXPECT_EQ(keyText(testsupport::ExpressMailSim::accountsKey(bob)), bobKey);
    EXPECT_EQ(questions, 0u);

    // Equal accounts: nothing is written (a failing write would show).
    platform::faults::ScopedFault failing("RegRestoreKeyW", platform::faults::Rule::always(ERROR_BADDB));
    EXPECT_EQ(restoreMail(), "ok");
}

TEST_F(OEAccountsTest, VanishedIdentityIsRestoredOnlyWhenTheUserAgrees) {
    ASSERT_EQ(backupMail(), "ok");
    // Removes Work's whole identity key, not just its accounts, so the restore finds the identity
    // gone and asks.
    testsupport::expressmail::deleteKey(testsupport::expressmail::identityKey(bob));
    const std::string before = keyText(testsupport::ExpressMailSim::accountsKey(alice));
    selection = {accountsOf("Work")};
    {
        optest::ReportLines report;
        // MSG_RESULT_SECOND declines. The result is one question, Main's accounts left untouched,
        // and one report line for Work.
        EXPECT_EQ(restoreMail({MSG_RESULT_SECOND}), "ok");
        EXPECT_EQ(questions, 1u);
        EXPECT_EQ(keyText(testsupport::ExpressMailSim::accountsKey(alice)), before);
        ASSERT_EQ(report.lines.size(), 1u);
        EXPECT_TRUE(report.lines[0].starts_with("Work: ")) << report.lines[0];
    }
    // Yes: into the default identity's key.
    EXPECT_EQ(restoreMail({MSG_RESULT_FIRST}), "ok");
    // Exactly one question is counted for this restore as well.
    EXPECT_EQ(questions, 1u);
    const std::string restored = keyText(testsupport::ExpressMailSim::accountsKey(alice));
    // Main's key now holds Work's account and no longer Main's own.
    EXPECT_NE(restored.find(utf16("bob's mail")), std::string::npos);
    EXPECT_EQ(restored.find(utf16("alice's mail")), std::string::npos);
}

TEST_F(OEAccountsTest, FailedWriteLeavesTheKeyAsItWas) {
    // The write refused, and a stored file that is no hive (the saved hive's
    // start overwritten before the run stored it).
    for (const bool injected : {true, false}) {
        SCOPED_TRACE(injected ? "write refused" : "no hive");
        // Once the scan is done, and before the run stores it, this overwrites the start of each
        // saved hive file in the temporary folder.
        if (!injected)
            afterBackup = [] {
                std::error_code error;
                for (const auto& entry :
                     fs::directory_iterator(fs::path((getTempFolder() + u"brimvel").toUtf8()), error))
                    if (entry.path().filename().string().starts_with("OE"))
                        std::ofstream(entry.path(), std::ios::binary | std::ios::in | std::ios::out) << "no hive";
            };
        // The name differs from the last pass's, so each pass's backup has a changed key to store.
        sim.setAccountString(bob, "Accounts\\00000001", "Account Name", injected ? "before" : "before again");
        ASSERT_EQ(backupMail(), "ok");
        afterBackup = nullptr;
        sim.setAccountString(bob, "Accounts\\00000001", "Account Name", "changed");
        const std::string changed = keyText(testsupport::ExpressMailSim::accountsKey(bob));
        // Only Work is restored, so the report holds one line.
        selection = {accountsOf("Work")};
        std::optional<platform::faults::ScopedFault> failing;
        // In the refused case, every RegRestoreKeyW call fails with ERROR_BADDB.
        if (injected) failing.emplace("RegRestoreKeyW", platform::faults::Rule::always(ERROR_BADDB));
        std::vector<int> codes;
        // Until it is re-registered below, the factory makes the code-keeping item for the
        // restore. The lambda holds codes by reference, so the maker must be replaced before codes
        // goes out of scope.
        registerStorableItemType(OutlookExpressAccounts2Type, [&codes](BackupStorageInfo* storage, bool) {
            return new CodeKeepingAccountsItem(storage, codes);
        });
        optest::ReportLines report;
        EXPECT_NE(restoreMail(), "ok");
        // Both cases give ERROR_BADDB: a stored file that is no hive fails the write the same way
        // an injected refusal does.
        EXPECT_EQ(codes, std::vector<int>{ERROR_BADDB});
        // The accounts item's own maker back; the stand-in keeps the mail record.
        registerStorableItemType(OutlookExpressAccounts2Type,
                                 [](BackupStorageInfo* storage, bool) { return new OEAccountsBackupItem(storage); });
        ASSERT_EQ(report.lines.size(), 1u);
        // The line carries the translated cannot-restore text, formatted with the identity name.
        EXPECT_NE(report.lines[0].find(
                      FormatString(CLangDictionary::Translate(u"ErrCantRestoreAccountsDataFor"), u"Work").toUtf8()),
                  std::string::npos)
            << report.lines[0];
        // The failed write left the changed key as it was.
        EXPECT_EQ(keyText(testsupport::ExpressMailSim::accountsKey(bob)), changed);
        // Puts back the fixture's selection for the next pass.
        selection = {accountsOf("Main"), accountsOf("Work")};
    }
}

using expresstest::waitUntil;

// The accounts monitor watches Work's accounts while a restore writes them.
// Each report notes the account's name as the reporting thread reads it, so
// a report of the restore's own write shows the restored name.
class OEAccountsConcurrency : public OEAccountsTest {
protected:
    // Marks Work as the last user, installs the monitor with the collector, and has it watch only
    // Work's accounts.
    void SetUp() override {
        OEAccountsTest::SetUp();
        sim.setLastUserId(bob);
        OutlookX::OEChangeMonitor::Install(&monitor);
        monitor.SetCollector(&collector);
        monitor.SetFolders({accountsOf("Work")});
    }
    // The monitor is stopped, shut down and uninstalled before the base fixture tears down the
    // simulated mail client beneath it.
    void TearDown() override {
        monitor.Stop();
        monitor.Shutdown();
        OutlookX::OEChangeMonitor::Install(nullptr);
        OEAccountsTest::TearDown();
    }

    // Returns a copy taken under the lock, since other threads append reports.
    std::vector<std::string> reported() {
        std::lock_guard guard(reportedLock);
        return reportedNames;
    }

    // Reads an identity's first account name straight from the registry. It returns "no key" or
    // "no value" when either is missing.
    static std::string accountName(const std::string& identity) {
        const CString path =
            CString::fromUtf8(testsupport::ExpressMailSim::accountsKey(identity) + "\\Accounts\\00000001");
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "no key";
        char16_t text[64] = {};
        // The size is one character short of the buffer, so the zero-filled last character always
        // ends the text.
        DWORD size = sizeof text - sizeof text[0];
        const LONG result =
            RegQueryValueExW(key, u"Account Name", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        return result == ERROR_SUCCESS ? CString(text).toUtf8() : "no value";
    }

    // Set when the fixture is constructed, on the thread that runs the test.
    const std::thread::id testThread = std::this_thread::get_id();
    std::mutex reportedLock;
    std::vector<std::string> reportedNames;
    // Every reading is later than the last: a change has settled at the next
    // flush. Readings off the test thread are reports.
    std::atomic<uint64_t> now{0};
    // The collector calls this as its clock. Off the test thread, each call also records Work's
    // account name at that moment.
    RealtimeChangeCollector collector{[this] {
        if (std::this_thread::get_id() != testThread) {
            const std::string name = accountName(bob);
            std::lock_guard guard(reportedLock);
            reportedNames.push_back(name);
        }
        return now += RealtimeChangeCollector::kQuietMs;
    }};
    OutlookX::OEChangeMonitor monitor;
};

TEST_F(OEAccountsConcurrency, RestoreIsNotReportedAndTheMonitorWatchesAgain) {
    // In one pass the write goes through; in the other, RegRestoreKeyW refuses it.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "write refused" : "written");
        // The name differs from the last pass's, so the backup stores a change.
        sim.setAccountString(bob, "Accounts\\00000001", "Account Name", refused ? "before again" : "before");
        ASSERT_EQ(backupMail(), "ok");
        sim.setAccountString(bob, "Accounts\\00000001", "Account Name", "changed");
        selection = {accountsOf("Work")};
        // The monitor is started in each pass and stopped at its end.
        monitor.Start();
        ASSERT_TRUE(monitor.IsRunning());

        // Listed after the monitor's own watch, so told of the restore's
        // write after it.
        std::atomic<bool> written{false};
        HKEY watched = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, CString::fromUtf8(testsupport::ExpressMailSim::accountsKey(bob)), 0,
                                KEY_NOTIFY, &watched),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegNotifyChangeKeyValue(watched, TRUE, REG_NOTIFY_CHANGE_LAST_SET, [&written] { written = true; }),
                  ERROR_SUCCESS);
        {
            std::optional<platform::faults::ScopedFault> failing;
            if (refused) failing.emplace("RegRestoreKeyW", platform::faults::Rule::always(ERROR_BADDB));
            // The fault lasts only for the restore.
            EXPECT_EQ(restoreMail() == "ok", !refused);
        }
        // A written restore puts back "before"; a refused one leaves "changed".
        EXPECT_EQ(accountName(bob), refused ? "changed" : "before");
        if (!refused) {
            // Waits for this watch's notice. Since this watch is told after the monitor's, the
            // monitor has had its chance to report the write by then.
            EXPECT_TRUE(waitUntil([&written] { return written.load(); }));
        }
        RegCloseKey(watched);
        // No report at all, neither of the write nor of the refused attempt.
        EXPECT_EQ(reported(), std::vector<std::string>{});

        // A change made after the restore must be reported, which shows that the monitor is
        // watching again.
        sim.setAccountString(bob, "Accounts\\00000001", "Account Name", "marker");
        std::vector<CString> list;
        ASSERT_TRUE(waitUntil([&] { return collector.flush(list); }));
        // The flush names Work's accounts under the ///E/ prefix, and the single report reads
        // "marker".
        EXPECT_EQ(list, std::vector<CString>{CString(u"///E/") + OutlookX::JoinOEFolderPaths({accountsOf("Work")})});
        EXPECT_EQ(reported(), std::vector<std::string>{"marker"});

        monitor.Stop();
        // The lock is held to the end of the pass while the names are cleared.
        std::lock_guard guard(reportedLock);
        reportedNames.clear();
        selection = {accountsOf("Main"), accountsOf("Work")};
    }
}

}  // namespace
