// The store operation: what it writes round-trips through a restore for
// every cipher, and each failure of a store (source, write, medium, verify,
// index) ends the way the user was told, without leaving chunk files or an
// index that names missing ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "StoreRestoreFixture.h"
#include <cryptopp/filters.h>
#include <cryptopp/zlib.h>

#include "backup/CipherFilterFactory.h"
#include "backup/FileInputSource.h"
#include "backup/HashingProcessingFilter.h"
#include "shared/HexText.h"
#include "devices/SimpleDevice.h"
#include "support/TestRemoteDevice.h"

namespace {

using namespace optest;
using testsupport::noise;

// Bytes from memory that can be told to fail like a file that vanished.
class ScriptedSource : public BackupInputSource {
public:
    explicit ScriptedSource(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t getSize() override {
        if (failSize) throw Exception(u"/gone", ERROR_FILE_NOT_FOUND);
        return bytes_.size();
    }
    bool read(BYTE* buffer, uint64_t length, uint64_t offset) override {
        if (onRead) onRead();
        if (failRead) throw Exception(u"/locked", ERROR_SHARING_VIOLATION);
        if (offset + length > bytes_.size()) return false;
        std::copy_n(bytes_.data() + offset, length, buffer);
        return true;
    }
    CString getName() override { return u"scripted"; }

    bool failSize = false;
    bool failRead = false;
    std::function<void()> onRead;

private:
    std::string bytes_;
};

class StoreOperationTest : public StoreRestoreFixture {};

TEST_F(StoreOperationTest, EveryCipherWithAndWithoutCompressionRoundTrips) {
    const std::string data = noise(100000) + std::string(50000, 'z');
    int n = 0;
    for (const CString cipher : {u"", u"DES", u"AES", u"FastAES"}) {
        for (const bool compress : {false, true}) {
            SCOPED_TRACE(cipher.toUtf8() + (compress ? " compressed" : ""));
            const std::string dir = "case" + std::to_string(++n);
            useFolder(dir + "/target");
            ASSERT_EQ(store({fileItem(dir + "/data.bin", data), fileItem(dir + "/empty", "")},
                            {true, compress, cipher, u"secret"}),
                      "ok");
            ASSERT_EQ(chunkFiles().size(), 2u);
            ASSERT_EQ(restore({path(dir + "/data.bin"), path(dir + "/empty")}, u"secret"), "ok");
            EXPECT_EQ(read(path(dir + "/data.bin")), data);
            EXPECT_TRUE(exists(path(dir + "/empty")));
            EXPECT_EQ(read(path(dir + "/empty")), "");
        }
    }
}

template <class Hash>
CString digestOf(const std::string& bytes) {
    CString text;
    HashingProcessingFilter<Hash> hash(&text);
    uint64_t length = 0;
    hash.begin();
    hash.process(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), length, true);
    hash.finish();
    return text;
}

TEST_F(StoreOperationTest, ChecksumIsAdler32ForFastAesAndCrc32Otherwise) {
    for (const CString cipher : {u"FastAES", u"AES", u""}) {
        SCOPED_TRACE(cipher.toUtf8());
        useFolder("c" + cipher.toUtf8());
        TestStoreRun run(device, {fileItem("c" + cipher.toUtf8() + ".txt", "abc")}, false, false, cipher, u"pw");
        ASSERT_EQ(outcome(run), "ok");
        const FileChunk* chunk =
            static_cast<TestStoredItem*>(run.loadedStorageInfo()->getItems().front().item.get())->files[0].chunk;
        const std::string stored = read(folder->getPath({FilesFolder, u"alice"}, chunk->location.fileName));
        const CString expected =
            cipher == u"FastAES" ? digestOf<CryptoPP::Adler32>(stored) : digestOf<CryptoPP::CRC32>(stored);
        EXPECT_EQ(chunk->checksum, expected);
        EXPECT_EQ(chunk->md5Hash, digestOf<CryptoPP::Weak1::MD5>(stored));
        EXPECT_EQ(chunk->cipher, cipher);
        EXPECT_EQ(chunk->storedSize, static_cast<int64_t>(stored.size()));
    }
}

TEST_F(StoreOperationTest, RealDiskDeviceStoresAndVerifies) {
    useFolder("unused");
    const auto disk = std::make_shared<SimpleDevice>(path("disk"));
    device = std::make_shared<testsupport::FaultInjectingDevice>(disk);
    services.target = device;
    const std::string data = noise(70000, 3);
    ASSERT_EQ(store({fileItem("a.bin", data)}, {true, true, u"AES", u"pw"}), "ok");
    fs::remove((tree / "a.bin"));
    ASSERT_EQ(restore({path("a.bin")}, u"pw"), "ok");
    EXPECT_EQ(read(path("a.bin")), data);
}

// Bytes from memory that count how often each one is read.
class CountingSource : public BackupInputSource {
public:
    explicit CountingSource(std::string bytes) : bytes_(std::move(bytes)), reads_(bytes_.size()) {}
    uint64_t getSize() override { return bytes_.size(); }
    bool read(BYTE* buffer, uint64_t length, uint64_t offset) override {
        if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
        std::copy_n(bytes_.data() + offset, length, buffer);
        for (uint64_t i = offset; i < offset + length; ++i) reads_[i] = static_cast<uint8_t>(std::min(reads_[i] + 1, 2));
        return true;
    }
    CString getName() override { return u"counted"; }
    bool eachByteReadOnce() const {
        return std::all_of(reads_.begin(), reads_.end(), [](uint8_t n) { return n == 1; });
    }

private:
    std::string bytes_;
    std::vector<uint8_t> reads_;
};

// A stored chunk read the way every chunk was read before the compressor and
// the checksums changed: the crypto library's own zlib decompressor and
// digests (the cipher envelopes are the same as ever).
struct ReadAsBefore {
    std::string bytes;
    CString checksum;
    CString md5;
};

ReadAsBefore readAsBefore(const std::string& stored, const FileChunk& chunk, const CString& password) {
    ReadAsBefore read;
    const BYTE* data = reinterpret_cast<const BYTE*>(stored.data());
    BYTE digest[CryptoPP::Weak1::MD5::DIGESTSIZE];
    CryptoPP::Weak1::MD5().CalculateDigest(digest, data, stored.size());
    read.md5 = bytesToHex(digest, CryptoPP::Weak1::MD5::DIGESTSIZE);
    if (chunk.cipher == u"FastAES")
        CryptoPP::Adler32().CalculateDigest(digest, data, stored.size());
    else
        CryptoPP::CRC32().CalculateDigest(digest, data, stored.size());
    read.checksum = bytesToHex(digest, 4);
    // An empty source is stored as an empty file, which no stage ever sees.
    if (stored.empty()) return read;
    std::string plain = stored;
    if (std::unique_ptr<ProcessingFilter> decipher = createDecryptFilter(chunk.cipher, password)) {
        uint64_t length = 0;
        decipher->begin();
        const BYTE* out = decipher->process(data, stored.size(), length, true);
        decipher->finish();
        plain.assign(reinterpret_cast<const char*>(out), out ? length : 0);
    }
    if (!chunk.compressed) {
        read.bytes = plain;
        return read;
    }
    CryptoPP::ZlibDecompressor inflate(new CryptoPP::StringSink(read.bytes));
    inflate.Put(reinterpret_cast<const BYTE*>(plain.data()), plain.size());
    inflate.MessageEnd();
    return read;
}

// The store reads each source once: that one pass feeds the compressor, the
// cipher, the checksum and MD5, for entries handed over whole and in blocks,
// compressible or not; verifying reads the stored files, not the sources.
// What it writes reads back through the library's reader with the digests
// the chunk records.
TEST_F(StoreOperationTest, EachSourceByteIsReadOnceAndChunksReadAsBefore) {
    useFolder("unused");
    const auto disk = std::make_shared<SimpleDevice>(path("disk"));
    device = std::make_shared<testsupport::FaultInjectingDevice>(disk);
    services.target = device;
    const std::string text = std::string(200000, 'a') + "the end";
    // Beyond what a store hands over whole: in blocks.
    const std::string large = noise(1 << 20, 6) + std::string(33 << 20, 'b');
    int n = 0;
    for (const CString cipher : {u"", u"AES", u"FastAES"}) {
        for (const bool compress : {false, true}) {
            SCOPED_TRACE(cipher.toUtf8() + (compress ? " compressed" : ""));
            std::vector<std::string> contents = {"", "x", text, noise(300000, 4), noise(1000000, 5) + text};
            if ((cipher == u"AES") == compress && cipher != u"FastAES") contents.push_back(large);
            std::vector<std::shared_ptr<CountingSource>> sources;
            std::vector<PlannedItem> items;
            for (const std::string& bytes : contents) {
                sources.push_back(std::make_shared<CountingSource>(bytes));
                items.push_back({path("f" + std::to_string(++n)), {{CString(), sources.back()}}, 0});
            }
            TestStoreRun run(device, items, true, compress, cipher, u"pw");
            ASSERT_EQ(outcome(run), "ok");
            for (const auto& source : sources) EXPECT_TRUE(source->eachByteReadOnce());
            const auto& stored = run.loadedStorageInfo()->getItems();
            ASSERT_EQ(stored.size(), contents.size());
            for (size_t i = 0; i < contents.size(); ++i) {
                const FileChunk& chunk = *static_cast<TestStoredItem*>(stored[i].item.get())->files[0].chunk;
                const ReadAsBefore read =
                    readAsBefore(this->read(disk->getPath({FilesFolder, u"alice"}, chunk.location.fileName)), chunk,
                                 u"pw");
                EXPECT_EQ(read.bytes == contents[i], true) << i;
                EXPECT_EQ(read.checksum, chunk.checksum) << i;
                EXPECT_EQ(read.md5, chunk.md5Hash) << i;
            }
        }
    }
}

TEST_F(StoreOperationTest, NothingToStoreWritesNoIndex) {
    EXPECT_EQ(store({}), "ok");
    EXPECT_FALSE(exists(StorageInfoOperation::getIndexFilePath(folder, u"alice")));
    EXPECT_TRUE(folder->storedNames.empty());
}

// Each failure of a store on a single medium, run without a user: what the
// run ends with and what is left on the device.
TEST_F(StoreOperationTest, FailureRowsWithoutAUser) {
    struct Row {
        const char* name;
        std::function<void(StoreRestoreFixture&, testsupport::FaultInjectingDevice&, ScriptedSource&)> fault;
        std::string outcome;  // a dictionary key, or "ok"
        size_t chunksLeft;
        bool indexWritten;
    };
    const std::vector<Row> rows = {
        {"size of a source", [](auto&, auto&, ScriptedSource& source) { source.failSize = true; }, "ok", 1, true},
        {"read of a source", [](auto&, auto&, ScriptedSource& source) { source.failRead = true; }, "ok", 1, true},
        {"write takes nothing",
         [](auto&, testsupport::FaultInjectingDevice& faulty, auto&) {
             faulty.storeFault = [](const CString&, const StorageLocation& at) {
                 return at.kind == FilesFolder ? 0 : -1;
             };
         },
         "MsgWriteFailed", 0, false},
        {"medium full",
         [](auto&, testsupport::FaultInjectingDevice& faulty, auto&) {
             int stores = 0;
             faulty.storeFault = [stores](const CString&, const StorageLocation& at) mutable {
                 return at.kind == FilesFolder && ++stores == 2 ? 2 : -1;
             };
         },
         "MsgNotEnoughSpace", 0, false},
        {"verify reads nothing back (skipped)",
         [](auto&, testsupport::FaultInjectingDevice& faulty, auto&) {
             faulty.restoreFault = [](const CString&, const StorageLocation& at) { return at.kind == FilesFolder; };
         },
         "ok", 2, true},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        useFolder("row" + std::to_string(++n));
        auto source = std::make_shared<ScriptedSource>("second");
        row.fault(*this, *device, *source);
        const std::string result =
            store({fileItem("one", "first"), {path("two"), {{CString(), source}}, 0}}, {true, false, {}, {}});
        EXPECT_EQ(result, row.outcome == "ok" ? "ok" : text(CString::fromUtf8(row.outcome)));
        EXPECT_EQ(chunkFiles().size(), row.chunksLeft);
        EXPECT_EQ(exists(StorageInfoOperation::getIndexFilePath(folder, u"alice")), row.indexWritten);
    }
}

TEST_F(StoreOperationTest, IndexThatCannotBeSavedUndoesTheMedium) {
    auto remote = std::make_shared<testsupport::TestRemoteDevice>();
    device = std::make_shared<testsupport::FaultInjectingDevice>(remote);
    services.target = device;
    device->storeFault = [](const CString&, const StorageLocation& at) { return at.kind == IndexFolder ? 0 : -1; };
    EXPECT_EQ(store({fileItem("one", "first")}), text(u"MsgNotEnoughSpace"));
    std::vector<StoredFileEntry> files;
    remote->listFiles(files, {FilesFolder, u"alice"});
    EXPECT_TRUE(files.empty());
}

TEST_F(StoreOperationTest, VerifyAnsweredWithAbortKeepsTheOldIndexAndChunks) {
    ASSERT_EQ(store({fileItem("doc", "version 1")}, {true, false, u"AES", u"pw"}), "ok");
    const std::string oldIndex = indexBytes();
    const std::vector<CString> oldChunks = chunkFiles();

    testsupport::ScriptedMessageBoxService boxes;
    ScopedBoxService scope(boxes);
    RecordingSink sink;
    boxes.answer(3);  // Abort
    device->restoreFault = [](const CString&, const StorageLocation& at) { return at.kind == FilesFolder; };
    EXPECT_EQ(store({fileItem("doc", "version 2")}, {true, false, u"AES", u"pw"}, &sink), "aborted");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text.toUtf8(), text(u"MsgVerificationFailed"));
    EXPECT_EQ(indexBytes(), oldIndex);
    EXPECT_EQ(chunkFiles(), oldChunks);

    device->restoreFault = nullptr;
    fs::remove(tree / "doc");
    ASSERT_EQ(restore({path("doc")}, u"pw"), "ok");
    EXPECT_EQ(read(path("doc")), "version 1");
}

TEST_F(StoreOperationTest, VerifyAnsweredWithRetryWritesTheMediumAgain) {
    testsupport::ScriptedMessageBoxService boxes;
    ScopedBoxService scope(boxes);
    RecordingSink sink;
    boxes.answer(1);  // Retry
    int reads = 0;
    device->restoreFault = [&reads](const CString&, const StorageLocation& at) {
        return at.kind == FilesFolder && ++reads == 1;
    };
    EXPECT_EQ(store({fileItem("a", "alpha"), fileItem("b", "beta")}, {true, false, {}, {}}, &sink), "ok");
    EXPECT_EQ(chunkFiles().size(), 2u);
    EXPECT_EQ(folder->storedNames.size(), 4u);  // both chunks twice
    fs::remove(tree / "a");
    fs::remove(tree / "b");
    ASSERT_EQ(restore({path("a"), path("b")}), "ok");
    EXPECT_EQ(read(path("b")), "beta");
}

// A stop deletes the file cut short and leaves the finished ones, which no
// index names, to the orphan clean-up of the storage's next backup.
TEST_F(StoreOperationTest, AbortMidStoreLeavesNoPartialChunkTheFinishedOnesAndTheOldIndex) {
    ASSERT_EQ(store({fileItem("old", "kept")}), "ok");
    const std::string oldIndex = indexBytes();
    const std::vector<CString> oldChunks = chunkFiles();

    auto big = std::make_shared<ScriptedSource>(noise(200000));
    TestStoreRun run(device, {fileItem("first", "whole"), {path("big"), {{CString(), big}}, 0}}, false, false, {}, {});
    int reads = 0;
    big->onRead = [&] {
        if (++reads == 3) run.abort();
    };
    EXPECT_EQ(outcome(run), "aborted");
    const std::vector<CString> left = chunkFiles();
    EXPECT_EQ(left.size(), oldChunks.size() + 1);
    EXPECT_TRUE(std::includes(left.begin(), left.end(), oldChunks.begin(), oldChunks.end()));
    EXPECT_EQ(indexBytes(), oldIndex);
}

TEST_F(StoreOperationTest, SourceVanishedSinceTheScanIsSkippedAndKeepsItsVersion) {
    write("gone.txt", "version 1");
    ASSERT_EQ(store({{path("gone.txt"), {{CString(), std::make_shared<FileInputSource>(path("gone.txt"), u"")}}, 0}}),
              "ok");
    write("gone.txt", "version 2");
    {
        auto vanishing = std::make_shared<FileInputSource>(path("gone.txt"), u"");
        TestStoreRun run(device, {{path("gone.txt"), {{CString(), vanishing}}, 0}, fileItem("other", "stored")}, false,
                         false, {}, {});
        run.beforeStore = [&] { fs::remove(tree / "gone.txt"); };
        EXPECT_EQ(outcome(run), "ok");
    }
    fs::remove(tree / "other");
    ASSERT_EQ(restore({path("gone.txt"), path("other")}), "ok");
    EXPECT_EQ(read(path("gone.txt")), "version 1");
    EXPECT_EQ(read(path("other")), "stored");
}

// A file that grew or was cut after its item registered it is stored as the
// store opens it, whole, and the item's progress counts what was stored.
TEST_F(StoreOperationTest, ASourceChangedBeforeItsStoreIsStoredAsItThenIs) {
    const std::string registered = noise(100000, 1);
    for (const std::string& stored : {noise(150000, 2), noise(30000, 3)}) {
        SCOPED_TRACE(stored.size());
        useFolder("target" + std::to_string(stored.size()));
        write("doc", registered);
        RecordingSink sink;
        {
            auto file = std::make_shared<FileInputSource>(path("doc"), u"");
            TestStoreRun run(device, {{path("doc"), {{CString(), file}}, 0}, fileItem("other", "other")}, false, false,
                             {}, {});
            run.storeWorkers = 1;
            run.sink = &sink;
            run.beforeStore = [&] { write("doc", stored); };
            EXPECT_EQ(outcome(run), "ok");
        }
        const std::string size = std::to_string(stored.size());
        const auto events = sink.events();
        EXPECT_NE(std::find(events.begin(), events.end(), "progress " + path("doc").toUtf8() + " " + size + "/" + size),
                  events.end());

        fs::remove(tree / "doc");
        ASSERT_EQ(restore({path("doc")}), "ok");
        EXPECT_TRUE(read(path("doc")) == stored) << read(path("doc")).size() << " bytes restored";
    }
}

// Bytes swapped for others between two reads of one store, as a file
// rewritten in place while it is read, that say so at the next read as a
// file source does. Each store reads them anew from the first state it meets.
class SwappingSource : public BackupInputSource {
public:
    SwappingSource(std::vector<std::string> states, int swaps) : states_(std::move(states)), swapsLeft_(swaps) {}
    uint64_t getSize() override { return states_.front().size(); }
    bool read(BYTE* buffer, uint64_t length, uint64_t offset) override {
        if (!open_) {
            open_ = true;
            opened_ = state_;
            ++opens;
        }
        if (state_ != opened_) throw Exception::changed(u"swapping");
        if (offset + length > getSize()) return false;
        std::copy_n(states_[state_].data() + offset, length, buffer);
        if (offset == 0 && swapsLeft_ > 0) {
            --swapsLeft_;
            ++state_;
        }
        return true;
    }
    CString getName() override { return u"swapping"; }
    void close() override { open_ = false; }

    int opens = 0;

private:
    std::vector<std::string> states_;
    int swapsLeft_;
    size_t state_ = 0;
    size_t opened_ = 0;
    bool open_ = false;
};

// A source swapped under its store is read again: once swapped, the second
// read stores the state it then has, whole; swapped at every read, it fails
// after three reads with its own text and keeps the version stored before.
// The pipe starts afresh for every read (compressed and encrypted, the
// stored file restores), and no file of a torn read stays on the device.
TEST_F(StoreOperationTest, ASourceSwappedBetweenTwoReadsIsReadAgainOrKeepsItsVersion) {
    struct Row {
        const char* name;
        int swaps;
        int reads;
        size_t questions;
        size_t chunks;
        size_t restoredState;  // 0: the version stored before
    };
    const Row rows[] = {
        {"swapped once", 1, 2, 0, 2, 2},
        {"swapped at every read", 3, 3, 1, 1, 0},
    };
    const StoreOptions options{true, true, u"AES", u"pw"};
    // Read in several blocks by the folder device.
    const std::vector<std::string> states = {noise(40000, 1), noise(40000, 2), noise(40000, 3), noise(40000, 4)};
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        useFolder("row" + std::to_string(++n));
        ASSERT_EQ(store({fileItem("doc", states[0])}, options), "ok");

        testsupport::ScriptedMessageBoxService boxes;
        ScopedBoxService scope(boxes);
        RecordingSink sink;
        boxes.answer(2);  // Skip
        auto swapping = std::make_shared<SwappingSource>(
            std::vector<std::string>(states.begin() + 1, states.end()), row.swaps);
        EXPECT_EQ(store({{path("doc"), {{CString(), swapping}}, 0}}, options, &sink), "ok");
        EXPECT_EQ(swapping->opens, row.reads);
        ASSERT_EQ(boxes.shown().size(), row.questions);
        if (row.questions) {
            EXPECT_NE(boxes.shown()[0].text.Find(CLangDictionary::Translate(u"ErrFileChanged")), -1);
        }
        EXPECT_EQ(chunkFiles().size(), row.chunks);

        ASSERT_EQ(restore({path("doc")}, u"pw"), "ok");
        EXPECT_TRUE(read(path("doc")) == states[row.restoredState]);
    }
}

TEST_F(StoreOperationTest, OpeningTheDeviceIsTriedABoundedNumberOfTimesWithoutAUser) {
    struct Row {
        int absent;
        int failed;
        std::string outcome;
        int opens;
    };
    for (const Row& row :
         {Row{100, 0, "PromptInsertDisc", 13}, Row{0, 100, text(u"ErrOpenStorage"), 12}, Row{5, 3, "ok", 10}}) {
        // The last open is the one that gives the medium up; a run that got
        // its medium opens it once more for the index, saved after the
        // medium was closed.
        SCOPED_TRACE(row.opens);
        TestStoreRun run(device, {fileItem("a", "x")}, false, false, {}, {});
        int waits = 0;
        run.waitBeforeRetry = [&waits](DWORD ms) { waits += ms == 1000; };
        run.beforeStore = [&] {
            device->absentOpens = row.absent;
            device->failedOpens = row.failed;
            device->openCalls = 0;
        };
        EXPECT_EQ(outcome(run), row.outcome);
        EXPECT_EQ(device->openCalls, row.opens);
        EXPECT_EQ(waits, std::min(row.absent, 11));
    }
}

TEST_F(StoreOperationTest, FailedMediumIsOfferedAgainToAUser) {
    testsupport::ScriptedMessageBoxService boxes;
    ScopedBoxService scope(boxes);
    RecordingSink sink;
    int stores = 0;
    device->storeFault = [&stores](const CString&, const StorageLocation& at) {
        return at.kind == FilesFolder && ++stores == 1 ? 0 : -1;
    };
    boxes.answer(1);  // Retry
    EXPECT_EQ(store({fileItem("a", "x")}, {}, &sink), "ok");
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text.toUtf8(), text(u"MsgWriteFailed") + ": " + text(u"MsgWriteFailed"));

    boxes.answer(2);  // Cancel
    stores = 0;
    EXPECT_EQ(store({fileItem("b", "y")}, {}, &sink), "aborted");
}

TEST_F(StoreOperationTest, ProgressOfAnItemCountsItsBytes) {
    RecordingSink sink;
    const std::string data = noise(3 * 0x4000);
    EXPECT_EQ(store({fileItem("p", data)}, {}, &sink), "ok");
    const std::string last =
        "progress " + path("p").toUtf8() + " " + std::to_string(data.size()) + "/" + std::to_string(data.size());
    const auto events = sink.events();
    EXPECT_NE(std::find(events.begin(), events.end(), last), events.end());
}

}  // namespace
