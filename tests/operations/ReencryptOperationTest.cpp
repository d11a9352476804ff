// Re-encrypting a storage: every chunk stored anew under the new cipher and
// password, old chunk files deleted only once the new index is saved, chunks
// that cannot be read counted and kept, and the staging folder gone
// whatever happens.
#include <gtest/gtest.h>

#include "StoreRestoreFixture.h"
#include "operations/ReencryptOperation.h"
#include "shared/TempFiles.h"

namespace {

using namespace optest;
using testsupport::ScopedPromptDialogs;
using testsupport::ScriptedMessageBoxService;
using testsupport::TestPromptDialogs;

// Before each test the fixture stores three files, a, b and c (alpha, beta, gamma), under AES with
// the password "old". It keeps their chunk file names, so each test starts from three old chunks
// it can compare against.
class ReencryptOperationTest : public StoreRestoreFixture {
protected:
    void SetUp() override {
        StoreRestoreFixture::SetUp();
        ASSERT_EQ(store({fileItem("a", "alpha"), fileItem("b", "beta"), fileItem("c", "gamma")},
                        {false, true, u"AES", u"old"}),
                  "ok");
        // This snapshot is taken before any re-encryption. Tests compare later chunk lists with it
        // by name through common().
        original = chunkFiles();
    }

    // The operation always goes from the given old password to FastAES with "new", and the default
    // batch is 256 MiB (256 << 20 = 268435456 bytes). Every call checks that no staging folder is
    // left, so each test also checks this for failed and refused runs.
    std::string reencrypt(const CString& oldPassword, ULONGLONG batchBytes = 256ULL << 20,
                          IBackupHandlerEvents* sink = nullptr, int silent = 0) {
        ReencryptOperation operation(device, u"alice", oldPassword, u"FastAES", u"new", false, true);
        operation.batchBytes = batchBytes;
        operation.sink = sink;
        operation.silent = silent;
        const std::string result = outcome(operation);
        EXPECT_TRUE(stagingFolders().empty());
        return result;
    }

    // What a file restores to with the password ("failed" when it does not).
    std::string restored(const char* name, const CString& password) {
        // The file is removed first so that a failed restore cannot pass by reading the copy that
        // was already there.
        fs::remove(tree / name);
        return restore({path(name)}, password) == "ok" ? read(path(name)) : "failed";
    }

    static std::vector<std::string> stagingFolders() {
        std::vector<std::string> found;
        // Staging folders are found by the "brimvel_" prefix in the temp folder. rfind(prefix, 0)
        // == 0 is the prefix test.
        for (const auto& entry : fs::directory_iterator(fs::path(getTempFolder().toUtf8())))
            if (entry.path().filename().string().rfind("brimvel_", 0) == 0) found.push_back(entry.path());
        return found;
    }

    static std::string unreadable(int count) {
        // The expected text carries the count, so a test checks how many chunks were reported as
        // well as the wording.
        return FormatString(CLangDictionary::Translate(u"MsgReencryptUnreadable"), count).toUtf8();
    }

    static size_t common(const std::vector<CString>& a, const std::vector<CString>& b) {
        size_t shared = 0;
        // This counts each name of a that also appears in b. A result of zero means that no old
        // chunk file name survived.
        for (const CString& name : a) shared += std::count(b.begin(), b.end(), name);
        return shared;
    }

    std::vector<CString> original;
};

TEST_F(ReencryptOperationTest, AesStorageRestoresWithTheNewPasswordAsFastAes) {
    CString password = u"old";
    // Each pass re-encrypts the result of the one before, so after the first pass the old password
    // is "new". The second and third passes still replace every chunk file, and "old" never opens
    // c again.
    for (ULONGLONG batch : {256ULL << 20, 1ULL, 0ULL}) {
        SCOPED_TRACE(batch);
        const std::vector<CString> before = chunkFiles();
        EXPECT_EQ(reencrypt(password, batch), "ok");
        const std::vector<CString> after = chunkFiles();
        EXPECT_EQ(after.size(), 3u);
        EXPECT_EQ(common(before, after), 0u);  // every old chunk file is gone
        EXPECT_EQ(restored("a", u"new"), "alpha");
        EXPECT_EQ(restored("b", u"new"), "beta");
        EXPECT_EQ(restored("c", u"old"), "failed");
        password = u"new";
    }
}

TEST_F(ReencryptOperationTest, AnUnreadableChunkIsReportedAndKeepsTheOldPassword) {
    const CString damaged = original[1];
    // Only the second original chunk fails to read. The fault is cleared before the checks so that
    // this chunk can be read again with "old".
    device->restoreFault = [&](const CString& name, const StorageLocation&) { return name == damaged; };
    EXPECT_EQ(reencrypt(u"old"), unreadable(1));
    device->restoreFault = nullptr;
    const std::vector<CString> after = chunkFiles();
    EXPECT_EQ(after.size(), 3u);
    // The unreadable chunk keeps its old file name and its old password. The other two are
    // replaced, so exactly one file opens with each password set below.
    EXPECT_EQ(common(original, after), 1u);
    EXPECT_TRUE(std::count(after.begin(), after.end(), damaged));
    int oldOnes = 0;
    for (const char* name : {"a", "b", "c"}) oldOnes += restored(name, u"old") != "failed";
    EXPECT_EQ(oldOnes, 1);
    int newOnes = 0;
    for (const char* name : {"a", "b", "c"}) newOnes += restored(name, u"new") != "failed";
    EXPECT_EQ(newOnes, 2);
}

TEST_F(ReencryptOperationTest, SilentRunWithTheWrongPasswordChangesNothing) {
    ScriptedMessageBoxService boxes;
    ScopedBoxService scope(boxes);
    RecordingSink sink;
    const std::string index = indexBytes();
    // With silent set and a wrong password, all three chunks are unreadable and no box is shown.
    // The index bytes and the chunk list stay exactly as they were.
    EXPECT_EQ(reencrypt(u"wrong", 256ULL << 20, &sink, 1), unreadable(3));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(chunkFiles(), original);
    EXPECT_EQ(restored("a", u"old"), "alpha");
}

TEST_F(ReencryptOperationTest, WrongPasswordQuestionTakesTheRightOne) {
    ScriptedMessageBoxService boxes;
    ScopedBoxService scope(boxes);
    TestPromptDialogs prompts;
    ScopedPromptDialogs dialogs(prompts);
    RecordingSink sink;
    // Answer 1 leads to the planned password prompt, and "old" then serves all three chunks with a
    // single question.
    boxes.answer(1);
    prompts.planPassword(CString(u"old"));
    EXPECT_EQ(reencrypt(u"wrong", 256ULL << 20, &sink), "ok");
    ASSERT_EQ(boxes.shown().size(), 1u);  // the password given serves every chunk
    EXPECT_EQ(boxes.shown()[0].key, u"MsgInvalidPassword");
    EXPECT_EQ(restored("c", u"new"), "gamma");

    // Skip all: one question, nothing re-encrypted.
    boxes.answer(3);
    // The storage is now FastAES with "new", so "wrong" fails again. Answer 3 skips every chunk
    // after one more box, and c still opens with "new".
    EXPECT_EQ(reencrypt(u"wrong", 256ULL << 20, &sink), unreadable(3));
    EXPECT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(restored("c", u"new"), "gamma");
}

// A store that fails leaves the old files and the old index; with batches,
// what the finished batches stored stays readable with the new password.
TEST_F(ReencryptOperationTest, AFailedStoreLosesNothing) {
    struct Row {
        ULONGLONG batch;
        int failingStore;
        int newOnes;
    };
    // There are two rows. With 256 MiB batches the first files-folder store fails and nothing
    // takes the new password. With 1-byte batches the second store fails, so one file already
    // reads with "new".
    for (const Row& row : {Row{256ULL << 20, 1, 0}, Row{1, 2, 1}}) {
        SCOPED_TRACE(row.batch);
        int stores = 0;
        device->storeFault = [&](const CString&, const StorageLocation& at) {
            // Only stores into FilesFolder are counted. The one picked to fail returns 0 and every
            // other store returns -1. The counter is declared per row, so each row counts from
            // zero.
            return at.kind == FilesFolder && ++stores == row.failingStore ? 0 : -1;
        };
        EXPECT_EQ(reencrypt(u"old", row.batch), text(u"MsgWriteFailed"));
        device->storeFault = nullptr;
        EXPECT_EQ(chunkFiles().size(), 3u);
        int newOnes = 0;
        for (const char* name : {"a", "b", "c"}) {
            const std::string withNew = restored(name, u"new");
            newOnes += withNew != "failed";
            if (withNew == "failed") {
                // Every file that the new password cannot open must still restore with the old
                // one, so no data is lost.
                EXPECT_NE(restored(name, u"old"), "failed") << name;
            }
        }
        EXPECT_EQ(newOnes, row.newOnes);
    }
}

TEST_F(ReencryptOperationTest, BurnedDiscsAreRefusedBeforeAnythingIsRead) {
    // A multi-disc device gets one medium, which is inserted. The operation is refused with
    // ErrReencryptFail.
    auto disc = std::make_shared<testsupport::TestMultiDiscDevice>(tree.at("drive"));
    disc->insert(disc->addMedium({}));
    ReencryptOperation operation(disc, u"alice", u"old", u"AES", u"new", false, false);
    EXPECT_EQ(outcome(operation), text(u"ErrReencryptFail"));
    EXPECT_EQ(operation.getOperationType(), 3);
}

}  // namespace
