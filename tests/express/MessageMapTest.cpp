// The "oemm" message map record.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "backup/StorableItemFactory.h"
#include "express/ExpressRecords.h"
#include "express/MessageMap.h"

namespace {

using OEStore::MessageKey;
using OutlookX::MessageMap;
using OutlookX::OEFolderPath;

// Only the first and last bytes are set; the middle stays as a default key leaves it, which is
// zero in the expected layout below.
MessageKey keyOf(uint8_t first, uint8_t last = 0) {
    MessageKey key;
    key.bytes.front() = first;
    key.bytes.back() = last;
    return key;
}

OEFolderPath pathOf(std::initializer_list<const char16_t*> components) {
    OEFolderPath path;
    for (const char16_t* component : components) path.Append(CString(component));
    return path;
}

// The name that serialize gives is dropped; only the bytes matter here.
std::string recordOf(MessageMap& map) {
    std::string data;
    CString name;
    map.serialize(data, name);
    return data;
}

// Empty text means the record was read without a throw.
std::string readError(MessageMap& map, const std::string& data) {
    try {
        map.setMetaData(data, u"1");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

// An empty map is just a folder count of zero.
TEST(MessageMapTest, EmptyMapIsFourZeroBytes) {
    MessageMap map;
    EXPECT_EQ(recordOf(map), std::string(4, '\0'));
    MessageMap read;
    // The name comes from the second argument, not from the data.
    read.setMetaData(std::string(4, '\0'), u"3");
    EXPECT_TRUE(read.Folders().empty());
    EXPECT_EQ(read.GetName(), u"3");
}

TEST(MessageMapTest, OneFolderTwoKeysLayout) {
    MessageMap map;
    map.SetName(u"1");
    const OEFolderPath path = pathOf({u"A", u"Sent"});  // marker, "A", separator, "Sent": 7 units
    map.Add(path, keyOf(0x20));
    map.Add(path, keyOf(0x10, 0xFF));
    // Adding the same key twice keeps one copy, so the folder holds two keys.
    map.Add(path, keyOf(0x20));

    // Folder count 1, then the path's length in bytes, 14, for its 7 units.
    std::string expected("\x01\0\0\0\x0E\0\0\0", 8);
    expected += std::string("\x0B\0A\0\x0E\0S\0e\0n\0t\0", 14);
    expected += std::string("\x02\0\0\0", 4);
    // Keys are written in ascending order, the 0x10 key before the 0x20 one, 16 bytes each.
    expected += std::string(1, '\x10') + std::string(14, '\0') + '\xFF';
    expected += std::string(1, '\x20') + std::string(15, '\0');
    std::string data;
    CString name;
    map.serialize(data, name);
    // 8 + 14 + 4 + 2 × 16 = 58 bytes.
    ASSERT_EQ(data.size(), 58u);
    EXPECT_EQ(data, expected);
    EXPECT_EQ(name, u"1");

    MessageMap read;
    read.setMetaData(data, name);
    EXPECT_EQ(recordOf(read), data);
    // A second read of the same record into the same map leaves its serialization unchanged.
    read.setMetaData(data, name);
    EXPECT_EQ(recordOf(read), data);
}

TEST(MessageMapTest, PathsDifferingInCaseShareOneEntry) {
    MessageMap map;
    map.Add(pathOf({u"Main", u"Inbox"}), keyOf(1));
    map.Add(pathOf({u"MAIN", u"inbox"}), keyOf(2));
    // Paths are matched regardless of case, so both keys land in one folder.
    ASSERT_EQ(map.Folders().size(), 1u);
    EXPECT_TRUE(map.Contains(pathOf({u"main", u"INBOX"}), keyOf(1)));
    EXPECT_TRUE(map.Contains(pathOf({u"Main", u"Inbox"}), keyOf(2)));
}

TEST(MessageMapTest, ContainsCreatesNothingGetKeysAdds) {
    MessageMap map;
    const OEFolderPath path = pathOf({u"Main", u"Drafts"});
    // Asking about a missing folder leaves the map empty, while GetKeys below makes an empty entry
    // for it.
    EXPECT_FALSE(map.Contains(path, keyOf(1)));
    EXPECT_TRUE(map.Folders().empty());
    EXPECT_TRUE(map.GetKeys(path).empty());
    EXPECT_EQ(map.Folders().size(), 1u);
}

TEST(MessageMapTest, MergeKeepsEveryKeyOfBoth) {
    MessageMap first;
    MessageMap second;
    first.Add(pathOf({u"Main", u"Inbox"}), keyOf(1));
    second.AddAll(pathOf({u"Main", u"Inbox"}), {keyOf(2), keyOf(1)});
    second.Add(pathOf({u"Other", u"Inbox"}), keyOf(3));
    first.Merge(second);
    ASSERT_EQ(first.Folders().size(), 2u);
    // Key 1 is in both maps yet counts once.
    EXPECT_EQ(first.GetKeys(pathOf({u"Main", u"Inbox"})).size(), 2u);
    EXPECT_TRUE(first.Contains(pathOf({u"Other", u"Inbox"}), keyOf(3)));
}

TEST(MessageMapTest, OddPathLengthTakesLowerHalfAndSkipsAllBytes) {
    // The path length is 5 bytes, an odd number: 2 units are read, yet all 5 bytes are skipped, so
    // the key count starts right after the fifth byte.
    std::string data("\x01\0\0\0\x05\0\0\0", 8);
    data += std::string("\x0B\0A\0\x7F", 5);
    // One folder with one key of sixteen 0x33 bytes.
    data += std::string("\x01\0\0\0", 4) + std::string(16, '\x33');
    MessageMap map;
    map.setMetaData(data, u"1");
    MessageKey key;
    key.bytes.fill(0x33);
    EXPECT_TRUE(map.Contains(pathOf({u"A"}), key));
}

TEST(MessageMapTest, CutRecordFailsAndKeepsWhatWasRead) {
    MessageMap full;
    full.Add(pathOf({u"Main", u"Inbox"}), keyOf(1));
    full.Add(pathOf({u"Main", u"Inbox"}), keyOf(2));
    full.Add(pathOf({u"Main", u"Sent"}), keyOf(3));
    const std::string data = recordOf(full);
    // Folder count, "Main\x0EInbox" path, key count, two keys: the first
    // folder ends here.
    const size_t firstFolderEnd = 4 + 4 + 22 + 4 + 32;
    // Byte 34 is where the first folder's keys begin, right after its key count.
    const size_t firstKeysStart = firstFolderEnd - 32;
    // Every proper prefix, from empty to one byte short, must fail with the same text.
    for (size_t cut = 0; cut < data.size(); ++cut) {
        MessageMap map;
        EXPECT_EQ(readError(map, data.substr(0, cut)), "serialization error: not enough data") << cut;
        // Whatever was kept must come from the full map; nothing is made up.
        for (const auto& [path, keys] : map.Folders())
            for (const MessageKey& key : keys) EXPECT_TRUE(full.Contains(path, key)) << cut;
        // Every whole key before the cut is kept, the folder's first too.
        const size_t wholeKeys = cut < firstKeysStart ? 0 : std::min<size_t>((cut - firstKeysStart) / 16, 2);
        EXPECT_EQ(map.GetKeys(pathOf({u"Main", u"Inbox"})).size(), wholeKeys) << cut;
    }
}

TEST(MessageMapTest, HugeCountsFailAtOnce) {
    struct Case {
        const char* what;
        std::string data;
        // The whole keys the 16 bytes after the counts hold.
        size_t keysInData;
    };
    // A folder path of 2 bytes, one unit, which starts the keys case.
    const std::string path("\x02\0\0\0\x0B\0", 6);
    for (const Case& c : {Case{"folders", std::string("\xFF\xFF\xFF\xFF", 4), 0},
                          Case{"path", std::string("\x01\0\0\0\xFF\xFF\xFF\xFF", 8), 0},
                          Case{"keys", std::string("\x01\0\0\0", 4) + path + "\xFF\xFF\xFF\xFF", 1}}) {
        MessageMap map;
        // Only sixteen zero bytes follow each count, far fewer than the count asks for, so the
        // read must fail with the short-data text.
        EXPECT_EQ(readError(map, c.data + std::string(16, '\0')), "serialization error: not enough data") << c.what;
        size_t keysRead = 0;
        for (const auto& [folder, keys] : map.Folders()) keysRead += keys.size();
        // Only the keys case holds a whole key, sixteen zero bytes, and that key is kept.
        EXPECT_EQ(keysRead, c.keysInData) << c.what;
    }
}

TEST(MessageMapTest, FactoryMakesMessageMap) {
    // Records must be registered before the factory can make them.
    registerExpressRecords();
    std::unique_ptr<StorableItem> item(createStorableItem(MessageMapType, nullptr, false));
    ASSERT_NE(dynamic_cast<MessageMap*>(item.get()), nullptr);
    // The type code is made from the "oemm" tag.
    EXPECT_EQ(item->getType(), makeTypeCode("oemm"));
}

}  // namespace
