// The older Outlook Express item's mail folder files ("xfld"): when a file
// counts as changed, where it lies, and its way through a real backup and
// restore, driven by a stand-in for the older item.
#include <gtest/gtest.h>

#include "OlderItemFixture.h"
#include "express/FoldersDBXBackupItem.h"
#include "express/MessagesDBXBackupItem.h"
#include "support/FaultInjectingDevice.h"

namespace {

using namespace olderexpress;
using OlderMailFolder = OlderItemFixture;

// The modification time, in seconds since the epoch, that the rows compare against.
constexpr time_t kStoredSeconds = 1'600'000'000;

// A time that differs in either direction counts as a change, and so does a different size at the
// same time; kUnknownSize leaves only the time to compare.
TEST_F(OlderMailFolder, UpdateTellsWhetherTheFileChanged) {
    writeFile("Inbox.dbx", "0123456789", kStoredSeconds);
    struct Row {
        const char* name;
        int64_t storedSize;
        time_t storedSeconds;
        bool changed;
    };
    const Row rows[] = {
        {"equal time", 10, kStoredSeconds, false},
        {"newer time", 10, kStoredSeconds - 5, true},
        {"equal time, other size", 11, kStoredSeconds, true},
        {"unknown size, same time", OutlookExpressMailFolder::kUnknownSize, kStoredSeconds, false},
        {"unknown size, other time", OutlookExpressMailFolder::kUnknownSize, kStoredSeconds + 5, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OutlookExpressMailFolder item(nullptr);
        item.setInfo(u"Inbox.dbx", u"Main/Inbox", platform::fileTimeFromTimeT(row.storedSeconds), row.storedSize);
        item.setChunk(new FileChunk);
        item.setSelected(true);
        EXPECT_EQ(item.update({}), row.changed);
        // Whatever the result, update takes the size and time of the file on disk, which holds 10
        // bytes.
        EXPECT_EQ(item.size, 10);
        EXPECT_EQ(platform::fileTimeToTicks(item.lastWriteTime),
                  platform::fileTimeToTicks(platform::fileTimeFromTimeT(kStoredSeconds)));
    }
    // An unselected item reports no change even though its stored time, zero, differs from the
    // file's.
    OutlookExpressMailFolder unselected(nullptr);
    unselected.setInfo(u"Inbox.dbx", u"Main/Inbox", {}, 10);
    EXPECT_FALSE(unselected.update({}));
}

// Two identities are called "Main"; the path resolves through the later one, and "main", which
// differs only in case, is not taken.
TEST_F(OlderMailFolder, FullPathUsesTheLastIdentityOfTheUserName) {
    const std::string second = sim.addIdentity("Main");
    sim.addIdentity("main");
    OutlookExpressMailFolder item(u"Main/Inbox", u"Inbox.dbx", nullptr);
    EXPECT_EQ(fs::path(item.MakeFullPath().toUtf8()), fs::path(sim.storeRoot(second)) / "Inbox.dbx");
    // A name whose identity part matches no identity gives an empty path.
    OutlookExpressMailFolder nobody(u"Nobody/Inbox", u"Inbox.dbx", nullptr);
    EXPECT_EQ(nobody.MakeFullPath(), CString());
}

// The part of the sub-item name before the first '/' is the identity and the rest is the folder; a
// name without '/' has an empty identity.
TEST_F(OlderMailFolder, FileItemsTakeTheNameParts) {
    OutlookExpressMailFolder plain(u"Inbox", u"Inbox.dbx", nullptr);
    const auto messages = plain.MakeMessagesDbxItem();
    EXPECT_EQ(messages->identityName(), CString());
    EXPECT_EQ(messages->folderName, u"Inbox");
    EXPECT_EQ(messages->folderFileName, u"Inbox.dbx");
    OutlookExpressMailFolder nested(u"Main/Inbox/Sub", u"Sub.dbx", nullptr);
    EXPECT_EQ(nested.MakeMessagesDbxItem()->folderName, u"Inbox/Sub");
    EXPECT_EQ(nested.MakeFoldersDbxItem()->identityName(), u"Main");
}

TEST_F(OlderMailFolder, StoredNameOutsideTheStoreFolderIsRefused) {
    fs::create_directories(root / "sub");
    writeFile("sub/x", "outside", kStoredSeconds);
    // Names that leave the store folder, hold a separator of either kind, or name a folder itself
    // make update, backup and restore each throw, and the file sub/x is left untouched.
    for (const char16_t* name : {u"../x", u"sub/x", u"sub\\x", u"..", u"."}) {
        SCOPED_TRACE(CString(name).toUtf8());
        OutlookExpressMailFolder item(u"Main/Inbox", name, nullptr);
        item.setChunk(new FileChunk);
        EXPECT_THROW(item.update({}), std::runtime_error);
        EXPECT_THROW(item.backup(nullptr, {}), std::runtime_error);
        EXPECT_THROW(item.restore(nullptr, {}), std::runtime_error);
    }
    EXPECT_EQ(readFile("sub/x"), "outside");
}

TEST_F(OlderMailFolder, ChangedFileIsRestoredByteForByte) {
    // The embedded zero byte checks that the whole file is stored and written back, not just a C
    // string.
    writeFile("Inbox.dbx", std::string("stored\0bytes", 12), kStoredSeconds);
    ASSERT_EQ(backupMail(), "ok");
    // The file on disk is now older than the stored copy, so the restore replaces it without
    // asking.
    writeFile("Inbox.dbx", "changed", kStoredSeconds - 60);
    std::vector<platform::MessageBoxRequest> shown;
    ASSERT_EQ(restoreMail({}, &shown), "ok");
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(readFile("Inbox.dbx"), std::string("stored\0bytes", 12));
}

TEST_F(OlderMailFolder, RestoreAsksOnlyWhenTheFileOnDiskIsNewer) {
    // Two folder files, so the rows can show one question per file and a single answer that covers
    // both.
    files = {{u"Main/Inbox", u"Inbox.dbx"}, {u"Main/Sent", u"Sent.dbx"}};
    writeFile("Inbox.dbx", "stored inbox", kStoredSeconds);
    writeFile("Sent.dbx", "stored sent", kStoredSeconds);
    ASSERT_EQ(backupMail(), "ok");
    struct Row {
        const char* name;
        time_t seconds;
        std::vector<int> answers;
        size_t questions;
        const char* inbox;
        const char* sent;
    };
    const Row rows[] = {
        {"equal times", kStoredSeconds, {}, 0, "on disk", "on disk"},
        // The later file's record comes first.
        {"newer, yes then no", kStoredSeconds + 60, {1, 2}, 2, "on disk", "stored sent"},
        {"newer, yes to all", kStoredSeconds + 60, {MSG_RESULT_OVERWRITEALL}, 1, "stored inbox", "stored sent"},
        {"older", kStoredSeconds - 60, {}, 0, "stored inbox", "stored sent"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile("Inbox.dbx", "on disk", row.seconds);
        writeFile("Sent.dbx", "on disk", row.seconds);
        std::vector<platform::MessageBoxRequest> shown;
        ASSERT_EQ(restoreMail(row.answers, &shown), "ok");
        ASSERT_EQ(shown.size(), row.questions);
        for (const auto& box : shown) EXPECT_EQ(box.key, u"MsgWindowsMailOverwriteConfirmation");
        EXPECT_EQ(readFile("Inbox.dbx"), row.inbox);
        EXPECT_EQ(readFile("Sent.dbx"), row.sent);
    }
    // A missing file comes back without a question; the older client's
    // systems name their own mail client.
    platform::setOsProfile({5, 1, 2600, true});
    // Inbox is missing and comes back without a question; only Sent, now newer, asks, and answer 2
    // keeps it as it is.
    fs::remove(root / "Inbox.dbx");
    writeFile("Sent.dbx", "on disk", kStoredSeconds + 60);
    std::vector<platform::MessageBoxRequest> shown;
    ASSERT_EQ(restoreMail({2}, &shown), "ok");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].key, u"MsgOutlookExpressOverwriteConfirmation");
    EXPECT_EQ(readFile("Inbox.dbx"), "stored inbox");
}

TEST_F(OlderMailFolder, StoreThatFailsOrIsSkippedKeepsTheFirstCopy) {
    writeFile("Inbox.dbx", "first", kStoredSeconds);
    ASSERT_EQ(backupMail(), "ok");
    const std::vector<std::string> firstChunks = chunkFiles();
    ASSERT_EQ(firstChunks.size(), 1u);

    writeFile("Inbox.dbx", "second", kStoredSeconds + 100);
    auto faulty = std::make_shared<testsupport::FaultInjectingDevice>(device);
    // The fault rule singles out stores into FilesFolder, so the second run fails to store its
    // chunk and the first chunk stays the only one.
    faulty->storeFault = [](const CString&, const StorageLocation& at) { return at.kind == FilesFolder ? 0 : -1; };
    EXPECT_NE(backupMail(faulty), "ok");
    EXPECT_EQ(chunkFiles(), firstChunks);

    // The file goes after the scan: its copy is skipped while the run stores.
    afterBackup = [&] { fs::remove(root / "Inbox.dbx"); };
    // The run still succeeds, but the file removed after the scan leaves no new chunk.
    EXPECT_EQ(backupMail(), "ok");
    EXPECT_EQ(chunkFiles(), firstChunks);
    afterBackup = nullptr;

    // Neither of the later runs replaced the stored copy, so the first content comes back.
    ASSERT_EQ(restoreMail(), "ok");
    EXPECT_EQ(readFile("Inbox.dbx"), "first");
}

}  // namespace
