// Older storages whose mail item copied whole mail-store files, upgraded by
// the real upgrade (or written below the current item's record) and
// restored by the real restore into the simulated mail store: what reaches
// the store, what is left out, and what a damaged storage does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
#include "express/OEChangeMonitor.h"
#include "express/OutlookExpressAccounts.h"
#include "express/OutlookExpressBackupItem.h"
#include "express/OutlookExpressMailFolder.h"
#include "operations/BackupOperation.h"
#include "operations/BackupReport.h"
#include "operations/DeleteOperation.h"
#include "operations/OperationTestSupport.h"
#include "operations/ReencryptOperation.h"
#include "operations/RestoreOperation.h"
#include "operations/StorageTestFixture.h"
#include "operations/UpgradeStorageOperation.h"
#include "platform/com/ComObject.h"
#include "platform/time/Clock.h"
#include "realtime/RealtimeChangeCollector.h"
#include "shared/OEFolderPath.h"
#include "shared/TempFiles.h"
#include "support/ExpressTestTools.h"
#include "support/OlderMailStorage.h"
#include "support/OlderRecordsStorage.h"
#include "support/expressmail/ExpressMailSim.h"
#include "xml/LangDictionary.h"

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

std::string translated(const char16_t* key) {
    return CLangDictionary::Translate(key).toUtf8();
}

// The clock the store's fault delays are taken on: a sleep of kAbortAfterMs
// aborts the run, as the user would at that moment; the rest is real time.
class AbortingClock : public platform::Clock {
public:
    static constexpr DWORD kAbortAfterMs = 7;

    explicit AbortingClock(AbstractOperation& run) : real_(platform::clock()), run_(run) {
        platform::setClock(this);
    }
    ~AbortingClock() override { platform::setClock(nullptr); }
    AbortingClock(const AbortingClock&) = delete;
    AbortingClock& operator=(const AbortingClock&) = delete;

    FILETIME now() override { return real_.now(); }
    uint64_t ticks() override { return real_.ticks(); }
    void sleep(DWORD ms) override {
        if (ms == kAbortAfterMs)
            run_.abort();
        else
            real_.sleep(ms);
    }
    DWORD wait(HANDLE event, DWORD ms) override { return real_.wait(event, ms); }
    uint64_t schedule(uint64_t at, Work work) override { return real_.schedule(at, std::move(work)); }
    bool cancel(uint64_t id) override { return real_.cancel(id); }

private:
    platform::Clock& real_;
    AbstractOperation& run_;
};

// What the report says of a mail file that cannot be read.
std::string damaged(const char* file, const char* identity) {
    return FormatString(CLangDictionary::Translate(u"ErrFailedParseDBXFile"), CString::fromUtf8(file),
                        CString::fromUtf8(identity))
        .toUtf8();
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
            RestoreOperation restore(device, u"alice", {path}, password, false, 0);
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
            BackupOperation backup(device, u"alice", {path}, false, true, u"AES", password, nullptr);
            backup.waitBeforeRetry = [](DWORD) {};
            result = optest::outcome(backup);
            if (BackupStorageInfo* view = backup.loadedStorageInfo()) view->closeIndex();
        }
        StorageInfoOperation::DropCached();
        return result;
    }

    // Every chunk stored again under another password, which later runs
    // use.
    std::string changePassword(const CString& newPassword, ULONGLONG batchBytes) {
        std::string result;
        {
            ReencryptOperation operation(device, u"alice", password, u"FastAES", newPassword, true, true);
            operation.batchBytes = batchBytes;
            result = optest::outcome(operation);
        }
        StorageInfoOperation::DropCached();
        password = newPassword;
        return result;
    }

    std::set<std::string> chunkFiles() {
        return expresstest::filePathsBelow(device->getPath({FilesFolder, u"alice"}, {}).toUtf8());
    }

    // Deletes the chunk file that holds the stored file of the sub-item.
    void deleteChunkOf(const std::string& subitem) {
        Index::FileStorageIndex index(StorageInfoOperation::getIndexFilePath(device, u"alice"), 0);
        CString chunkFile;
        for (auto child = index.begin(index.find(u"///E/")); !child.isEnd(); ++child) {
            if (child.getSign() != OutlookExpressFolderType) continue;
            const std::unique_ptr<Outlook::OutlookExpressMailFolder> file(
                child.createItemAs<Outlook::OutlookExpressMailFolder>(nullptr));
            if (file && file->chunk && file->GetSubitemName().toUtf8() == subitem)
                chunkFile = file->chunk->location.fileName;
        }
        ASSERT_FALSE(chunkFile.IsEmpty()) << subitem;
        for (const std::string& path : chunkFiles())
            if (fs::path(path).filename() == chunkFile.toUtf8()) {
                ASSERT_TRUE(fs::remove(path));
            }
        ASSERT_EQ(chunkFiles().size(), 6u);
    }

    // Identity M's Inbox and Drafts back with their flags, and its Sent
    // folder left empty.
    testsupport::MailSnapshot inboxAndDraftsBack() {
        sim.addFolder(m, "Sent");
        return expectedWith(sim, m, {{"Inbox", kFirst}, {"Inbox", kSecond}, {"Drafts", kDraft}});
    }

    // A message in an identity's folder.
    struct Placed {
        std::string identity;
        std::string folder;
        StoredMessage message;
    };
    // The store once the messages are in, with their flags as the store
    // keeps them; the folders stay, emptied.
    testsupport::MailSnapshot expectedWithAll(const std::vector<Placed>& messages) {
        std::vector<testsupport::MessageRef> added;
        for (const Placed& placed : messages) sim.addFolder(placed.identity, placed.folder);
        for (const Placed& placed : messages)
            added.push_back(sim.addMessage(placed.identity, placed.folder, placed.message.text,
                                           ToStoreMessageFlags(placed.message.recordFlags)));
        const testsupport::MailSnapshot expected = sim.snapshot();
        for (const testsupport::MessageRef& message : added) sim.deleteMessage(message);
        return expected;
    }

    testsupport::ExpressMailSim sim;
    std::string m;
    std::shared_ptr<testsupport::TestFolderDevice> device;
    optest::ReportLines report;
    CString password = CString::fromUtf8(kPassword);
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
        report.lines.clear();
        EXPECT_EQ(restoreFolders({pathOf("M", "Inbox")}), "ok");
        EXPECT_EQ(report.lines, std::vector<std::string>{"M\\Inbox: " + damaged("Inbox.dbx", "M")});
        EXPECT_EQ(testsupport::diff(before, sim.snapshot()), "");
        for (const auto& entry : fs::directory_iterator(fs::path(tree.at("target").toUtf8())))
            fs::remove_all(entry.path());
    }
}

// One damaged file leaves out only the folders it holds or lists, each named;
// every other folder and identity is imported.
TEST_F(OlderMailRestore, ADamagedFileAmongSoundOnesLeavesOutOnlyItsFolders) {
    const std::string n = sim.addIdentity("N");
    const Damage truncated = [](DbxWriter& file, uint32_t root) { file.truncate(root + 0x10); };
    const StoredMessage kOther{0x80, mail("other", "six")};
    struct Case {
        const char* name;
        // The index of M's file to damage.
        size_t file;
        std::vector<std::string> lines;
        std::vector<Placed> imported;
    };
    const std::vector<Case> cases = {
        {"folder file",
         0,
         {"M\\Inbox: " + damaged("Inbox.dbx", "M")},
         {{m, "Drafts", kDraft}, {m, "Sent", kSent}, {n, "Inbox", kOther}}},
        {"folder tree",
         3,
         {"M\\Drafts: " + damaged("folders.dbx", "M"), "M\\Inbox: " + damaged("folders.dbx", "M"),
          "M\\Sent: " + damaged("folders.dbx", "M")},
         {{n, "Inbox", kOther}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StoredFile> files = identityM();
        files[c.file].content =
            c.file == 3 ? folderTree({"Inbox", "Drafts", "Sent"}, truncated) : folderFile({kFirst}, truncated);
        files.push_back({"N/Inbox", "Inbox.dbx", folderFile({kOther})});
        files.push_back({"N/FoldersTreeFile_SYS", "Folders.dbx", folderTree({"Inbox"})});
        writeUpgradedStorage(files);
        const testsupport::MailSnapshot expected = expectedWithAll(c.imported);
        report.lines.clear();
        EXPECT_EQ(
            restoreFolders({pathOf("M", "Inbox"), pathOf("M", "Drafts"), pathOf("M", "Sent"), pathOf("N", "Inbox")}),
            "ok");
        EXPECT_EQ(testsupport::diff(expected, sim.snapshot()), "");
        std::vector<std::string> lines = report.lines;
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>{});
        for (const auto& entry : fs::directory_iterator(fs::path(tree.at("target").toUtf8())))
            fs::remove_all(entry.path());
        for (const Placed& placed : c.imported) sim.deleteFolder(placed.identity, placed.folder);
    }
}

// Every file reports back, also one whose stored data cannot be read: such a
// file is named and costs only its folder, or its identity's folders when it
// is the folder tree; every other folder is imported.
TEST_F(OlderMailRestore, AFileWhoseStoredDataIsGoneCostsOnlyItsFolders) {
    const std::string n = sim.addIdentity("N");
    const StoredMessage kOtherInbox{0x80, mail("n-inbox", "six")}, kOtherDraft{0x01, mail("n-draft", "seven")};
    std::vector<StoredFile> files = identityM();
    files.push_back({"N/Inbox", "Inbox.dbx", folderFile({kOtherInbox})});
    files.push_back({"N/Drafts", "Drafts.dbx", folderFile({kOtherDraft})});
    files.push_back({"N/FoldersTreeFile_SYS", "Folders.dbx", folderTree({"Inbox", "Drafts"})});
    const std::vector<Placed> all = {{m, "Inbox", kFirst}, {m, "Inbox", kSecond}, {m, "Drafts", kDraft},
                                     {m, "Sent", kSent},   {n, "Inbox", kOtherInbox}, {n, "Drafts", kOtherDraft}};
    struct Case {
        std::string gone;
        // Named by the restore.
        std::string named;
        // The folders left out for it, each named by the import.
        std::vector<std::string> leftOut;
    };
    const std::vector<Case> cases = {
        {"M/Drafts", "M\\Drafts", {}},
        {"N/Inbox", "N\\Inbox", {}},
        {"M/FoldersTreeFile_SYS", "M\\Folders.dbx", {"M\\Drafts", "M\\Inbox", "M\\Sent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gone);
        writeUpgradedStorage(files);
        deleteChunkOf(c.gone);
        std::vector<Placed> imported;
        for (const Placed& placed : all) {
            const std::string name = (placed.identity == m ? "M\\" : "N\\") + placed.folder;
            if (c.named != name && std::find(c.leftOut.begin(), c.leftOut.end(), name) == c.leftOut.end())
                imported.push_back(placed);
        }
        const testsupport::MailSnapshot expected = expectedWithAll(imported);
        report.lines.clear();
        const std::string result = restoreFolders({pathOf("M", "Inbox"), pathOf("M", "Drafts"), pathOf("M", "Sent"),
                                                   pathOf("N", "Inbox"), pathOf("N", "Drafts")});
        EXPECT_EQ(result, translated(u"MsgRestoreFailed") + c.named);
        EXPECT_EQ(testsupport::diff(expected, sim.snapshot()), "");
        std::vector<std::string> lines = report.lines;
        std::sort(lines.begin(), lines.end());
        std::vector<std::string> named = {c.named + ": " + translated(u"ErrStoredDataDamaged")};
        for (const std::string& folder : c.leftOut) named.push_back(folder + ": " + damaged("Folders.dbx", "M"));
        std::sort(named.begin(), named.end());
        EXPECT_EQ(lines, named);
        EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>{});
        for (const auto& entry : fs::directory_iterator(fs::path(tree.at("target").toUtf8())))
            fs::remove_all(entry.path());
        std::set<std::pair<std::string, std::string>> folders;
        for (const Placed& placed : imported) folders.insert({placed.identity, placed.folder});
        for (const auto& [identity, folder] : folders) sim.deleteFolder(identity, folder);
    }
}

// The user aborts the restore while the import writes the first message of
// a folder: the import stops before the next one, the run ends aborted and
// the restored files go.
TEST_F(OlderMailRestore, AnAbortStopsTheImportBeforeTheNextMessage) {
    writeUpgradedStorage(identityM());
    const testsupport::MailSnapshot expected = expectedWith(sim, m, {{"Inbox", kFirst}});
    std::string result;
    {
        RestoreOperation restore(device, u"alice", {CString(u"///E/") + JoinOEFolderPaths({pathOf("M", "Inbox")})},
                                 password, false, 0);
        restore.ignoreReleaseDelayMs = 0;
        const AbortingClock clock(restore);
        const testsupport::ScopedExpressFault committing(
            testsupport::ExpressPoint::CommitStream,
            platform::faults::Rule::once(S_OK).after(AbortingClock::kAbortAfterMs));
        result = optest::outcome(restore);
    }
    StorageInfoOperation::DropCached();
    EXPECT_EQ(result, "aborted");
    EXPECT_EQ(testsupport::diff(expected, sim.snapshot()), "");
    EXPECT_EQ(temporaryMailFiles(), std::vector<std::string>{});
}

// Each identity gets back the folders chosen for it, not those of the same
// name chosen for another.
TEST_F(OlderMailRestore, EachIdentityGetsBackOnlyTheFoldersChosenForIt) {
    const std::string n = sim.addIdentity("N");
    const StoredMessage kOtherInbox{0x80, mail("n-inbox", "six")}, kOtherDraft{0x01, mail("n-draft", "seven")};
    std::vector<StoredFile> files = identityM();
    files.push_back({"N/Inbox", "Inbox.dbx", folderFile({kOtherInbox})});
    files.push_back({"N/Drafts", "Drafts.dbx", folderFile({kOtherDraft})});
    files.push_back({"N/FoldersTreeFile_SYS", "Folders.dbx", folderTree({"Inbox", "Drafts"})});
    writeUpgradedStorage(files);
    const testsupport::MailSnapshot expected =
        expectedWithAll({{m, "Inbox", kFirst}, {m, "Inbox", kSecond}, {n, "Drafts", kOtherDraft}});
    ASSERT_EQ(restoreFolders({pathOf("M", "Inbox"), pathOf("N", "Drafts")}), "ok");
    EXPECT_EQ(testsupport::diff(expected, sim.snapshot()), "");
    EXPECT_EQ(report.lines, std::vector<std::string>{});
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

// A password change stores the older folder files again with everything
// else, whether the older record still stands at the top or a later run put
// it below the current item's record; the index is written once or after
// every chunk.
TEST_F(OlderMailRestore, APasswordChangeKeepsTheOlderFolderFiles) {
    const StoredMessage later{0x80, mail("later", "five")};
    const struct {
        const char* name;
        bool backedUpAgain;
        ULONGLONG batchBytes;
    } cases[] = {
        {"upgraded", false, 256ULL << 20},
        {"upgraded, a batch per chunk", false, 1},
        {"backed up again", true, 256ULL << 20},
        {"backed up again, a batch per chunk", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        password = CString::fromUtf8(kPassword);
        std::error_code none;
        for (const auto& entry : fs::directory_iterator(fs::path(tree.at("target").toUtf8()), none))
            fs::remove_all(entry.path());
        writeUpgradedStorage(identityM());
        std::vector<std::pair<std::string, StoredMessage>> messages = {
            {"Inbox", kFirst}, {"Inbox", kSecond}, {"Drafts", kDraft}};
        if (c.backedUpAgain) messages.push_back({"Inbox", later});
        const testsupport::MailSnapshot expected = expectedWith(sim, m, messages);
        if (c.backedUpAgain) {
            const testsupport::MessageRef added =
                sim.addMessage(m, "Inbox", later.text, ToStoreMessageFlags(later.recordFlags));
            ASSERT_EQ(backupPath(CString(u"///E/") + JoinOEFolderPaths({pathOf("M", "Inbox")})), "ok");
            sim.deleteMessage(added);
        }
        const std::set<std::string> stored = chunkFiles();

        ASSERT_EQ(changePassword(u"new secret", c.batchBytes), "ok");
        std::vector<std::string> kept;
        const std::set<std::string> now = chunkFiles();
        std::set_intersection(stored.begin(), stored.end(), now.begin(), now.end(), std::back_inserter(kept));
        EXPECT_EQ(kept, std::vector<std::string>()) << "every chunk is stored again";
        ASSERT_EQ(restoreFolders({pathOf("M", "Inbox"), pathOf("M", "Drafts")}), "ok");
        EXPECT_EQ(testsupport::diff(expected, sim.snapshot()), "");
        EXPECT_EQ(report.lines, std::vector<std::string>{});
        for (const std::string folder : {"Inbox", "Drafts"}) sim.deleteFolder(m, folder);
    }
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

// The real monitor watches two folders of the current identity while older
// folder files are imported into one of them. A change made afterwards is
// reported after any report of the import's writes, so a flush that shows
// that change alone shows that the import reported nothing.
class OlderMailRestoreConcurrency : public OlderMailRestore {
protected:
    void SetUp() override {
        OlderMailRestore::SetUp();
        sim.addFolder(m, "Inbox");
        sim.addFolder(m, "Zz");
        OEChangeMonitor::Install(&monitor);
        monitor.SetCollector(&collector);
        monitor.SetFolders({pathOf("M", "Inbox"), pathOf("M", "Zz")});
    }
    void TearDown() override {
        monitor.Stop();
        monitor.Shutdown();
        OEChangeMonitor::Install(nullptr);
        OlderMailRestore::TearDown();
    }

    // Waits until both folders are registered again after `registered`.
    bool watchedAgain(unsigned registered) {
        return expresstest::waitUntil(
            [&] { return sim.calls(testsupport::ExpressPoint::RegisterNotification) >= registered + 2; });
    }

    std::atomic<uint64_t> now{0};
    RealtimeChangeCollector collector{[this] { return now += RealtimeChangeCollector::kQuietMs; }};
    OEChangeMonitor monitor;
};

TEST_F(OlderMailRestoreConcurrency, TheImportIsNotReportedAndTheMonitorWatchesAgain) {
    writeUpgradedStorage(identityM());
    const unsigned first = sim.calls(testsupport::ExpressPoint::RegisterNotification);
    monitor.Start();
    ASSERT_TRUE(watchedAgain(first));
    const unsigned registered = sim.calls(testsupport::ExpressPoint::RegisterNotification);
    ASSERT_EQ(restoreFolders({pathOf("M", "Inbox")}), "ok");
    EXPECT_TRUE(monitor.IsRunning());
    EXPECT_TRUE(watchedAgain(registered));

    sim.addMessage(m, "Zz", mail("later", "five"));
    std::vector<CString> changes;
    ASSERT_TRUE(expresstest::waitUntil([&] { return collector.flush(changes); }));
    EXPECT_EQ(changes, std::vector<CString>{CString(u"///E/") + JoinOEFolderPaths({pathOf("M", "Zz")})});
}

}  // namespace
