/*
 * Checks the byte layout a chunk chain is stored in, and that reading it back rebuilds the chain.
 * Each chunk is written as its fields followed by a one-byte flag, 01 when another chunk follows
 * and 00 at the end of the chain; setMetaData reads that layout back into an object. Later tests
 * cover a reader that already holds a chain, damaged or cut input, and very long chains. They also
 * check the shared-pointer form, which adds a presence byte in front of the chain. The item
 * factory only makes test items while a TestItemRegistration is in scope; the last tests cover
 * path prefixes and the flags of a new item.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "Bytes.h"
#include "TestItems.h"
#include "backup/DamagedIndexError.h"
#include "backup/ISerializer.h"
#include "backup/OSerializer.h"
#include "support/StringCopyAlarms.h"

using testbytes::fromHex;
using testbytes::toHex;

namespace {

// One chunk as makeChunk fills it, without its presence flag.
const std::string kChunkFields =
    "02 00 00 00 4D 00 "                    // medium label "M"
    "06 00 00 00 61 00 2E 00 63 00 "        // file name "a.c"
    "04 00 00 00 35 00 44 00 "              // MD5 "5D"
    "04 00 00 00 43 00 33 00 "              // checksum "C3"
    "01 "                                   // compressed
    "07 00 00 00 00 00 00 00 "              // stored size
    "06 00 00 00 41 00 45 00 53 00 ";       // cipher "AES"

// Replaces only the two hex digits "61", the first unit of the name "a.c", with the letter's byte;
// for 'b' that gives the fields of a chunk named "b.c". The first "61 00" in the fields is the
// name's, because no earlier field holds that pair.
std::string chunkFieldsNamed(char letter) {
    std::string hex = kChunkFields;
    hex.replace(hex.find("61 00"), 2, toHex(std::string(1, letter)));
    return hex;
}

// Follows next iteratively, so a null chunk counts 0 and a chain of 200001 counts without
// recursion.
int chainLength(const FileChunk* chunk) {
    int n = 0;
    for (; chunk; chunk = chunk->next) ++n;
    return n;
}

}  // namespace

TEST(FileChunk, GoldenBytesOfOneAndThreeChunks) {
    std::unique_ptr<FileChunk> one(makeChunk(u"a.c", 7));
    std::string data;
    CString name = u"unchanged";
    // A chunk writes no name of its own, so the name argument must come back unchanged.
    one->serialize(data, name);
    EXPECT_EQ(data, fromHex(kChunkFields + "00"));
    EXPECT_EQ(name, u"unchanged");

    std::unique_ptr<FileChunk> three(makeChunk(u"a.c", 7, makeChunk(u"b.c", 7, makeChunk(u"c.c", 7))));
    data.clear();
    three->serialize(data, name);
    // Every chunk but the last is followed by 01, and the last by 00; a chain of three therefore
    // holds exactly one 00.
    EXPECT_EQ(data, fromHex(chunkFieldsNamed('a') + "01 " + chunkFieldsNamed('b') + "01 " + chunkFieldsNamed('c') +
                            "00"));

    FileChunk back;
    // A default chunk is the head that the whole chain is read into; the following chunks are
    // created as next links.
    back.setMetaData(data, name);
    EXPECT_EQ(chainLength(&back), 3);
    EXPECT_EQ(back.next->next->location.fileName, u"c.c");
    EXPECT_EQ(back.next->cipher, u"AES");
    EXPECT_EQ(back.next->storedSize, 7);
    EXPECT_TRUE(back.next->compressed);
    EXPECT_EQ(back.getType(), makeTypeCode("chnk"));
    // The first character goes in the lowest byte, so "chnk" gives 0x63, 0x68, 0x6E, 0x6B from low
    // to high, which is 0x6B6E6863.
    EXPECT_EQ(makeTypeCode("chnk"), 0x6B6E6863u);
}

TEST(FileChunk, ReadingAChainReplacesWhatWasThere) {
    // Three chunks written, read into an item holding five.
    TestFileBackupItem writer(u"/home/u/f", nullptr);
    writer.chunk = makeChunk(u"a.c", 1, makeChunk(u"b.c", 2, makeChunk(u"c.c", 3)));
    std::string data;
    CString name;
    // The item writes its size and then its chain; the name comes out as the item's path.
    writer.serialize(data, name);
    EXPECT_EQ(name, u"/home/u/f");

    TestFileBackupItem reader(nullptr);
    reader.chunk = makeChunk(u"1", 1, makeChunk(u"2", 1, makeChunk(u"3", 1, makeChunk(u"4", 1, makeChunk(u"5", 1)))));
    reader.setMetaData(data, name);
    EXPECT_EQ(reader.path, u"/home/u/f");
    // Three chunks read over five leave three, so the old chain is replaced rather than extended.
    EXPECT_EQ(chainLength(reader.chunk), 3);
    // A stored size of 3 at the third link shows that the read kept the written order.
    EXPECT_EQ(reader.chunk->next->next->storedSize, 3);

    // A flag of 0 removes the chunk the item held.
    STRING_COPY_ALARMS_OFF
    TestFileBackupItem empty(u"/e", nullptr);
    STRING_COPY_ALARMS_ON
    data.clear();
    empty.serialize(data, name);
    // An item with no chunk writes the flag 0, and reading that flag sets the reader's chunk to
    // null.
    reader.setMetaData(data, name);
    EXPECT_EQ(reader.chunk, nullptr);
}

TEST(FileChunk, FlagOtherThanZeroOrOneIsDamage) {
    const std::string data = fromHex(kChunkFields + "02");
    FileChunk chunk;
    // Only 00 and 01 are valid flags; 02 is reported as a damaged index.
    EXPECT_THROW(chunk.setMetaData(data, CString()), Index::DamagedIndexError);
    const std::string cut = fromHex(kChunkFields);
    try {
        // Fields with no flag after them run out of data, which raises a plain runtime_error
        // rather than the damage error.
        chunk.setMetaData(cut, CString());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "serialization error: not enough data");
    }
}

TEST(FileChunk, LongChainsNeedNoRecursion) {
    // A hostile record may hold a very long chain: reading and freeing it
    // must not exhaust the stack.
    std::string data;
    const std::string fields = fromHex(kChunkFields);
    // 200000 chunks flagged 01 and one flagged 00 make a chain of 200001; the unique_ptr also
    // frees the whole chain.
    for (int i = 0; i < 200000; ++i) data += fields + '\x01';
    data += fields + '\x00';
    auto chunk = std::make_unique<FileChunk>();
    chunk->setMetaData(data, CString());
    EXPECT_EQ(chainLength(chunk.get()), 200001);
}

TEST(FileChunk, SharedPointerChain) {
    std::string data;
    OSerializer out(data);
    std::shared_ptr<FileChunk> chunk(makeChunk(u"a.c", 7, makeChunk(u"b.c", 7)));
    serializeChunkPtr(out, chunk);
    std::shared_ptr<FileChunk> empty;
    serializeChunkPtr(out, empty);
    // The leading 01 marks a present pointer. The first 00 ends b's chain and the last 00 is the
    // empty pointer.
    EXPECT_EQ(data, fromHex("01 " + chunkFieldsNamed('a') + "01 " + chunkFieldsNamed('b') + "00 00"));

    ISerializer in(data);
    std::shared_ptr<FileChunk> back, cleared = std::make_shared<FileChunk>();
    serializeChunkPtr(in, back);
    // Reading a 00 presence byte resets a pointer that held a chunk.
    serializeChunkPtr(in, cleared);
    ASSERT_TRUE(back);
    EXPECT_EQ(chainLength(back.get()), 2);
    EXPECT_FALSE(cleared);
    // atEnd shows that both reads together used every written byte.
    EXPECT_TRUE(in.atEnd());
}

TEST(FileChunk, ClearKeepsTheCipher) {
    std::unique_ptr<FileChunk> chunk(makeChunk(u"a.c", 7, makeChunk(u"b.c", 7)));
    EXPECT_TRUE(chunk->hasStoredFile());
    // clear empties the stored-file fields and drops the link to the rest of the chain, but keeps
    // the cipher.
    chunk->clear();
    EXPECT_FALSE(chunk->hasStoredFile());
    EXPECT_TRUE(chunk->md5Hash.IsEmpty() && chunk->checksum.IsEmpty() &&
                chunk->location.mediumLabel.IsEmpty());
    EXPECT_EQ(chunk->storedSize, 0);
    EXPECT_FALSE(chunk->compressed);
    EXPECT_EQ(chunk->next, nullptr);
    EXPECT_EQ(chunk->cipher, u"AES");
}

TEST(StorableItemFactory, Table) {
    TestItemRegistration registration;
    struct Case {
        const char* code;
        bool parentIsRoot;
        const char* expected;  // class, or null for none
    };
    const Case cases[] = {
        {"chnk", false, "chunk"},   {"CHNK", false, nullptr},   {"file", true, "file"},
        {"fldr", false, "folder"},  {"olex", true, "mail v1"},  {"olex", false, "mail v0"},
        {"root", true, nullptr},    {"rdel", false, nullptr},   {"zzzz", false, nullptr},
    };
    for (const Case& c : cases) {
        // Packs the four characters low byte first, the same order makeTypeCode uses. Case
        // therefore matters: "CHNK" matches nothing.
        const DWORD code = static_cast<DWORD>(c.code[0]) | c.code[1] << 8 | c.code[2] << 16 | c.code[3] << 24;
        std::unique_ptr<StorableItem> item(createStorableItem(code, nullptr, c.parentIsRoot));
        // The mail and folder doubles derive from the file double, so they are tested before
        // falling back to "file".
        std::string made = !item ? "" : dynamic_cast<FileChunk*>(item.get()) ? "chunk"
                                     : dynamic_cast<TestMailBackupItem*>(item.get())
                                         ? "mail v" + std::to_string(static_cast<TestMailBackupItem*>(item.get())->version)
                                     : dynamic_cast<TestFolderBackupItem*>(item.get()) ? "folder"
                                                                                       : "file";
        EXPECT_EQ(made, c.expected ? c.expected : "") << c.code << " " << c.parentIsRoot;
    }
}

TEST(StorableItemFactory, RegistrationCanBeUndone) {
    { TestItemRegistration registration; }
    // The registration's destructor registers null for its types, so the factory makes nothing
    // once it is gone.
    EXPECT_EQ(createStorableItem(FileItemType, nullptr, false), nullptr);
}

TEST(BackupItem, Prefixes) {
    struct Case {
        const char16_t* path;
        const char16_t* prefix;  // null: none
        const char16_t* stripped;
    };
    const Case cases[] = {
        {u"///O/Inbox", u"///O/", u"Inbox"},    {u"///E/Mail", u"///E/", u"Mail"},
        {u"///97/pst", u"///97/", u"pst"},      {u"///WAB/", u"///WAB/", u""},
        {u"///FT/Images", u"///FT/", u"Images"}, {u"///FTC/All", u"///FTC/", u"All"},
        {u"/home/u/f.txt", nullptr, u"/home/u/f.txt"}, {u"///o/lower", nullptr, u"///o/lower"},
    };
    for (const Case& c : cases) {
        // A prefix is "///" followed by a known upper-case tag and a slash; "///o/" is not one.
        EXPECT_EQ(BackupItem::HasNoPrefix(c.path), c.prefix == nullptr) << CString(c.path);
        // Without a prefix the path comes back as it is; "///WAB/" strips to an empty string.
        EXPECT_EQ(BackupItem::StripPrefix(c.path), c.stripped) << CString(c.path);
        if (c.prefix) {
            EXPECT_EQ(BackupItem::GetPrefix(c.path), c.prefix);
        } else {
            try {
                // With no prefix, GetPrefix throws, and the message ends with the path.
                BackupItem::GetPrefix(c.path);
                ADD_FAILURE() << "no exception";
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), "[ BackupItem::GetPrefix ] String has no prefix: " +
                                                     CString(c.path).toUtf8());
            }
        }
    }
}

TEST(BackupItem, FreshFlags) {
    STRING_COPY_ALARMS_OFF
    TestFileBackupItem item(u"/x", nullptr);
    STRING_COPY_ALARMS_ON
    EXPECT_FALSE(item.updated);
    EXPECT_FALSE(item.processed);
    // A new item starts as not updated and not processed, and it reports that it is stored.
    EXPECT_TRUE(item.isStored());
}
