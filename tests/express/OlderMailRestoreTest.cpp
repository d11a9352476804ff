// Older storages whose mail item copied whole mail-store files, upgraded by
// the real upgrade (or written below the current item's record) and
// restored by the real restore into the simulated mail store: what reaches
// the store, what is left out, and what a damaged storage does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "backup/FileInputSource.h"
#include "backup/StorableItemFactory.h"
#include "express/ExpressRecords.h"
#include "express/MessagesDBXBackupItem.h"
#include "express/OutlookExpressAccounts.h"
#include "express/OutlookExpressBackupItem.h"
#include "operations/BackupOperation.h"
#include "operations/BackupReport.h"
#include "operations/DeleteOperation.h"
#include "operations/OperationTestSupport.h"
#include "operations/RestoreOperation.h"
#include "operations/StorageTestFixture.h"
#include "operations/UpgradeStorageOperation.h"
#include "platform/ComObject.h"
#include "shared/OEFolderPath.h"
#include "shared/TempFiles.h"
#include "support/ExpressTestTools.h"
#include "support/OlderMailStorage.h"
#include "support/OlderRecordsStorage.h"
#include "support/expressmail/ExpressMailSim.h"

namespace {

using namespace OutlookX;
using dbxfix::DbxWriter;
using namespace oldmail;
namespace fs = std::filesystem;
using expresstest::temporaryMailFiles;

constexpr char kPassword[] = "old secret";

OEFolderPath pathOf(const std::string& identity, const std::string& folder) {
    OEFolderPath path;
    path.Append(CString::fromUtf8(identity));
    path.Append(CString::fromUtf8(folder));
    return path;
}

const StoredMessage kFirst{0x80, mail("first", "one")};
const StoredMessage kSecond{0x08, mail("second", "two")};
const StoredMessage kDraft{0x01, mail("draft", "three")};
const StoredMessage kSent{0x80, mail("sent", "four")};

std::vector<StoredFile> identityM() {
    return {{"M/Inbox", "Inbox.dbx", folderFile({kFirst, kSecond})},
            {"M/Drafts", "Drafts.dbx", folderFile({kDraft})},
            {"M/Sent", "Sent.dbx", folderFile({kSent})},
            {"M/FoldersTreeFile_SYS", "Folders.dbx", folderTree({"Inbox", "Drafts", "Sent"})}};
}

class OlderMailRestore : public optest::StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        registerExpressRecords();
        device = std::make_shared<testsupport::TestFolderDevice>(tree.at("target"));
        services.target = device;
        // The fixture's own registry and folders replaced the simulator's.
        sim.install();
        m = sim.addIdentity("M");
    }
    void TearDown() override {
        registerPathItemMaker(u"///E/", {});
        for (DWORD type : expressRecordTypes()) registerStorableItemType(type, {});
        CoUninitialize();
        StorageTestFixture::TearDown();
    }

    // A legacy storage of alice's whose "///E/" item holds the files,
    // upgraded to the current format.
    void writeUpgradedStorage(const std::vector<StoredFile>& files) {
        writeLegacyMailStorage(fs::path(device->getPath({StorageRoot, {}}, {}).toUtf8()), kPassword, files);
        device = std::make_shared<testsupport::TestFolderDevice>(tree.at("target"));
        services.target = device;
        bool upgraded = false;
        UpgradeStorageOperation upgrade(services.target, u"alice", u"pw", u"AES", u"pw", true, false, &upgraded);
        ASSERT_EQ(optest::outcome(upgrade), "ok");
        ASSERT_TRUE(upgraded);
        StorageInfoOperation::DropCached();
        device = std::make_shared<testsupport::TestFolderDevice>(tree.at("target"));
        services.target = device;
    }

    // "ok" or the restore's error; the error lines of its report in `lines`.
    std::string restoreFolders(const std::vector<OEFolderPath>& folders) {
        return restorePath(CString(u"///E/") + JoinOEFolderPaths(folders));
    }
    std::string restorePath(const CString& path) {
        std::string result;
        {
            RestoreOperation restore(device, u"alice", {path}, CString::fromUtf8(kPassword), false, 0);
            restore.ignoreReleaseDelayMs = 0;
            restore.report = std::make_shared<BackupReport>();
            result = optest::outcome(restore);
        }
        StorageInfoOperation::DropCached();
        return result;
    }

    std::string backupPath(const CString& path) {
        std::string result;
        {
            BackupOperation backup(device, u"alice", {path}, false, true, u"AES", CString::fromUtf8(kPassword),
                                   nullptr);
            backup.waitBeforeRetry = [](DWORD) {};
            result = optest::outcome(backup);
            if (BackupStorageInfo* view = backup.loadedStorageInfo()) view->closeIndex();
        }
        StorageInfoOperation::DropCached();
        return result;
    }

    std::set<std::string> chunkFiles() {
        return expresstest::filePathsBelow(device->getPath({FilesFolder, u"alice"}, {}).toUtf8());
    }

    // Identity M's Inbox and Drafts back with their flags, and its Sent
    // folder left empty.
    testsupport::MailSnapshot inboxAndDraftsBack() {
        sim.addFolder(m, "Sent");
        return expectedWith(sim, m, {{"Inbox", kFirst}, {"Inbox", kSecond}, {"Drafts", kDraft}});
    }

    testsupport::ExpressMailSim sim;
    std::string m;
    std::shared_ptr<testsupport::TestFolderDevice> device;
    optest::ReportLines report;
};

TEST_F(OlderMailRestore, TheWantedFoldersComeBackWithTheirFlagsOnceAndTheFilesGoAgain) {
    writeUpgradedStorage(identityM());
    const testsupport::MailSnapshot expected = inboxAndDraftsBack();
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(restoreFolders({pathOf("M", "Inbox"), pathOf("M", "Drafts")}), "ok") << "run " << run;
        EXPECT_EQ(testsupport::diff(expected, sim.snapshot()), "") << "run " << run;
    }
    EXPECT_EQ(report.lines, std::vector<std::string>{});
    EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>{});
}

// The text of a message runs to the end of its last block, a final zero
// byte included: the reader's own end of text is no part of the file.
TEST_F(OlderMailRestore, AMessageEndingInAZeroByteComesBackByteForByte) {
    const StoredMessage endingInZero{0x80, mail("zero", "five") + std::string(1, '\0')};
    const StoredMessage endingInZeros{0x80, mail("zeros", "six") + std::string(3, '\0')};
    writeUpgradedStorage({{"M/Inbox", "Inbox.dbx", folderFile({endingInZero, endingInZeros})},
                          {"M/FoldersTreeFile_SYS", "Folders.dbx", folderTree({"Inbox"})}});
    const testsupport::MailSnapshot expected =
        expectedWith(sim, m, {{"Inbox", endingInZero}, {"Inbox", endingInZeros}});
    ASSERT_EQ(restoreFolders({pathOf("M", "Inbox")}), "ok");
    EXPECT_EQ(testsupport::diff(expected, sim.snapshot()), "");
}

// The same folder files below the current item's record, with the older
// accounts beside them: the folders come back as from the upgraded storage.
// The older accounts replace every identity and are never among the item's
// paths, so a restore of folders leaves the identities as they are.
TEST_F(OlderMailRestore, RecordsBelowTheCurrentItemRestoreAsTheUpgradedStorage) {
    std::string accounts;
    {
        const std::shared_ptr<TempFileInputSource> exported = Outlook::OutlookExpressAccounts::ExportIdentities();
        ASSERT_TRUE(exported);
        accounts.resize(exported->getSize());
        ASSERT_TRUE(exported->read(reinterpret_cast<BYTE*>(accounts.data()), accounts.size(), 0));
    }
    ASSERT_EQ(writeOlderRecordsStorage(device, kPassword, identityM(), accounts), "ok");
    StorageInfoOperation::DropCached();
    testsupport::expressmail::setString("Identities", "Changed", "after the backup");
    const std::string identities = expresstest::keyText("Identities");
    const testsupport::MailSnapshot expected = inboxAndDraftsBack();

    ASSERT_EQ(restoreFolders({pathOf("M", "Inbox"), pathOf("M", "Drafts")}), "ok");
    EXPECT_EQ(testsupport::diff(expected, sim.snapshot()), "");
    EXPECT_EQ(expresstest::keyText("Identities"), identities);
    EXPECT_EQ(report.lines, std::vector<std::string>{});
    EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>{});
}

TEST_F(OlderMailRestore, WantedFoldersThatAreNotStoredRestoreNothing) {
    writeUpgradedStorage(identityM());
    const testsupport::MailSnapshot before = sim.snapshot();
    ASSERT_EQ(restoreFolders({pathOf("M", "Outbox")}), "ok");
    EXPECT_EQ(testsupport::diff(before, sim.snapshot()), "");
}

TEST_F(OlderMailRestore, AnIdentityWithoutItsFolderTreeIsLoggedAndTheOtherIsStillRestored) {
    const std::string n = sim.addIdentity("N");
    writeUpgradedStorage({{"M/Inbox", "Inbox.dbx", folderFile({kFirst})},
                          {"N/Inbox", "Inbox.dbx", folderFile({kSecond})},
                          {"N/FoldersTreeFile_SYS", "Folders.dbx", folderTree({"Inbox"})}});
    const testsupport::MailSnapshot expected = expectedWith(sim, n, {{"Inbox", kSecond}});
    ASSERT_EQ(restoreFolders({pathOf("M", "Inbox"), pathOf("N", "Inbox")}), "ok");
    EXPECT_EQ(testsupport::diff(expected, sim.snapshot()), "");
    ASSERT_EQ(report.lines.size(), 1u);
    EXPECT_NE(report.lines[0].find("Folders.dbx"), std::string::npos) << report.lines[0];
    EXPECT_NE(report.lines[0].find(" M "), std::string::npos) << report.lines[0];
}

TEST_F(OlderMailRestore, ADamagedFolderFileIsReportedAndTheStoreKeepsWhatItHeld) {
    struct Case {
        const char* name;
        Damage damage;
    };
    const std::vector<Case> cases = {
        {"truncated", [](DbxWriter& file, uint32_t root) { file.truncate(root + 0x10); }},
        {"cyclic", [](DbxWriter& file, uint32_t root) { file.redirectChild(root, root); }},
        {"oversized count", [](DbxWriter& file, uint32_t root) { file.setMessageIndex(root, 0xFFFFFFFF); }},
    };
    sim.addFolder(m, "Inbox");
    sim.addMessage(m, "Inbox", kSent.text);
    const testsupport::MailSnapshot before = sim.snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StoredFile> files = identityM();
        files[0].content = folderFile({kFirst, kSecond}, c.damage);
        writeUpgradedStorage(files);
        const std::string result = restoreFolders({pathOf("M", "Inbox")});
        EXPECT_NE(result.find("Inbox.dbx"), std::string::npos) << result;
        EXPECT_NE(result.find("damaged"), std::string::npos) << result;
        EXPECT_EQ(testsupport::diff(before, sim.snapshot()), "");
        for (const auto& entry : fs::directory_iterator(fs::path(tree.at("target").toUtf8())))
            fs::remove_all(entry.path());
    }
}

// A message already in its folder is keyed as the store keys it, so the
// restore leaves it out; only the new one is written.
TEST_F(OlderMailRestore, MessagesTheStoreHoldsAreNotWrittenAgain) {
    const std::vector<std::pair<const char*, std::string>> held = {
        {"plain header", "Message-ID: <a@x>\r\nDate: Tue, 2 Jun 2009\r\n\r\nbody a\r\n"},
        {"no blank after the colon", "Message-Id:<b@x>\r\nDate: Tue, 2 Jun 2009\r\n\r\nbody b\r\n"},
        {"date only in the body", "Message-ID: <c@x>\r\nSubject: c\r\n\r\nDate of meeting: Monday\r\n"},
        {"empty Message-ID", "Message-ID:\r\nSubject: d\r\n\r\nbody d\r\n"},
    };
    std::vector<StoredMessage> stored = {kFirst};
    sim.addFolder(m, "Inbox");
    for (const auto& [name, text] : held) {
        sim.addMessage(m, "Inbox", text);
        stored.push_back({0x80, text});
    }
    const testsupport::MessageRef first =
        sim.addMessage(m, "Inbox", kFirst.text, ToStoreMessageFlags(kFirst.recordFlags));
    const testsupport::MailSnapshot expected = sim.snapshot();
    sim.deleteMessage(first);
    writeUpgradedStorage({{"M/Inbox", "Inbox.dbx", folderFile(stored)},
                          {"M/FoldersTreeFile_SYS", "Folders.dbx", folderTree({"Inbox"})}});
    ASSERT_EQ(restoreFolders({pathOf("M", "Inbox")}), "ok");
    EXPECT_EQ(testsupport::diff(expected, sim.snapshot()), "");
}

// The upgraded item backs up in the current way from then on; a restore
// brings back the older folder files' messages and the new runs' together.
TEST_F(OlderMailRestore, ABackupAfterTheUpgradeRestoresWithTheOlderMessages) {
    writeUpgradedStorage(identityM());
    const StoredMessage later{0x80, mail("later", "five")};
    const testsupport::MailSnapshot expected =
        expectedWith(sim, m, {{"Inbox", kFirst}, {"Inbox", kSecond}, {"Drafts", kDraft}, {"Inbox", later}});
    sim.addFolder(m, "Inbox");
    const testsupport::MessageRef added =
        sim.addMessage(m, "Inbox", later.text, ToStoreMessageFlags(later.recordFlags));
    ASSERT_EQ(backupPath(CString(u"///E/") + JoinOEFolderPaths({pathOf("M", "Inbox")})), "ok");
    sim.deleteMessage(added);
    ASSERT_EQ(restoreFolders({pathOf("M", "Inbox"), pathOf("M", "Drafts")}), "ok");
    EXPECT_EQ(testsupport::diff(expected, sim.snapshot()), "");
}

// The older item itself, reached through its record for the test: a stored
// folder file that the selection no longer names is neither stored again nor
// restored, and its record keeps the copy it had; the selected ones are
// stored and restored.
TEST_F(OlderMailRestore, AFolderFileLeftOutOfTheSelectionTakesNoPartInBackupOrRestore) {
    writeUpgradedStorage(identityM());
    registerStorableItemType(OutlookExpressItemType, [](BackupStorageInfo* storage, bool) {
        return new Outlook::OutlookExpressBackupItem(storage);
    });
    const StoredMessage later{0x80, mail("later", "five")};
    const fs::path root(sim.storeRoot(m));
    const auto write = [&](const char* name, const DbxWriter& file) {
        std::ofstream(root / name, std::ios::binary) << std::string(file.bytes().begin(), file.bytes().end());
    };
    const DbxWriter inbox = folderFile({kFirst, kSecond, later});
    write("Inbox.dbx", inbox);
    write("Drafts.dbx", folderFile({kDraft}));
    write("Sent.dbx", folderFile({kSent, later}));
    write("Folders.dbx", folderTree({"Inbox", "Drafts", "Sent"}));
    const CString selection = u"///E/M/Inbox>C:\\Store\\Inbox.dbx|M/Drafts>C:\\Store\\Drafts.dbx";
    ASSERT_EQ(backupPath(selection), "ok");

    fs::remove(root / "Inbox.dbx");
    fs::remove(root / "Sent.dbx");
    ASSERT_EQ(restorePath(selection), "ok");
    std::ifstream restored(root / "Inbox.dbx", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(restored), {}),
              std::string(inbox.bytes().begin(), inbox.bytes().end()));
    EXPECT_FALSE(fs::exists(root / "Sent.dbx"));

    // The current item reads what the run left: the new Inbox and the Sent
    // folder file stored before.
    registerExpressRecords();
    const testsupport::MailSnapshot expected =
        expectedWith(sim, m, {{"Inbox", kFirst}, {"Inbox", kSecond}, {"Inbox", later}, {"Sent", kSent}});
    ASSERT_EQ(restoreFolders({pathOf("M", "Inbox"), pathOf("M", "Sent")}), "ok");
    EXPECT_EQ(testsupport::diff(expected, sim.snapshot()), "");
}

TEST_F(OlderMailRestore, DeletingTheUpgradedItemRemovesEveryChunkFile) {
    writeUpgradedStorage(identityM());
    ASSERT_FALSE(chunkFiles().empty());
    {
        DeleteOperation remove(device, u"alice", {CString(u"///E/")});
        ASSERT_EQ(optest::outcome(remove), "ok");
    }
    StorageInfoOperation::DropCached();
    EXPECT_EQ(chunkFiles(), std::set<std::string>{});
}

}  // namespace
