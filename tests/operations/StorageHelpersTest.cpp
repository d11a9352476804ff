// The storage members every operation shares: the right medium of a disc
// set, the read pipe of a stored chunk, and emptying a storage folder.
#include <gtest/gtest.h>

#include <cryptopp/adler32.h>
#include <cryptopp/crc.h>

#include "StorageTestFixture.h"
#include "backup/CipherFilterFactory.h"
#include "backup/CopyFile.h"
#include "backup/FileChunk.h"
#include "backup/HashingProcessingFilter.h"
#include "backup/MemoryOutputTarget.h"
#include "backup/PipeMaker.h"
#include "backup/ZCompress.h"
#include "operations/OperationType.h"
#include "shared/BackupErrors.h"
#include "shared/HexText.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestData.h"

namespace {

using optest::RecordingSink;
using optest::StorageTestFixture;
using testsupport::TestFolderDevice;
using testsupport::TestMultiDiscDevice;

// Concrete operation for "alice" whose execute does nothing, used to call the shared storage
// members directly. setStorageInfo is made public so a test can give it a set GUID.
class StorageOperation : public AbstractOperation {
public:
    explicit StorageOperation(std::shared_ptr<Device> device) : AbstractOperation(std::move(device), u"alice", 0) {}
    void execute() override {}
    int getOperationType() override { return OperationRestore; }
    using AbstractOperation::setStorageInfo;
};

// Runs each question, then lets the test change the disc in the drive.
class SwappingSink : public RecordingSink {
public:
    // The question is answered first. afterQuestion then gets the running 1-based count, so a test
    // can swap the disc after a chosen box.
    void runSync(Functor* functor) override {
        RecordingSink::runSync(functor);
        if (afterQuestion) afterQuestion(++questions);
    }
    std::function<void(int)> afterQuestion;
    int questions = 0;
};

class CheckMedium : public StorageTestFixture {
protected:
    void SetUp() override {
        StorageTestFixture::SetUp();
        disc = std::make_shared<TestMultiDiscDevice>(tree.at("drive"));
        wrongLabel = disc->addMedium({});
        otherSet = disc->addMedium({});
        right = disc->addMedium({});
        // The three media get disk numbers 2, 1 and 1 under set GUIDs {set}, {other} and {set}.
        // Each is inserted in turn to write its label, which leaves right in the drive after
        // SetUp.
        for (const auto& [medium, diskNumber, guid] :
             {std::tuple{wrongLabel, 2, u"{set}"}, std::tuple{otherSet, 1, u"{other}"},
              std::tuple{right, 1, u"{set}"}}) {
            disc->insert(medium);
            disc->writeDiskLabel(1, diskNumber, guid, u"alice");
        }
    }

    // Keys of every box shown so far, in order.
    std::vector<CString> keysShown() const {
        std::vector<CString> keys;
        for (const platform::MessageBoxRequest& box : boxes.shown()) keys.push_back(box.key);
        return keys;
    }

    std::shared_ptr<TestMultiDiscDevice> disc;
    int wrongLabel = 0, otherSet = 0, right = 0;
    SwappingSink sink;
    testsupport::ScriptedMessageBoxService boxes;
    optest::ScopedBoxService installed{boxes};
};

// A folder device accepts any label, the empty one too, and checkMedium never opens it (openCount
// stays 0).
TEST_F(CheckMedium, SingleDiscDeviceNeedsNoLabel) {
    auto folder = std::make_shared<TestFolderDevice>(tree.at("target"));
    StorageOperation operation(folder);
    EXPECT_TRUE(operation.checkMedium(u"anything"));
    EXPECT_TRUE(operation.checkMedium(u""));
    EXPECT_EQ(folder->openCount, 0);
}

TEST_F(CheckMedium, MissingLabelAbortsWithAMessage) {
    StorageOperation operation(disc);
    operation.sink = &sink;
    EXPECT_THROW(operation.checkMedium(u""), CAbortedException);
    // An empty label on a disc device shows MsgIncompleteIndex and then aborts the operation.
    EXPECT_EQ(keysShown(), std::vector<CString>{u"MsgIncompleteIndex"});
}

TEST_F(CheckMedium, MismatchBoxesComeFromTheSecondWrongDiscOn) {
    disc->insert(wrongLabel);
    StorageOperation operation(disc);
    operation.sink = &sink;
    // Questions 1 and 2 are answered with the wrong disc still in. Only after the third is the
    // right disc inserted, so the loop's next look finds it and returns true.
    sink.afterQuestion = [&](int question) {
        if (question == 3) disc->insert(right);  // the mismatch box was the second question
    };
    for (int box = 0; box < 3; ++box) boxes.answer(IDOK);
    EXPECT_TRUE(operation.checkMedium(u"Brimvel_Set1_Disk1"));
    // The first wrong disc gets only the insert prompt. The mismatch box comes on the second look,
    // followed by another insert prompt.
    EXPECT_EQ(keysShown(),
              (std::vector<CString>{u"MsgInsertMediaWithLabel", u"MsgLabelMismatch", u"MsgInsertMediaWithLabel"}));
    EXPECT_NE(boxes.shown()[0].text.Find(u"Brimvel_Set1_Disk1"), -1);
}

// otherSet carries the wanted disk number but GUID {other}. Against the loaded set GUID {set} it
// gets MsgSetGUIDMismatch, and Cancel on the third box makes checkMedium return false.
TEST_F(CheckMedium, RightLabelOfAnotherSetCountsAsWrong) {
    disc->insert(otherSet);
    StorageOperation operation(disc);
    operation.sink = &sink;
    auto info = std::make_unique<BackupStorageInfo>();
    info->getMetaData().setGuid = u"{set}";
    operation.setStorageInfo(std::move(info));
    boxes.answer(IDOK);
    boxes.answer(IDOK);
    boxes.answer(IDCANCEL);
    EXPECT_FALSE(operation.checkMedium(u"Brimvel_Set1_Disk1"));
    EXPECT_EQ(keysShown(),
              (std::vector<CString>{u"MsgInsertMediaWithLabel", u"MsgSetGUIDMismatch", u"MsgInsertMediaWithLabel"}));
    disc->insert(right);
    EXPECT_TRUE(operation.checkMedium(u"Brimvel_Set1_Disk1"));
}

TEST_F(CheckMedium, NobodyToAskAnswersFalse) {
    disc->insert(wrongLabel);
    StorageOperation operation(disc);
    // With no sink, and again with a sink but silent set, nobody can be asked. checkMedium returns
    // false without showing a box.
    EXPECT_FALSE(operation.checkMedium(u"Brimvel_Set1_Disk1"));
    operation.sink = &sink;
    operation.silent = 1;
    EXPECT_FALSE(operation.checkMedium(u"Brimvel_Set1_Disk1"));
    EXPECT_TRUE(boxes.shown().empty());
}

// Trace: Disk1 is in the drive, and onMedium throws, so onRefused gets the error text and returns
// true to go on. Disk9 is not in the drive, so onRefused gets a null error and returns false. The
// second Disk1 is never visited.
TEST_F(CheckMedium, ForEachMediumHandsRefusalsOn) {
    disc->insert(right);
    StorageOperation operation(disc);
    std::vector<CString> calls;
    const auto onMedium = [&](const CString& label) {
        calls.push_back(u"medium " + label);
        if (label == u"Brimvel_Set1_Disk1") throw CriticalMediaError(u"unreadable");
    };
    const auto onRefused = [&](const CString& label, CriticalMediaError* error) {
        calls.push_back(u"refused " + label + (error ? u" " + error->text : CString(u" absent")));
        return label != u"Brimvel_Set1_Disk9";
    };
    operation.forEachMedium({u"Brimvel_Set1_Disk1", u"Brimvel_Set1_Disk9", u"Brimvel_Set1_Disk1"}, onMedium, onRefused);
    EXPECT_EQ(calls, (std::vector<CString>{u"medium Brimvel_Set1_Disk1", u"refused Brimvel_Set1_Disk1 unreadable",
                                           u"refused Brimvel_Set1_Disk9 absent"}));
}

// Hex text of the hash over the bytes. The rvalue parameter lets a temporary hash object be
// passed.
std::string digest(CryptoPP::HashTransformation&& hash, const std::string& bytes) {
    std::string out(hash.DigestSize(), '\0');
    hash.CalculateDigest(reinterpret_cast<BYTE*>(out.data()), reinterpret_cast<const BYTE*>(bytes.data()),
                         bytes.size());
    return bytesToHex(reinterpret_cast<const BYTE*>(out.data()), out.size()).toUtf8();
}

// copyFile is expected to return 1. The bytes the pipe wrote to memory are returned.
std::string runThrough(ProcessingFilter& pipe, const std::string& bytes) {
    MemoryInputSource source(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    MemoryOutputTarget target(u"out");
    EXPECT_EQ(copyFile(&source, &target, &pipe, nullptr, nullptr, false, 0), 1);
    return std::string(target.bytes().begin(), target.bytes().end());
}

// Each case writes through optional compression and then the cipher, and reads back with
// makeReadPipe. The MD5 and the checksum are taken over the stored bytes, not the decoded ones:
// Adler32 for FastAES, CRC32 otherwise.
TEST(ReadPipe, DigestsOfTheStoredBytesThenDecryptAndDecompress) {
    struct Case {
        const char16_t* cipher;
        bool compressed;
        bool adler;
    };
    const Case cases[] = {{u"FastAES", true, true}, {u"AES", false, false}, {u"DES", true, false}, {u"", false, false}};
    const std::string data = testsupport::noise(100000, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.cipher).toUtf8());
        PipeMaker write;
        if (c.compressed) write.add(std::make_unique<ZCompress>());
        // Added even for the empty cipher name, so the last case also checks the plain path.
        write.add(createEncryptFilter(c.cipher, u"pw"));
        const std::string stored = runThrough(write, data);

        StorageOperation operation(nullptr);
        FileChunk chunk;
        chunk.cipher = c.cipher;
        chunk.compressed = c.compressed;
        // Built only from the chunk's cipher and compressed flags plus the same password. The
        // operation keeps the digests it reports afterwards.
        std::unique_ptr<PipeMaker> read = operation.makeReadPipe(chunk, u"pw");
        EXPECT_EQ(runThrough(*read, stored), data);
        EXPECT_EQ(operation.getMd5Text().toUtf8(), digest(CryptoPP::Weak1::MD5(), stored));
        EXPECT_EQ(operation.getChecksumText().toUtf8(),
                  c.adler ? digest(CryptoPP::Adler32(), stored) : digest(CryptoPP::CRC32(), stored));
    }
}

class RemoveItems : public StorageTestFixture {};

TEST_F(RemoveItems, DeletesEveryFileWithProgress) {
    auto folder = std::make_shared<TestFolderDevice>(tree.at("target"));
    folder->open(nullptr);
    folder->createUserStorage(u"alice");
    for (const char16_t* name : {u"a.i", u"b.i", u"c.i"}) storeBytes(*folder, name, "x");
    StorageOperation operation(folder);
    RecordingSink sink;
    operation.sink = &sink;
    operation.removeItems({IndexFolder, u"alice"});
    EXPECT_TRUE(names(*folder, {IndexFolder, u"alice"}).empty());
    std::vector<std::string> progress;
    for (const std::string& event : sink.events())
        if (event.rfind("progress", 0) == 0) progress.push_back(event);
    EXPECT_EQ(progress,
              (std::vector<std::string>{"progress %TOTAL% 1/3", "progress %TOTAL% 2/3", "progress %TOTAL% 3/3"}));
    // The status line comes before any deletion.
    EXPECT_EQ(sink.events().front(), "status [Removing stored files...]");
}

TEST_F(RemoveItems, NothingOnABurnedDisc) {
    auto disc = std::make_shared<TestMultiDiscDevice>(tree.at("drive"));
    disc->insert(disc->addMedium({}));
    writeStorage(*disc);
    StorageOperation operation(disc);
    operation.removeItems({IndexFolder, u"alice"});
    // On the burned disc removeItems deletes nothing, and the index file stays.
    EXPECT_EQ(names(*disc, {IndexFolder, u"alice"}), std::vector<CString>{u"index_1.dat"});
}

}  // namespace
