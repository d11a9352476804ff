// The Outlook Express / Windows Mail item ("oex2"): its record, its
// selection, its item path, its writing into the index (the conversion of an
// older "olex" record included), its chunk walk, and how the factory and the
// "///E/" selection make it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LegacyStorageWriter.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileChunk.h"
#include "backup/OSerializer.h"
#include "backup/StorableItemFactory.h"
#include "express/ExpressRecords.h"
#include "express/OEAccountsBackupItem.h"
#include "express/OEBackupItem2.h"
#include "express/OutlookExpressMailFolder.h"
#include "operations/BackupOperation.h"
#include "operations/ChunkOperation.h"
#include "operations/DeleteOperation.h"
#include "operations/StorageInfoOperation.h"
#include "operations/StorageTestFixture.h"
#include "support/MailRecordsFixture.h"
#include "operations/UpgradeStorageOperation.h"
#include "support/TestFolderDevice.h"
#include "support/ScopedOsProfile.h"
#include "support/TestIconProvider.h"

namespace {

using OutlookX::OEBackupItem2;
using OutlookX::OEFolderPath;
using iterator = Index::FileStorageIndex::iterator;

const platform::OsProfile kWindowsXp{5, 1, 2600, true};

// Appends the components in order, so folder({u"Main", u"Inbox"}) is the two-level path Main then
// Inbox.
OEFolderPath folder(std::initializer_list<const char16_t*> components) {
    OEFolderPath path;
    for (const char16_t* component : components) path.Append(CString(component));
    return path;
}

// The path is built with the flag set to true before the identity is appended; the tests use it
// wherever an identity's accounts node is meant rather than a mail folder.
OEFolderPath accountsOf(const char16_t* identity) {
    OEFolderPath path(true);
    path.Append(CString(identity));
    return path;
}

// Every mail item path is the "///E/" prefix followed by the joined folder and accounts paths, so
// itemPath({inbox, sent}) yields the same text the item itself reports.
CString itemPath(const std::vector<OEFolderPath>& paths) {
    return CString(u"///E/") + OutlookX::JoinOEFolderPaths(paths);
}

// OEFolderPath has no equality, only its difference.
bool same(const std::set<OEFolderPath>& a, const std::set<OEFolderPath>& b) {
    // std::equal is given both ranges, so sets of different sizes compare unequal; both sets are
    // ordered, so equal contents line up element by element.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const OEFolderPath& x, const OEFolderPath& y) { return !(x != y); });
}

// Takes the lowest byte first, which is why the sign of an "oex2" record prints as "oex2" in
// shape() and in the type checks.
std::string typeText(DWORD type) {
    std::string text;
    for (int i = 0; i < 4; ++i) text.push_back(static_cast<char>(type >> (8 * i)));
    return text;
}

// With stored set to false the md5Hash stays empty; the tests use that to model a chunk that did
// not reach the storage.
std::unique_ptr<FileChunk> chunkNamed(const CString& fileName, bool stored = true) {
    auto chunk = std::make_unique<FileChunk>();
    chunk->location.fileName = fileName;
    if (stored) chunk->md5Hash = u"0123456789ABCDEF0123456789ABCDEF";
    return chunk;
}

// An "xac2" record's item: the identity's accounts node known and, with a
// chunk file, its accounts stored in that chunk.
std::unique_ptr<OutlookX::OEAccountsBackupItem> accountsItem(const char16_t* identity,
                                                            const char16_t* chunkFile = nullptr) {
    // Builds the record data in the order setMetaData reads it: the joined accounts paths, a count
    // of stored accounts, then user, digest and chunk for each. Without a chunk file the count is
    // 0 and nothing follows it.
    std::string data;
    OSerializer out(data);
    CString paths = OutlookX::JoinOEFolderPaths({accountsOf(identity)});
    out.ioString(paths);
    DWORD count = chunkFile ? 1 : 0;
    out.ioInt(count);
    if (chunkFile) {
        CString user = identity, digest = u"D1";
        std::shared_ptr<FileChunk> chunk = chunkNamed(chunkFile);
        out.ioString(user);
        out.ioString(digest);
        serializeChunkPtr(out, chunk);
    }
    auto item = std::make_unique<OutlookX::OEAccountsBackupItem>(nullptr);
    item->setMetaData(data, CString());
    return item;
}

// Keeps every chunk it is handed, as the re-encryption does, and reads them
// only after the walk.
class RecordingChunks : public ChunkOperation {
public:
    // The walk needs no storage; "alice" is only the user the base operation is given.
    RecordingChunks() : ChunkOperation(nullptr, u"alice") {}
    void execute() override {}
    int getOperationType() override { return 0; }
    // Only the pointer is kept, so later code can rename the very chunks the item holds and see
    // the renaming written back.
    void processChunk(FileChunk* chunk, BackupItem*) override { chunks.push_back(chunk); }
    // Names are sorted so the expected lists do not depend on the order in which the item walks
    // its records.
    std::vector<std::string> fileNames() const {
        std::vector<std::string> names;
        for (const FileChunk* chunk : chunks) names.push_back(CString(chunk->location.fileName).toUtf8());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<FileChunk*> chunks;
};

class OEBackupItem2Test : public expresstest::MailRecordsFixture {
protected:

    Index::FileStorageIndex& index() { return *view->getIndex(); }
    // Inserts the item's record under parent and returns where it landed, so callers can nest
    // records below it.
    iterator put(const iterator& parent, StorableItem& item) { return index().insert(parent, &item); }

    // "oex2" "///E/" at the root with the stored folders.
    iterator putMailRecord(const std::set<OEFolderPath>& stored = {}) {
        OEBackupItem2 item(nullptr, false);
        item.storedFolders = stored;
        return put(index().root(), item);
    }
    // "olex" "///E/" below the parent with one "xfld" per name.
    iterator putOlderRecord(const iterator& parent, const std::vector<const char16_t*>& names) {
        Outlook::OutlookExpressBackupItem older(nullptr);
        const iterator record = put(parent, older);
        for (const char16_t* name : names) {
            Outlook::OutlookExpressMailFolder file(name, u"x.dbx", nullptr);
            const CString text = name;
            // The chunk file name is the part after the first slash plus ".c", so "Main/Inbox"
            // gives "Inbox.c"; this lets the chunk walk test recognise the older record's folder
            // chunk.
            file.setChunk(chunkNamed(text.Mid(text.Find(u'/') + 1) + u".c").release());
            put(record, file);
        }
        return record;
    }
    iterator putMap(const iterator& parent, const char16_t* name, const char16_t* chunkFile) {
        OutlookX::MessageMap map;
        map.SetName(name);
        const iterator record = put(parent, map);
        put(record, *chunkNamed(chunkFile));
        return record;
    }

    std::unique_ptr<OEBackupItem2> itemOf(const iterator& record) {
        // The tests assert on the result because createItemAs can return null.
        return std::unique_ptr<OEBackupItem2>(record.createItemAs<OEBackupItem2>(view.get()));
    }

    // "sign name" per record below the root, children indented.
    std::vector<std::string> shape() {
        std::vector<std::string> lines;
        // Walks depth first with two spaces per level. The expected lists below show
        // FoldersTreeFile_SYS before Inbox although Inbox was put first, so the index's own order
        // decides, not the insertion order.
        std::function<void(const iterator&, int)> walk = [&](const iterator& parent, int depth) {
            for (iterator child = index().begin(parent); !child.isEnd(); ++child) {
                lines.push_back(std::string(depth * 2, ' ') + typeText(child.getSign()) + " " +
                                child.getName().toUtf8());
                walk(child, depth + 1);
            }
        };
        walk(index().root(), 0);
        return lines;
    }
};

TEST_F(OEBackupItem2Test, RecordIsTheVersionAndTheStoredFoldersInPathOrder) {
    const OEFolderPath a = folder({u"Work", u"Inbox"}), b = folder({u"Main", u"Sent"});
    OEBackupItem2 item(nullptr, false);
    item.storedFolders = {a, b};
    std::string data;
    CString name;
    item.serialize(data, name);
    EXPECT_EQ(name, u"///E/");
    // Each folder text is 20 and 22 bytes long, which are the length words that come before them
    // in golden.
    const std::string bText("\x0B\0M\0a\0i\0n\0\x0E\0S\0e\0n\0t\0", 20);
    const std::string aText("\x0B\0W\0o\0r\0k\0\x0E\0I\0n\0b\0o\0x\0", 22);
    // Version 2, folder count 2, then each folder as a byte length and its text. b (Main/Sent)
    // comes before a (Work/Inbox) because the set orders them, so 0x14 = 20 precedes bText and
    // 0x16 = 22 precedes aText.
    const std::string golden = std::string("\x02\0\0\0\x02\0\0\0\x14\0\0\0", 12) + bText +
                               std::string("\x16\0\0\0", 4) + aText;
    EXPECT_EQ(data, golden);

    const struct {
        const char* name;
        std::string data;
        std::set<OEFolderPath> folders;
        const char* error;
    } cases[] = {
        {"both folders", golden, {a, b}, nullptr},
        {"version 1 has no list", std::string("\x01\0\0\0", 4) + "ignored", {}, nullptr},
        {"no folders", std::string("\x02\0\0\0\0\0\0\0", 8), {}, nullptr},
        {"cut in the count", std::string("\x02\0\0\0\x02\0", 6), {b}, "serialization error: not enough data"},
        {"cut in a text", golden.substr(0, golden.size() - 3), {b}, "serialization error: not enough data"},
        {"huge count", std::string("\x02\0\0\0\xFF\xFF\xFF\xFF", 8) + bText, {b},
         "serialization error: not enough data"},
        {"cut version", std::string("\x02\0", 2), {b}, "serialization error: not enough data"},
    };
    // Each case starts from storedFolders = {b}. Every failing case expects {b} afterwards, so a
    // read that throws leaves the old list untouched. A version 1 record clears the list and
    // ignores whatever follows. A count of 0xFFFFFFFF with only one folder present ends in the
    // same not-enough-data error as a cut record.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<OEBackupItem2> read(createItemAs<OEBackupItem2>(OutlookExpressItem2Type, nullptr, true));
        ASSERT_TRUE(read);
        read->storedFolders = {b};
        if (c.error) {
            try {
                read->setMetaData(c.data, u"///E/");
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), c.error);
            }
        } else {
            read->setMetaData(c.data, u"///E/");
        }
        EXPECT_TRUE(same(read->storedFolders, c.folders));
        // An "oex2" record never yields the legacy form, whatever its data holds.
        EXPECT_FALSE(read->legacy);
    }
    // Serializing into a null serializer raises an error instead of returning.
    EXPECT_THROW(item.serialize(static_cast<Serializer*>(nullptr)), std::runtime_error);
}

// The accounts item a selection may keep or replace; it tells when it goes.
class KeptAccounts : public OutlookX::OEAccountsBackupItem {
public:
    explicit KeptAccounts(bool& gone) : OEAccountsBackupItem(nullptr), gone_(gone) {}
    // Setting the caller's flag on destruction lets the test tell whether setSelection freed the
    // accounts item it held.
    ~KeptAccounts() override { gone_ = true; }

private:
    bool& gone_;
};

TEST_F(OEBackupItem2Test, SelectionSplitsFoldersFromAccountsAndFindsTheAccountsItem) {
    const OEFolderPath inbox = folder({u"Main", u"Inbox"}), sent = folder({u"Main", u"Sent"});
    enum class Accounts { Kept, None, New, Stored };
    const struct {
        const char* name;
        platform::OsProfile profile;
        bool storedAccounts;
        CString selection;
        std::set<OEFolderPath> folders;
        std::set<OEFolderPath> accounts;
        Accounts expected;
        DWORD type;
    } cases[] = {
        {"prefix alone", kWindowsXp, true, u"///E/", {}, {}, Accounts::Kept, 0},
        {"folders only", kWindowsXp, true, itemPath({inbox, sent}), {inbox, sent}, {}, Accounts::Kept, 0},
        {"new accounts item", kWindowsXp, false, itemPath({accountsOf(u"Main"), inbox}), {inbox},
         {accountsOf(u"Main")}, Accounts::New, OutlookExpressAccounts2Type},
        {"stored accounts item", kWindowsXp, true, itemPath({accountsOf(u"Main")}), {}, {accountsOf(u"Main")},
         Accounts::Stored, OutlookExpressAccounts2Type},
        {"new Windows Mail accounts item", {}, false, itemPath({accountsOf(u"Main")}), {}, {accountsOf(u"Main")},
         Accounts::New, WindowsMailAccountsType},
        // An Outlook Express accounts record is not the accounts of a system
        // from Vista on.
        {"Windows Mail ignores the Outlook Express record", {}, true, itemPath({accountsOf(u"Main")}), {},
         {accountsOf(u"Main")}, Accounts::New, WindowsMailAccountsType},
    };
    // The accounts record with chunk a1.c sits below the mail record in view, so an item built on
    // view can find stored accounts for Main.
    const iterator mail = putMailRecord();
    put(mail, *accountsItem(u"Main", u"a1.c"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedOsProfile profile(c.profile);
        // Cases without stored accounts give the item a storage built on an empty index, so no
        // accounts record can be found.
        BackupStorageInfo empty(std::make_unique<Index::FileStorageIndex>(tree.at("empty.dat"), 2));
        OEBackupItem2 item(c.storedAccounts ? view.get() : &empty, false);
        bool keptGone = false;
        auto kept = std::make_unique<KeptAccounts>(keptGone);
        OutlookX::AccountsBackupItem* before = kept.get();
        item.accountsItem = std::move(kept);
        item.setSelection(c.selection);
        EXPECT_TRUE(same(item.selectedFolders, c.folders));
        EXPECT_TRUE(same(item.selectedAccounts, c.accounts));
        if (c.expected == Accounts::Kept) {
            EXPECT_FALSE(keptGone);
            EXPECT_EQ(item.accountsItem.get(), before);
            continue;
        }
        // A replaced item is freed, and the allocator may hand its block to
        // the new one: the addresses tell nothing.
        EXPECT_TRUE(keptGone);
        ASSERT_TRUE(item.accountsItem);
        EXPECT_EQ(dynamic_cast<KeptAccounts*>(item.accountsItem.get()), nullptr);
        EXPECT_EQ(typeText(item.accountsItem->getType()), typeText(c.type));
        EXPECT_TRUE(same(item.accountsItem->getPaths(), c.accounts));
        // The stored accounts count is checked only when the new item is an Outlook Express
        // accounts item. It is 1 only in the case whose storage holds the a1.c record and whose
        // system is Windows XP.
        if (auto* express = dynamic_cast<OutlookX::OEAccountsBackupItem*>(item.accountsItem.get())) {
            EXPECT_EQ(express->storedAccounts().size(), c.expected == Accounts::Stored ? 1u : 0u);
        }
    }
}

TEST_F(OEBackupItem2Test, ItemPathListsTheAccountsBeforeTheFoldersAndTheOlderRecordsFolders) {
    testsupport::ScopedOsProfile xp(kWindowsXp);
    const OEFolderPath inbox = folder({u"Main", u"Inbox"}), sent = folder({u"Main", u"Sent"}),
                       work = folder({u"Work", u"Inbox"});
    const iterator mail = putMailRecord({work, inbox});
    putOlderRecord(mail, {u"Main/Sent", u"Main/FoldersTreeFile_SYS"});
    put(mail, *accountsItem(u"Main"));
    // The path lists the accounts node first. It then merges the record's own folders (work,
    // inbox) with the older record's folder sent in path order: Main/Inbox, Main/Sent, Work/Inbox.
    // FoldersTreeFile_SYS is not listed, and the accounts node appears even though no accounts
    // chunk is stored.
    EXPECT_EQ(itemOf(mail)->fullItemPath(), itemPath({accountsOf(u"Main"), inbox, sent, work}));

    // The older record alone at the top: the item in its legacy form.
    index().erase(mail);
    const iterator older = putOlderRecord(index().root(), {u"Main/Sent", u"Work/Inbox", u"Work/FoldersTreeFile_SYS"});
    // With no "oex2" record, an "olex" record at the root is read as the mail item in its legacy
    // form. Its folders come only from its "xfld" records, again leaving out FoldersTreeFile_SYS.
    std::unique_ptr<OEBackupItem2> legacy = itemOf(older);
    ASSERT_TRUE(legacy);
    EXPECT_TRUE(legacy->legacy);
    EXPECT_EQ(legacy->fullItemPath(), itemPath({sent, work}));
}

TEST_F(OEBackupItem2Test, TheLegacyFormConvertsItsRecordOnceAndKeepsTheOlderRecordBelow) {
    const iterator older = putOlderRecord(index().root(), {u"Main/Inbox", u"Main/FoldersTreeFile_SYS"});
    const std::vector<std::string> olderShape = {
        "  olex ///E/",
        "    xfld Main/FoldersTreeFile_SYS",
        "    xfld Main/Inbox",
    };
    // Gives the item a run with map "1" holding one Inbox message and a chunk. The stored flag
    // decides whether that chunk counts as having reached the storage.
    const auto withRun = [&](OEBackupItem2& item, bool stored) {
        item.runMap = std::make_unique<OutlookX::MessageMap>();
        item.runMap->SetName(u"1");
        item.runMap->Add(folder({u"Main", u"Inbox"}), OEStore::MessageKey{});
        item.runChunk = chunkNamed(u"run1.c", stored);
    };

    // A chunk that did not reach the storage leaves no map.
    {
        std::unique_ptr<OEBackupItem2> item = itemOf(older);
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->legacy);
        EXPECT_EQ(typeText(item->getType()), "olex");
        withRun(*item, false);
        // Storing the legacy item puts an "oex2" record at the root and moves the whole older
        // record below it. Because the run chunk has no hash, no "oemm" map is written and the
        // item stays in its legacy form.
        item->storeToIndex(older);
        std::vector<std::string> expected = {"oex2 ///E/"};
        expected.insert(expected.end(), olderShape.begin(), olderShape.end());
        EXPECT_EQ(shape(), expected);
        EXPECT_TRUE(item->legacy);
    }
    const iterator mail = index().find(u"///E/");
    ASSERT_EQ(typeText(mail.getSign()), "oex2");
    std::unique_ptr<Outlook::OutlookExpressBackupItem> below(
        index().begin(mail).createItemAs<Outlook::OutlookExpressBackupItem>(view.get()));
    ASSERT_TRUE(below) << "the older record is read by the older item";
    std::set<OEFolderPath> folders;
    // The older record keeps working after the move: the older item still reads Main/Inbox from
    // it.
    below->GetStoredFolders(index().begin(mail), folders);
    EXPECT_TRUE(same(folders, (std::set<OEFolderPath>{folder({u"Main", u"Inbox"})})));

    // Converted once: a stored run goes below the item's own record.
    index().move(index().begin(mail), index().root());
    index().erase(mail);
    const iterator fresh = index().find(u"///E/");
    std::unique_ptr<OEBackupItem2> item = itemOf(fresh);
    withRun(*item, true);
    view->addItem(fresh, std::move(item));
    view->writeIndex(index());
    // Writing the index twice checks that the conversion happens once. A second write must not add
    // another "oex2" record or map, nor move the older record a second time.
    view->writeIndex(index());
    // The view's own records (meta data, password check) aside.
    const std::vector<std::string> mailShape = [&] {
        // The map's chunk record carries an empty name, hence "chnk " with nothing after the
        // space.
        std::vector<std::string> lines = {"oex2 ///E/", "  oemm 1", "    chnk "};
        lines.insert(lines.end(), olderShape.begin(), olderShape.end());
        return lines;
    }();
    std::vector<std::string> mailRecords;
    bool inMail = false;
    for (const std::string& line : shape()) {
        // A line at the root decides whether the following indented lines belong to the mail
        // records. Any "olex" left at the root is collected too, so it would make the comparison
        // fail.
        if (line[0] != ' ') inMail = line == "oex2 ///E/" || line.starts_with("olex");
        if (inMail) mailRecords.push_back(line);
    }
    EXPECT_EQ(mailRecords, mailShape);
    std::unique_ptr<OEBackupItem2> reread = itemOf(index().find(u"///E/"));
    ASSERT_TRUE(reread);
    EXPECT_FALSE(reread->legacy);
    OutlookX::MessageMap merged;
    // After conversion the item reads its map records, collecting exactly one map with the Inbox
    // key added by withRun.
    EXPECT_EQ(reread->CollectMessageMaps(merged, index().find(u"///E/")), 1);
    EXPECT_TRUE(merged.Contains(folder({u"Main", u"Inbox"}), OEStore::MessageKey{}));
}

TEST_F(OEBackupItem2Test, ChunkWalkHandsEveryChunkAndWritesThemBackAsTheyAreNow) {
    testsupport::ScopedOsProfile xp(kWindowsXp);
    const iterator mail = putMailRecord();
    putMap(mail, u"1", u"m1.c");
    putMap(mail, u"2", u"m2.c");
    put(mail, *accountsItem(u"Main", u"a1.c"));
    putOlderRecord(mail, {u"Main/Inbox"});
    std::unique_ptr<OEBackupItem2> item = itemOf(mail);
    RecordingChunks walk;
    item->forEachChunk(&walk, mail);
    // The walk hands the chunks of both maps, of the accounts record and of the older record's
    // folder.
    EXPECT_EQ(walk.fileNames(), (std::vector<std::string>{"Inbox.c", "a1.c", "m1.c", "m2.c"}));

    // A re-encryption stores them anew and writes the index.
    for (FileChunk* chunk : walk.chunks) chunk->location.fileName = CString(chunk->location.fileName) + u".new";
    item->storeToIndex(mail);
    RecordingChunks again;
    std::unique_ptr<OEBackupItem2> reread = itemOf(mail);
    reread->forEachChunk(&again, mail);
    const std::vector<std::string> rewritten = {"a1.c.new", "m1.c.new", "m2.c.new"};
    const std::vector<std::string> names = again.fileNames();
    // Only the map and accounts chunks are required to carry the new names; the older record's
    // chunk is not constrained.
    EXPECT_TRUE(std::includes(names.begin(), names.end(), rewritten.begin(), rewritten.end()))
        << testing::PrintToString(names);
}

TEST_F(OEBackupItem2Test, FactoryAndSelectionMakeTheItemAndItsIconFollowsTheSystem) {
    const struct {
        const char* name;
        DWORD type;
        bool parentIsRoot;
        bool mailItem;
        bool legacy;
    } cases[] = {
        {"oex2", OutlookExpressItem2Type, true, true, false},
        {"olex at the top", OutlookExpressItemType, true, true, true},
        {"olex below a record", OutlookExpressItemType, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<StorableItem> item(createStorableItem(c.type, view.get(), c.parentIsRoot));
        ASSERT_TRUE(item);
        auto* mail = dynamic_cast<OEBackupItem2*>(item.get());
        EXPECT_EQ(mail != nullptr, c.mailItem);
        if (mail) {
            EXPECT_EQ(mail->legacy, c.legacy);
        }
        if (!c.mailItem) {
            EXPECT_TRUE(dynamic_cast<Outlook::OutlookExpressBackupItem*>(item.get()));
        }
        EXPECT_EQ(item->getType(), c.type);
    }

    // A selection without a record gets the item, which the scan backs up.
    BackupOperation run(nullptr, u"alice", {}, false, false, CString(), CString(), nullptr);
    // The current operation is set only around backupPath and cleared afterwards, so later calls
    // do not see the stack-allocated run.
    view->setCurrentOperation(&run);
    // With no "///E/" record in the index, backupPath makes exactly one mail item. That item
    // carries the selection's folders for the scan to back up.
    EXPECT_TRUE(view->backupPath(itemPath({folder({u"Main", u"Inbox"})}), &run));
    view->setCurrentOperation(nullptr);
    ASSERT_EQ(view->getItems().size(), 1u);
    const auto* scanned = dynamic_cast<const OEBackupItem2*>(view->getItems().front().item.get());
    ASSERT_TRUE(scanned);
    EXPECT_TRUE(same(scanned->selectedFolders, (std::set<OEFolderPath>{folder({u"Main", u"Inbox"})})));
    // Built from a selection, the item's own path is the bare "///E/" prefix, and the folders go
    // to selectedFolders.
    OEBackupItem2 selected(itemPath({folder({u"Main", u"Inbox"})}), view.get());
    EXPECT_EQ(selected.path, u"///E/");
    EXPECT_TRUE(same(selected.selectedFolders, (std::set<OEFolderPath>{folder({u"Main", u"Inbox"})})));

    testsupport::TestIconProvider icons;
    platform::setIconProvider(&icons);
    // A default profile and the Windows XP profile must give different icons. The first pixel's
    // low 24 bits are compared with the id expected for each.
    for (const auto& [profile, id] : {std::pair{platform::OsProfile{}, 4473u}, std::pair{kWindowsXp, 4106u}}) {
        testsupport::ScopedOsProfile running(profile);
        platform::IconImage image;
        ASSERT_TRUE(platform::iconImage(selected.getIcon(), image));
        ASSERT_FALSE(image.argb.empty());
        EXPECT_EQ(image.argb[0] & 0xFFFFFFu, id);
    }
    // The provider is a local object, so it is cleared before the test returns.
    platform::setIconProvider(nullptr);
}

// ---- through the real operations on a storage in a test folder device

class MailItemStorageTest : public OEBackupItem2Test {
protected:
    void SetUp() override {
        OEBackupItem2Test::SetUp();
        // Each test gets a folder device over the "target" folder as the storage target. The icon
        // provider is set for the whole test and cleared before the base teardown.
        device = std::make_shared<testsupport::TestFolderDevice>(tree.at("target"));
        services.target = device;
        platform::setIconProvider(&icons);
    }
    void TearDown() override {
        platform::setIconProvider(nullptr);
        OEBackupItem2Test::TearDown();
    }

    std::filesystem::path filesFolder() const {
        // The chunk files of user alice live below this folder.
        return std::filesystem::path(device->getPath({FilesFolder, u"alice"}, {}).toUtf8());
    }
    std::vector<std::string> chunkFiles() const {
        std::vector<std::string> files;
        std::error_code error;
        // The error_code overload ends the walk rather than throwing when the folder is missing,
        // so a storage whose files folder is gone yields an empty list.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(filesFolder(), error))
            if (entry.is_regular_file()) files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        return files;
    }

    testsupport::TestIconProvider icons;
    std::shared_ptr<testsupport::TestFolderDevice> device;
};

TEST_F(MailItemStorageTest, AnUpgradedOlderStorageListsTheMailItemWithItsFoldersAndIcon) {
    fixtures::LegacyItem mail;
    mail.name = "///E/";
    mail.storingName = "item1";
    mail.storeTime = 0x5F5E1001;
    // The older item records each folder as name ">" source path, with "|" between folders. Each
    // entry in files stores one folder's messages.
    mail.additionalInfo = "Main/Inbox>C:\\Store\\Inbox.dbx|Work/Sent>C:\\Other\\Sent.dbx";
    mail.files = {{"Main/Inbox", "inbox messages"}, {"Work/Sent", "sent messages"}};
    fixtures::LegacyStorageWriter writer(device->getPath({StorageRoot, {}}, {}).toUtf8(), "");
    writer.add(mail);
    writer.writeIndex();
    bool upgraded = false;
    // The upgrade must report success and set upgraded, or the listing below would read the older
    // index.
    UpgradeStorageOperation upgrade(device, u"alice", u"", u"AES", u"", true, false, &upgraded);
    ASSERT_EQ(optest::outcome(upgrade), "ok");
    ASSERT_TRUE(upgraded);

    StorageInfoOperation info(device, u"alice");
    std::vector<StoredItemEntry> entries;
    info.listStoredItems(entries);
    ASSERT_EQ(entries.size(), 1u);
    // After the upgrade the listed name is the mail item path of both folders from the older
    // record, not the bare "///E/".
    EXPECT_EQ(entries[0].name, itemPath({folder({u"Main", u"Inbox"}), folder({u"Work", u"Sent"})}));
    platform::IconImage image;
    ASSERT_TRUE(platform::iconImage(entries[0].icon, image));
    // The icon id is the one the factory test expects under a default profile.
    EXPECT_EQ(image.argb.at(0) & 0xFFFFFFu, 4473u);
}

TEST_F(MailItemStorageTest, DeletingTheMailItemRemovesEveryChunkFile) {
    writeStorage(*device);
    {
        Index::FileStorageIndex stored(device->getPath({IndexFolder, u"alice"}, u"index_1.dat"), 2);
        OEBackupItem2 item(nullptr, false);
        const iterator mail = stored.insert(stored.root(), &item);
        for (const char16_t* name : {u"1", u"2"}) {
            OutlookX::MessageMap map;
            map.SetName(name);
            // Each map gets its own chunk record, m1.c and m2.c, matching the files created below.
            stored.insert(stored.insert(mail, &map), chunkNamed(CString(u"m") + name + u".c").get());
        }
        stored.insert(mail, accountsItem(u"Main", u"a1.c").get());
        Outlook::OutlookExpressBackupItem older(nullptr);
        Outlook::OutlookExpressMailFolder inbox(u"Main/Inbox", u"Inbox.dbx", nullptr);
        inbox.setChunk(chunkNamed(u"x1.c").release());
        stored.insert(stored.insert(mail, &older), &inbox);
    }
    std::filesystem::create_directories(filesFolder());
    // One file per chunk the index names, the older record's x1.c included. The deletion must
    // remove all four, reaching into the maps, the accounts record and the older record alike.
    for (const char* name : {"m1.c", "m2.c", "a1.c", "x1.c"}) std::ofstream(filesFolder() / name) << name;

    DeleteOperation erase(device, u"alice", {u"///E/"});
    EXPECT_EQ(optest::outcome(erase), "ok");
    EXPECT_TRUE(chunkFiles().empty()) << testing::PrintToString(chunkFiles());
}

}  // namespace
