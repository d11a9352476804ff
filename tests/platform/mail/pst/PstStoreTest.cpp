/*
 * Tests PstStore, a mail store kept in an SQLite file, together with its helpers. The helpers
 * covered are entry-id encoding, property-map lookups and date conversion. The store tests go from
 * template creation and typed property round trips, through copy, move and delete rules with
 * observer notifications, to durability: failed commits, a writer killed mid-write, concurrent
 * writers in threads and in a child process, and rejection of damaged or foreign files. makeStore
 * builds each store in a TempTree (template, open, mailbox folders). TearDown resets fault points
 * and then requires that every store and COM object has been released, so a test that keeps a
 * shared_ptr fails there.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/com/ComObject.h"
#include "platform/errors/Faults.h"
#include "platform/files/FileApi.h"
#include "platform/mail/pst/PropertyMap.h"
#include "platform/mail/pst/PstStore.h"
#include "platform/text/Utf.h"
#include "platform/time/FileTime.h"
#include "support/ChildProcess.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"

namespace {

using namespace platform::pst;
namespace fs = std::filesystem;

FILETIME fileTime(uint64_t ticks) {
    return platform::fileTimeFromTicks(ticks);
}

class PstStoreTest : public ::testing::Test {
protected:
    // Faults are reset first so that a point left armed cannot reach the next test. The two counts
    // are checked after the test body's locals are gone but while tree_ still exists.
    void TearDown() override {
        platform::faults::reset();
        EXPECT_EQ(PstStore::openStoreCount(), 0u);
        EXPECT_EQ(platform::com::liveObjects(), 0u);
    }

    // Uses EXPECT rather than ASSERT, so a failed open returns a null store with the failure
    // recorded. createMailboxFolders adds the role folders such as Inbox, which the bare template
    // lacks.
    std::shared_ptr<PstStore> makeStore(const std::string& name, StoreFormat format = StoreFormat::Unicode) {
        std::shared_ptr<PstStore> store;
        EXPECT_EQ(PstStore::createTemplateStore(tree_.at(name), format), S_OK);
        EXPECT_EQ(PstStore::open(tree_.at(name), store), S_OK);
        if (store) {
            EXPECT_EQ(store->createMailboxFolders(), S_OK);
        }
        return store;
    }

    // Returns 0 if the store has no folder for the role; the failure is still recorded.
    static NodeId folderOf(PstStore& store, FolderRole role) {
        NodeId node = 0;
        EXPECT_EQ(store.roleFolder(role, node), S_OK);
        return node;
    }

    // Saves a note with only a subject and returns the new node, or 0 with a recorded failure.
    static NodeId addMessage(PstStore& store, NodeId folder, const std::u16string& subject) {
        NodeId node = 0;
        EXPECT_EQ(store.saveMessage(node, folder, u"IPM.Note", {{PR_SUBJECT_W, subject}}), S_OK);
        return node;
    }

    // Subjects come in the order that messages() lists them. std::get throws if a subject is
    // stored as anything other than UTF-16 text.
    static std::vector<std::u16string> subjects(PstStore& store, NodeId folder) {
        std::vector<MessageInfo> list;
        EXPECT_EQ(store.messages(folder, list), S_OK);
        std::vector<std::u16string> out;
        for (const MessageInfo& m : list) {
            PropValue subject;
            EXPECT_EQ(store.property(m.node, PR_SUBJECT_W, subject), S_OK);
            out.push_back(std::get<std::u16string>(subject));
        }
        return out;
    }

    // Declared in the fixture so it outlives TearDown's checks; store files stay on disk until
    // then.
    testsupport::TempTree tree_;
};

// The thread tests, which also run under TSan.
class PstStoreConcurrency : public PstStoreTest {};

// An entry id is 24 bytes: four zero flag bytes, the 16 store bytes, then the node in
// little-endian order, so 0x01020304 becomes 04 03 02 01. The text form is the same bytes in 48
// upper-case hex digits.
TEST(PstEntryId, HasTheGoldenBytesAndText) {
    EntryId id;
    for (uint8_t i = 0; i < 16; ++i) id.store[i] = i;
    id.node = 0x01020304;
    const Binary expected{0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 4, 3, 2, 1};
    EXPECT_EQ(id.bytes(), expected);
    EXPECT_EQ(id.text(), CString(u"00000000000102030405060708090A0B0C0D0E0F04030201"));
    EXPECT_EQ(EntryId::fromBytes(expected), id);
    // Parsing accepts lower-case hex even though text() writes upper case.
    EXPECT_EQ(EntryId::fromText(u"00000000000102030405060708090a0b0c0d0e0f04030201"), id);

    Binary flagged = expected;
    // Each malformed form must be rejected: a nonzero flag byte, 23 bytes, 46 hex digits, or a
    // character that is not hex.
    flagged[0] = 1;
    EXPECT_FALSE(EntryId::fromBytes(flagged));
    EXPECT_FALSE(EntryId::fromBytes(Binary(expected.begin(), expected.end() - 1)));
    EXPECT_FALSE(EntryId::fromText(u"00000000000102030405060708090A0B0C0D0E0F040302"));
    EXPECT_FALSE(EntryId::fromText(u"00000000000102030405060708090A0B0C0D0E0F0403020G"));
}

TEST(PstPropertyMap, GivesClassesKindsAndUniqueNamedTags) {
    struct ClassCase {
        const char16_t* messageClass;
        LONG objectClass;
    };
    // Class matching ignores case ("ipm.appointment") and follows dot-separated prefixes
    // ("IPM.TaskRequest.Accept"). IPM.Tasks and IPM.Notebook match no longer entry and get 43, the
    // same as IPM.Note.
    const ClassCase classes[] = {
        {u"IPM.Note", 43},
        {u"IPM.Note.SMIME", 43},
        {u"ipm.appointment", 26},
        {u"IPM.Contact", 40},
        {u"IPM.DistList", 69},
        {u"IPM.Task", 48},
        {u"IPM.TaskRequest", 49},
        {u"IPM.TaskRequest.Accept", 49},
        {u"IPM.StickyNote", 44},
        {u"IPM.Activity", 42},
        {u"IPM.Post", 45},
        {u"REPORT.IPM.Note.NDR", 46},
        {u"IPM.Document.Word.Document.8", 41},
        {u"IPM.Remote", 47},
        {u"IPM.Schedule.Meeting.Request", 53},
        {u"IPM.Notebook", 43},
        {u"IPM.Tasks", 43},
    };
    for (const ClassCase& c : classes)
        EXPECT_EQ(objectClassOf(c.messageClass), c.objectClass) << platform::utf16ToUtf8(c.messageClass);

    struct KindCase {
        const char16_t* containerClass;
        LONG itemType;
        LONG kind;
    };
    // An empty container class gets item type 0, as IPF.Note does. Each item type maps to a folder
    // kind, and that kind maps back to its container class.
    const KindCase kinds[] = {{u"IPF.Note", 0, 6},       {u"", 0, 6},          {u"IPF.Appointment", 1, 9},
                              {u"IPF.Contact", 2, 10},   {u"IPF.Task", 3, 13}, {u"IPF.Journal", 4, 11},
                              {u"IPF.StickyNote", 5, 12}};
    for (const KindCase& k : kinds) {
        EXPECT_EQ(defaultItemTypeOf(k.containerClass), k.itemType);
        EXPECT_EQ(folderKindOf(k.itemType), k.kind);
        // The empty class is skipped because its kind maps back to "IPF.Note", not to "".
        if (*k.containerClass) {
            EXPECT_EQ(containerClassOfKind(k.kind), std::u16string(k.containerClass));
        }
    }
    // Item type 6 has no folder kind, and kind 3 has no container class; both lookups return an
    // empty result.
    EXPECT_FALSE(folderKindOf(6));
    EXPECT_FALSE(containerClassOfKind(3));

    // Member names must be unique across the whole map. Named properties (id 0x8000 and above)
    // must stay at or below 0xFFFE and must not share an id.
    std::set<std::u16string> names;
    std::map<ULONG, std::u16string> namedIds;
    for (const MappedProperty& p : propertyMap()) {
        EXPECT_TRUE(names.insert(p.name).second) << platform::utf16ToUtf8(p.name);
        if (PROP_ID(p.tag) >= 0x8000) {
            EXPECT_LE(PROP_ID(p.tag), 0xFFFEu);
            EXPECT_TRUE(namedIds.emplace(PROP_ID(p.tag), p.name).second) << platform::utf16ToUtf8(p.name);
        }
    }
    // Name lookup ignores case: "email1address" finds the Email1Address entry.
    ASSERT_TRUE(findProperty(u"email1address"));
    EXPECT_EQ(findProperty(u"Email1Address")->type(), PT_UNICODE);
    EXPECT_EQ(findProperty(u"Birthday")->tag, PR_BIRTHDAY);
    EXPECT_FALSE(findProperty(u"NoSuchMember"));
}

TEST(PstOleDate, TurnsStoredTimesIntoLocalDatesAndBack) {
    // The zone puts local summer time two hours ahead of UTC, which is why the local fields below
    // are 12:00 for 10:00 UTC.
    testsupport::ScopedTimeZone zone("Europe/Berlin");
    // 2026-07-01 10:00:00.123 UTC is 12:00:00.123 summer time.
    SYSTEMTIME utcFields{2026, 7, 0, 1, 10, 0, 0, 123};
    FILETIME utc;
    ASSERT_TRUE(SystemTimeToFileTime(&utcFields, &utc));
    SYSTEMTIME localFields{2026, 7, 0, 1, 12, 0, 0, 123};
    DATE expected = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&localFields, &expected));
    // localOleDate converts a UTC FILETIME to a local OLE date, keeping the milliseconds, and
    // utcFileTime converts that date back to the same FILETIME.
    EXPECT_DOUBLE_EQ(localOleDate(utc), expected);
    ASSERT_TRUE(utcFileTime(expected));
    EXPECT_TRUE(*utcFileTime(expected) == utc);

    // A missing time and kNoDate correspond in both directions.
    EXPECT_EQ(localOleDate(std::nullopt), kNoDate);
    EXPECT_FALSE(utcFileTime(kNoDate));
}

TEST_F(PstStoreTest, TemplatesHaveTheirFormatNameAndFolders) {
    struct Case {
        StoreFormat format;
        const char16_t* displayName;
    };
    // The two formats differ in their display names; their folder layout is the same.
    for (const Case& c : {Case{StoreFormat::Ansi, u"Brimvel"}, Case{StoreFormat::Unicode, u"Personal Folders"}}) {
        // Files are named after the enum's integer value; the opens of 14.pst and 23.pst at the
        // end depend on these names.
        const CString path = tree_.at(std::to_string(static_cast<int>(c.format)) + ".pst");
        ASSERT_EQ(PstStore::createTemplateStore(path, c.format), S_OK);
        struct stat st {};
        ASSERT_EQ(::stat(platform::utf16ToUtf8(path.GetString()).c_str(), &st), 0);
        // A new store file is readable and writable by its owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        std::shared_ptr<PstStore> store;
        ASSERT_EQ(PstStore::open(path, store), S_OK);
        EXPECT_EQ(store->format(), c.format);
        EXPECT_EQ(store->displayName(), c.displayName);

        std::vector<FolderInfo> top;
        ASSERT_EQ(store->subfolders(folderOf(*store, FolderRole::Root), top), S_OK);
        ASSERT_EQ(top.size(), 2u);
        EXPECT_EQ(top[0].name, u"Top of Personal Folders");
        EXPECT_EQ(top[0].role, FolderRole::IpmSubtree);
        EXPECT_EQ(top[1].name, u"Search Root");
        EXPECT_EQ(top[1].role, FolderRole::SearchRoot);
        std::vector<FolderInfo> ipm;
        ASSERT_EQ(store->subfolders(top[0].node, ipm), S_OK);
        ASSERT_EQ(ipm.size(), 1u);
        EXPECT_EQ(ipm[0].name, u"Deleted Items");
        EXPECT_EQ(ipm[0].role, FolderRole::DeletedItems);
        // The root folder always has node 1 in a template.
        EXPECT_EQ(folderOf(*store, FolderRole::Root), 1u);
        NodeId none = 0;
        // A template has only Deleted Items under the top folder, so asking for the Inbox gives
        // MAPI_E_NOT_FOUND.
        EXPECT_EQ(store->roleFolder(FolderRole::Inbox, none), MAPI_E_NOT_FOUND);
    }
    // Two stores never share a UID.
    std::shared_ptr<PstStore> a, b;
    ASSERT_EQ(PstStore::open(tree_.at("14.pst"), a), S_OK);
    ASSERT_EQ(PstStore::open(tree_.at("23.pst"), b), S_OK);
    EXPECT_NE(a->uid(), b->uid());
}

TEST_F(PstStoreTest, OpeningTheSameFileTwiceGivesTheSameStore) {
    auto store = makeStore("a.pst");
    std::shared_ptr<PstStore> again;
    ASSERT_EQ(PstStore::open(tree_.at("a.pst"), again), S_OK);
    // open returns the already-open object for a path while it is alive, instead of opening a
    // second one.
    EXPECT_EQ(again.get(), store.get());
    std::shared_ptr<PstStore> missing;
    // A missing file is not created: open gives MAPI_E_NOT_FOUND and leaves the out pointer null.
    EXPECT_EQ(PstStore::open(tree_.at("missing.pst"), missing), MAPI_E_NOT_FOUND);
    EXPECT_FALSE(missing);
}

TEST_F(PstStoreTest, EveryTypeRoundTripsThroughTheFile) {
    // The string includes a lone surrogate, which is not valid UTF-16, and must still come back
    // unchanged.
    const std::u16string tricky = u"Gr\u00FC\u00DFe \U0001F600 lone \xD800 end";
    struct Case {
        ULONG tag;
        PropValue value;
    };
    const std::vector<Case> cases{
        {PROP_TAG(PT_SHORT, 0x6601), int16_t{-7}},
        {PROP_TAG(PT_LONG, 0x6602), int32_t{-123456}},
        {PROP_TAG(PT_DOUBLE, 0x6603), 3.25},
        {PROP_TAG(PT_APPTIME, 0x6604), 46000.75},
        {PROP_TAG(PT_BOOLEAN, 0x6605), true},
        {PROP_TAG(PT_BOOLEAN, 0x6606), false},
        {PROP_TAG(PT_I8, 0x6607), int64_t{-(int64_t{1} << 40)}},
        {PROP_TAG(PT_UNICODE, 0x6608), tricky},
        {PROP_TAG(PT_UNICODE, 0x6609), std::u16string()},
        {PROP_TAG(PT_SYSTIME, 0x660A), fileTime(0x01DC123456789ABCull)},
        {PROP_TAG(PT_BINARY, 0x660B), Binary{0, 1, 2, 255}},
        {PROP_TAG(PT_BINARY, 0x660C), Binary{}},
        {PROP_TAG(PT_MV_BINARY, 0x660D), std::vector<Binary>{{1}, {}, {2, 3}}},
        {PROP_TAG(PT_MV_UNICODE, 0x660E), std::vector<std::u16string>{u"a", u"", tricky}},
    };
    // Declared outside the block so that it is still known after the first store object is
    // destroyed.
    NodeId node = 0;
    {
        // The store is dropped at the end of this block, so the open below reads from the file
        // rather than from the cached object.
        auto store = makeStore("a.pst");
        PropertyBag bag;
        for (const Case& c : cases) bag[c.tag] = c.value;
        bag[PROP_TAG(PT_STRING8, 0x660F)] = std::string("narrow \xC3\xA4");
        ASSERT_EQ(store->saveMessage(node, folderOf(*store, FolderRole::Inbox), u"IPM.Note", bag), S_OK);
    }
    std::shared_ptr<PstStore> store;
    ASSERT_EQ(PstStore::open(tree_.at("a.pst"), store), S_OK);
    for (const Case& c : cases) {
        PropValue value;
        ASSERT_EQ(store->property(node, c.tag, value), S_OK) << std::hex << c.tag;
        EXPECT_TRUE(value == c.value) << std::hex << c.tag;
    }
    // Text is kept as UTF-16 and served as UTF-8 under the ANSI tag.
    PropValue value;
    ASSERT_EQ(store->property(node, PROP_TAG(PT_UNICODE, 0x660F), value), S_OK);
    EXPECT_EQ(std::get<std::u16string>(value), u"narrow \u00E4");
    // The reverse also holds: a Unicode property read under the STRING8 tag comes back as UTF-8.
    ASSERT_EQ(store->property(node, PROP_TAG(PT_STRING8, 0x6608), value), S_OK);
    EXPECT_EQ(std::get<std::string>(value), platform::utf16ToUtf8(tricky));
    // A tag that was never written gives MAPI_E_NOT_FOUND.
    EXPECT_EQ(store->property(node, PROP_TAG(PT_LONG, 0x6610), value), MAPI_E_NOT_FOUND);
    // A value of another type than its tag's is refused.
    EXPECT_EQ(store->writeProperties(node, {{PROP_TAG(PT_LONG, 0x6611), std::u16string(u"x")}}), MAPI_E_INVALID_TYPE);
}

TEST_F(PstStoreTest, EveryMappedMemberRoundTrips) {
    auto store = makeStore("a.pst");
    const NodeId contacts = folderOf(*store, FolderRole::Contacts);
    // Sample values depend on the member's index, so two members swapped in storage would not
    // compare equal. The default branch fails the test for any type used in the map that has no
    // sample.
    auto sample = [](ULONG type, size_t i) -> PropValue {
        switch (type) {
            case PT_LONG:
                return static_cast<int32_t>(i * 7);
            case PT_DOUBLE:
                return 0.5 + static_cast<double>(i);
            case PT_BOOLEAN:
                return true;
            case PT_UNICODE:
                return u"value \U0001F600 " + platform::utf8ToUtf16(std::to_string(i));
            case PT_SYSTIME:
                return fileTime(0x01DC000000000000ull + i);
            case PT_BINARY:
                return Binary{static_cast<uint8_t>(i), 0, 9};
            case PT_MV_BINARY:
                return std::vector<Binary>{{static_cast<uint8_t>(i)}, {1, 2}};
            case PT_MV_UNICODE:
                return std::vector<std::u16string>{u"one", u"two"};
            default:
                ADD_FAILURE() << "no sample for type " << type;
                return int32_t{0};
        }
    };
    // The store computes these two itself, so they are left out of what is written and checked
    // separately below.
    const std::set<ULONG> computed{PR_ENTRYID, PR_MESSAGE_CLASS_W};
    PropertyBag bag;
    for (size_t i = 0; i < propertyMap().size(); ++i) {
        const MappedProperty& p = propertyMap()[i];
        if (!computed.count(p.tag)) bag[p.tag] = sample(p.type(), i);
    }
    // Saving stamps the modification time: the sample's is not kept.
    bag.erase(PR_LAST_MODIFICATION_TIME);
    NodeId node = 0;
    ASSERT_EQ(store->saveMessage(node, contacts, u"IPM.Contact", bag), S_OK);
    PropertyBag read;
    ASSERT_EQ(store->properties(node, read), S_OK);
    // Only written tags are compared; the store may return more properties than were saved.
    for (const auto& [tag, value] : bag) EXPECT_TRUE(read[tag] == value) << std::hex << tag;
    EXPECT_TRUE(read[PR_ENTRYID] == PropValue(store->entryId(node).bytes()));
    EXPECT_TRUE(read[PR_MESSAGE_CLASS_W] == PropValue(std::u16string(u"IPM.Contact")));
}

TEST_F(PstStoreTest, ABigAttachmentRoundTrips) {
    Binary data(20 * 1024 * 1024);
    // Fills 20 MiB with a varying byte pattern so that a misplaced or truncated chunk cannot
    // compare equal by accident.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    NodeId message = 0;
    {
        auto store = makeStore("a.pst");
        message = addMessage(*store, folderOf(*store, FolderRole::Inbox), u"with attachment");
        NodeId attachment = 0;
        ASSERT_EQ(
            store->addAttachment(
                message, {{PR_ATTACH_DATA_BIN, data}, {PR_ATTACH_FILENAME_W, std::u16string(u"big.bin")}}, attachment),
            S_OK);
    }
    std::shared_ptr<PstStore> store;
    ASSERT_EQ(PstStore::open(tree_.at("a.pst"), store), S_OK);
    std::vector<NodeId> attachments;
    ASSERT_EQ(store->attachments(message, attachments), S_OK);
    ASSERT_EQ(attachments.size(), 1u);
    PropValue value;
    ASSERT_EQ(store->property(attachments[0], PR_ATTACH_DATA_BIN, value), S_OK);
    EXPECT_TRUE(std::get<Binary>(value) == data);
    // Adding an attachment also sets PR_HASATTACH on its message.
    ASSERT_EQ(store->property(message, PR_HASATTACH, value), S_OK);
    EXPECT_TRUE(std::get<bool>(value));
}

TEST_F(PstStoreTest, FoldersOpenWhenTheyExistAndCountTheirMessages) {
    auto store = makeStore("a.pst");
    const NodeId inbox = folderOf(*store, FolderRole::Inbox);
    NodeId first = 0, second = 0;
    bool created = false;
    // createFolder returns the existing folder when an exact name match exists, and reports
    // through created whether it made a new one.
    ASSERT_EQ(store->createFolder(inbox, u"Projects", u"IPF.Note", first, &created), S_OK);
    EXPECT_TRUE(created);
    ASSERT_EQ(store->createFolder(inbox, u"Projects", u"IPF.Note", second, &created), S_OK);
    EXPECT_FALSE(created);
    EXPECT_EQ(first, second);
    ASSERT_EQ(store->createFolder(inbox, u"projects", u"IPF.Note", second, &created), S_OK);
    EXPECT_TRUE(created) << "names are compared exactly";

    addMessage(*store, first, u"a");
    addMessage(*store, first, u"b");
    PropValue count;
    // PR_CONTENT_COUNT counts only a folder's direct messages: 2 in Projects and 0 in its parent
    // Inbox.
    ASSERT_EQ(store->property(first, PR_CONTENT_COUNT, count), S_OK);
    EXPECT_EQ(std::get<int32_t>(count), 2);
    ASSERT_EQ(store->property(inbox, PR_CONTENT_COUNT, count), S_OK);
    EXPECT_EQ(std::get<int32_t>(count), 0);
    PropValue name;
    // The display name is also served as 8-bit text under the A tag.
    ASSERT_EQ(store->property(first, PR_DISPLAY_NAME_A, name), S_OK);
    EXPECT_EQ(std::get<std::string>(name), "Projects");
}

TEST_F(PstStoreTest, CopyMoveAndDeleteFollowTheIdAndTimeRules) {
    testsupport::ManualClock clock;
    auto store = makeStore("a.pst");
    auto other = makeStore("b.pst");
    const NodeId inbox = folderOf(*store, FolderRole::Inbox);
    const NodeId sent = folderOf(*store, FolderRole::SentMail);
    const NodeId deleted = folderOf(*store, FolderRole::DeletedItems);
    std::vector<StoreChange> changes;
    // The observer records changes in the order they happen; the kinds list at the end checks that
    // order.
    const uint64_t observer = store->addObserver([&changes](const StoreChange& c) { changes.push_back(c); });

    const FILETIME created = clock.now();
    const NodeId original = addMessage(*store, inbox, u"first");
    clock.advance(60'000);
    NodeId saved = original;
    // Saving with an existing node, folder 0 and an empty class updates the message in place. It
    // keeps the node and class and stamps a new modification time.
    ASSERT_EQ(store->saveMessage(saved, 0, u"", {{PR_SUBJECT_W, std::u16string(u"second")}}), S_OK);
    EXPECT_EQ(saved, original);
    const FILETIME modified = clock.now();
    NodeId attachment = 0;
    // Adding an attachment also counts as a modification of the message (the second
    // MessageModified in the list below).
    ASSERT_EQ(store->addAttachment(original, {{PR_ATTACH_DATA_BIN, Binary{1, 2, 3}}}, attachment), S_OK);
    PropertyBag before;
    ASSERT_EQ(store->properties(original, before), S_OK);
    EXPECT_TRUE(before[PR_CREATION_TIME] == PropValue(created));
    EXPECT_TRUE(before[PR_LAST_MODIFICATION_TIME] == PropValue(modified));

    // A copy keeps every property and both times, under a new id.
    clock.advance(60'000);
    NodeId copy = 0;
    ASSERT_EQ(store->copyMessage(original, *store, inbox, copy), S_OK);
    // Messages and attachments take ids from one increasing sequence, so the copy's id is greater
    // than the attachment's.
    EXPECT_GT(copy, attachment);
    PropertyBag copied;
    ASSERT_EQ(store->properties(copy, copied), S_OK);
    for (const ULONG tag : {PR_CREATION_TIME, PR_LAST_MODIFICATION_TIME, PR_SUBJECT_W, PR_MESSAGE_CLASS_W})
        EXPECT_TRUE(copied[tag] == before[tag]) << std::hex << tag;
    EXPECT_FALSE(copied[PR_ENTRYID] == before[PR_ENTRYID]);
    std::vector<NodeId> copiedAttachments;
    ASSERT_EQ(store->attachments(copy, copiedAttachments), S_OK);
    ASSERT_EQ(copiedAttachments.size(), 1u);
    PropValue data;
    ASSERT_EQ(store->property(copiedAttachments[0], PR_ATTACH_DATA_BIN, data), S_OK);
    EXPECT_TRUE(data == PropValue(Binary{1, 2, 3}));

    // A move keeps the id within the store...
    NodeId moved = 0;
    // A move within one store keeps the node, and the old entry id still resolves to it.
    ASSERT_EQ(store->moveMessage(copy, *store, sent, moved), S_OK);
    EXPECT_EQ(moved, copy);
    MessageInfo info;
    ASSERT_EQ(store->message(copy, info), S_OK);
    EXPECT_EQ(info.folder, sent);
    NodeKind kind;
    NodeId resolved = 0;
    ASSERT_EQ(store->resolve(store->entryId(copy).bytes(), kind, resolved), S_OK);
    EXPECT_EQ(resolved, copy);
    EXPECT_EQ(kind, NodeKind::Message);

    // ... and takes a new one in another store, keeping the times.
    const NodeId otherInbox = folderOf(*other, FolderRole::Inbox);
    NodeId across = 0;
    // Moving to another store removes the message from the source store. The new entry id carries
    // the other store's bytes, so the source rejects it as MAPI_E_INVALID_ENTRYID.
    ASSERT_EQ(store->moveMessage(copy, *other, otherInbox, across), S_OK);
    EXPECT_EQ(store->message(copy, info), MAPI_E_NOT_FOUND);
    EXPECT_EQ(store->resolve(store->entryId(copy).bytes(), kind, resolved), MAPI_E_NOT_FOUND);
    EXPECT_EQ(store->resolve(other->entryId(across).bytes(), kind, resolved), MAPI_E_INVALID_ENTRYID);
    PropertyBag arrived;
    ASSERT_EQ(other->properties(across, arrived), S_OK);
    EXPECT_TRUE(arrived[PR_CREATION_TIME] == before[PR_CREATION_TIME]);
    EXPECT_TRUE(arrived[PR_LAST_MODIFICATION_TIME] == before[PR_LAST_MODIFICATION_TIME]);
    EXPECT_TRUE(arrived[PR_ENTRYID] == PropValue(other->entryId(across).bytes()));

    // Delete moves to Deleted Items keeping the id, and from there for good.
    ASSERT_EQ(store->remove(original), S_OK);
    ASSERT_EQ(store->message(original, info), S_OK);
    EXPECT_EQ(info.folder, deleted);
    ASSERT_EQ(store->remove(original), S_OK);
    EXPECT_EQ(store->message(original, info), MAPI_E_NOT_FOUND);
    EXPECT_EQ(store->property(attachment, PR_ATTACH_DATA_BIN, data), MAPI_E_NOT_FOUND);
    EXPECT_EQ(store->remove(deleted), MAPI_E_NO_ACCESS);

    // Folders go the same way; ids are never given out again.
    NodeId folder = 0;
    ASSERT_EQ(store->createFolder(inbox, u"Old", u"IPF.Note", folder), S_OK);
    const NodeId inside = addMessage(*store, folder, u"inside");
    ASSERT_EQ(store->remove(folder), S_OK);
    FolderInfo folderInfo;
    ASSERT_EQ(store->folder(folder, folderInfo), S_OK);
    EXPECT_EQ(folderInfo.parent, deleted);
    ASSERT_EQ(store->remove(folder), S_OK);
    EXPECT_EQ(store->message(inside, info), MAPI_E_NOT_FOUND);
    // A new message gets an id above every deleted one, so deleted ids are not given out again.
    EXPECT_GT(addMessage(*store, inbox, u"new"), inside);

    using K = StoreChange::Kind;
    std::vector<K> kinds;
    for (const StoreChange& c : changes) kinds.push_back(c.kind);
    // Traced in order: create, save, attach, copy, move within, move across (the source sees only
    // a deletion), two removes, folder create, message inside, two folder removes (no separate
    // deletion for the message inside), and the last message.
    EXPECT_EQ(kinds,
              (std::vector<K>{K::MessageCreated, K::MessageModified, K::MessageModified, K::MessageCreated,
                              K::MessageMoved, K::MessageDeleted, K::MessageMoved, K::MessageDeleted, K::FolderCreated,
                              K::MessageCreated, K::FolderMoved, K::FolderDeleted, K::MessageCreated}));
    store->removeObserver(observer);
}

TEST_F(PstStoreTest, AFailedCommitChangesNothing) {
    auto store = makeStore("a.pst");
    const NodeId inbox = folderOf(*store, FolderRole::Inbox);
    int notified = 0;
    store->addObserver([&notified](const StoreChange&) { ++notified; });
    {
        // The fault fails exactly one commit; leaving the scope disarms it.
        platform::faults::ScopedFault fault("PstStore.commit", platform::faults::Rule::once(MAPI_E_DISK_ERROR));
        NodeId node = 0;
        EXPECT_EQ(store->saveMessage(node, inbox, u"IPM.Note", {}), MAPI_E_DISK_ERROR);
        // On failure the out node stays 0, no observer is called and the inbox stays empty.
        EXPECT_EQ(node, 0u);
    }
    EXPECT_EQ(notified, 0);
    EXPECT_TRUE(subjects(*store, inbox).empty());
    addMessage(*store, inbox, u"after");
    EXPECT_EQ(notified, 1);
}

TEST_F(PstStoreTest, AByteCopyTakenWhileTheStoreIsOpenOpensComplete) {
    auto store = makeStore("a.pst");
    const NodeId inbox = folderOf(*store, FolderRole::Inbox);
    for (int i = 0; i < 50; ++i) addMessage(*store, inbox, u"message " + platform::utf8ToUtf16(std::to_string(i)));
    // The copy is taken with the store still open, so every committed write must already be in the
    // main file.
    fs::copy_file(tree_ / "a.pst", tree_ / "copy.pst");
    const auto expected = subjects(*store, inbox);

    std::shared_ptr<PstStore> copy;
    ASSERT_EQ(PstStore::open(tree_.at("copy.pst"), copy), S_OK);
    // A different path gives a different object, even though its content is the same.
    EXPECT_NE(copy.get(), store.get());
    EXPECT_EQ(copy->check(), S_OK);
    EXPECT_EQ(subjects(*copy, inbox), expected);
    EXPECT_EQ(expected.size(), 50u);
}

// A clock whose every sleep ends the process, as a crash would.
class KillingClock final : public platform::Clock {
public:
    // Only sleep matters here; the other overrides return fixed values and do nothing.
    FILETIME now() override { return fileTime(0x01DC000000000000ull); }
    uint64_t ticks() override { return 0; }
    // SIGKILL ends the process at once, so no destructor, flush or rollback runs.
    void sleep(DWORD) override { ::kill(::getpid(), SIGKILL); }
    DWORD wait(HANDLE, DWORD) override { return 0; }
    uint64_t schedule(uint64_t, Work) override { return 0; }
    bool cancel(uint64_t) override { return false; }
};

TEST_F(PstStoreTest, AWriterKilledInMidWriteLeavesThePreviousState) {
    NodeId inbox = 0;
    {
        auto store = makeStore("a.pst");
        inbox = folderOf(*store, FolderRole::Inbox);
        addMessage(*store, inbox, u"before");
    }
    const fs::path file = tree_ / "a.pst";
    const auto sizeBefore = fs::file_size(file);

    // The write runs in a child process so that the kill ends the child and not the test.
    const auto child = testsupport::runInChild([&] {
        KillingClock killing;
        platform::setClock(&killing);
        // The delay of the commit's fault point, taken once the big write
        // has spilled into the file, ends the process.
        platform::faults::arm("PstStore.commit", platform::faults::Rule::always(S_OK).after(1));
        std::shared_ptr<PstStore> store;
        if (PstStore::open(tree_.at("a.pst"), store) != S_OK) _exit(2);
        NodeId node = 0;
        // A body of 10M UTF-16 characters is large enough that the transaction spills into the
        // file before the commit point is reached.
        store->saveMessage(node, inbox, u"IPM.Note", {{PR_BODY_W, std::u16string(10 * 1024 * 1024, u'x')}});
        // Reaching this exit means the process was not killed; the assertion below then reports
        // exit code 3.
        _exit(3);
    });
    ASSERT_EQ(child.signal, SIGKILL) << child.exitCode;
    // After the kill a journal is left behind and the file has grown, so the reopen below really
    // has to roll back.
    ASSERT_TRUE(fs::exists(tree_ / "a.pst-journal"));
    ASSERT_GT(fs::file_size(file), sizeBefore) << "the write had not reached the file";

    std::shared_ptr<PstStore> store;
    // Opening rolls back the interrupted write: only "before" remains, the store checks clean and
    // the journal is gone.
    ASSERT_EQ(PstStore::open(tree_.at("a.pst"), store), S_OK);
    EXPECT_EQ(subjects(*store, inbox), std::vector<std::u16string>{u"before"});
    EXPECT_EQ(store->check(), S_OK);
    EXPECT_FALSE(fs::exists(tree_ / "a.pst-journal"));
}

TEST_F(PstStoreTest, AChildProcessWritingTheSameStoreIsSerialisedWithThisOne) {
    constexpr int kEach = 80;
    auto store = makeStore("a.pst");
    const NodeId inbox = folderOf(*store, FolderRole::Inbox);
    testsupport::ProcessSignal started;
    // The child opens its own store object, and posts started only after that open succeeds; exit
    // codes 2 and 3 tell which step failed.
    testsupport::BackgroundChild child([&] {
        // Its own store object, with its own lock: the parent's is not shared.
        std::shared_ptr<PstStore> own;
        if (PstStore::open(tree_.at("a.pst"), own) != S_OK || own.get() == store.get()) return 2;
        started.post();
        for (int i = 0; i < kEach; ++i) {
            NodeId node = 0;
            if (own->saveMessage(node, inbox, u"IPM.Note", {{PR_SUBJECT_W, std::u16string(u"child")}}) != S_OK)
                return 3;
        }
        return 0;
    });
    // Waiting until the child has opened the store makes the two writers overlap rather than run
    // one after the other.
    ASSERT_TRUE(started.wait(10'000));
    for (int i = 0; i < kEach; ++i) addMessage(*store, inbox, u"parent");
    ASSERT_EQ(child.wait(), 0);

    std::vector<MessageInfo> list;
    ASSERT_EQ(store->messages(inbox, list), S_OK);
    std::set<NodeId> nodes;
    for (const MessageInfo& m : list) nodes.insert(m.node);
    // 160 distinct nodes show that the two processes were never given the same id.
    EXPECT_EQ(nodes.size(), 2u * kEach);
    const auto all = subjects(*store, inbox);
    EXPECT_EQ(std::count(all.begin(), all.end(), u"child"), kEach);
    EXPECT_EQ(store->check(), S_OK);
}

TEST_F(PstStoreConcurrency, OpeningAndClosingTheFileWhileTwoThreadsWriteLeavesItClean) {
    constexpr int kEach = 60;
    auto store = makeStore("a.pst");
    const NodeId inbox = folderOf(*store, FolderRole::Inbox);
    const CString path = tree_.at("a.pst");
    std::atomic<bool> done{false};
    std::atomic<int> opens{0};
    // Keeps opening and closing its own handle on the file while the writers run; opens > 0
    // confirms that it really ran alongside them.
    std::thread opener([&] {
        while (!done) {
            const HANDLE file = CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                ++opens;
                CloseHandle(file);
            }
        }
    });
    // Both threads write through the one shared store object.
    auto writer = [&](const std::u16string& subject) {
        for (int i = 0; i < kEach; ++i) addMessage(*store, inbox, subject);
    };
    std::thread first(writer, u"first");
    std::thread second(writer, u"second");
    first.join();
    second.join();
    done = true;
    opener.join();

    EXPECT_GT(opens.load(), 0);
    EXPECT_EQ(store->check(), S_OK);
    EXPECT_EQ(subjects(*store, inbox).size(), 2u * kEach);
}

// Runs SQL on a store file with the default SQLite, as another program would.
void runSql(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    // sqlite3_open creates a missing file, which the foreign-database case relies on after
    // deleting the store.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST_F(PstStoreTest, DamagedAndForeignFilesGiveCorruptStore) {
    {
        auto store = makeStore("good.pst");
        const NodeId inbox = folderOf(*store, FolderRole::Inbox);
        // Forty messages of 2000 characters make the file large enough that cutting it to half
        // leaves pages missing.
        for (int i = 0; i < 40; ++i) addMessage(*store, inbox, std::u16string(2000, u'a'));
    }
    const fs::path good = tree_ / "good.pst";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
    };
    // Each case damages a fresh copy of the good file. Besides broken bytes, it covers changes a
    // valid SQLite file could carry: an added trigger, table or column, a lowered next_node
    // counter and a second row in the store table.
    const std::vector<Case> cases{
        {"truncated", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2 + 100); }},
        {"empty", [](const fs::path& f) { fs::resize_file(f, 0); }},
        {"garbage",
         [](const fs::path& f) {
             std::ofstream out(f, std::ios::binary | std::ios::trunc);
             for (int i = 0; i < 8192; ++i) out.put(static_cast<char>(i * 131 + 7));
         }},
        {"header only",
         [](const fs::path& f) {
             std::string head(100, '\0');
             std::ifstream(f, std::ios::binary).read(head.data(), 100);
             std::ofstream out(f, std::ios::binary | std::ios::trunc);
             out << head << std::string(4000, '\x5A');
         }},
        {"trigger",
         [](const fs::path& f) {
             runSql(f, "CREATE TRIGGER wipe AFTER INSERT ON messages BEGIN DELETE FROM props; END");
         }},
        {"extra table", [](const fs::path& f) { runSql(f, "CREATE TABLE extra(a)"); }},
        {"other column", [](const fs::path& f) { runSql(f, "ALTER TABLE props ADD COLUMN b"); }},
        {"foreign database",
         [](const fs::path& f) {
             fs::remove(f);
             runSql(f, "CREATE TABLE store(a); INSERT INTO store VALUES(1)");
         }},
        {"reused node ids", [](const fs::path& f) { runSql(f, "UPDATE store SET next_node = 3"); }},
        {"second store row", [](const fs::path& f) { runSql(f, "INSERT INTO store SELECT * FROM store"); }},
    };
    for (const Case& c : cases) {
        const fs::path file = tree_ / (std::string(c.name) + ".pst");
        fs::copy_file(good, file);
        c.damage(file);
        std::shared_ptr<PstStore> store;
        // Every case must give MAPI_E_CORRUPT_STORE and leave the out pointer null.
        EXPECT_EQ(PstStore::open(CString(platform::utf8ToUtf16(file.string()).c_str()), store), MAPI_E_CORRUPT_STORE)
            << c.name;
        EXPECT_FALSE(store) << c.name;
    }
}

}  // namespace
