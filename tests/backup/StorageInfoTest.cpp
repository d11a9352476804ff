/*
 * Tests the storage view against real index files from the fixture: how meta data is numbered and
 * rewritten in place, the outdated rule, meta key case handling, where backup paths are routed,
 * icon key filtering, writing into its own index versus copies, damaged headers of its own
 * records, and the password check. The helpers turn an index into sorted names or "parent > child"
 * lines so a whole tree can be compared at once. StorageWrites writes one Outlook item and one
 * version, then change() stands for a second run whose result must match `expected`.
 */
#include "backup/BackupStorageInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "IndexFiles.h"
#include "StorageTestSupport.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

namespace {

namespace fs = std::filesystem;
namespace keys = settings::keys;
using settings::kCurrentUserProfile;
using iterator = Index::FileStorageIndex::iterator;

// Children come back in index order, so the names are sorted to make the comparisons independent
// of how the index arranges records.
std::vector<CString> childNames(Index::FileStorageIndex& index, const iterator& parent) {
    std::vector<CString> names;
    for (iterator child = index.begin(parent); !child.isEnd(); ++child) names.push_back(child.getName());
    std::sort(names.begin(), names.end());
    return names;
}

// Every live record below the root, as "parent name > name" lines.
std::vector<CString> recordTree(Index::FileStorageIndex& index, const iterator& parent, const CString& prefix = {}) {
    // Depth first: each name is followed at once by all lines below it, each prefixed with its
    // ancestors' names joined by " > ".
    std::vector<CString> lines;
    for (const CString& name : childNames(index, parent)) {
        lines.push_back(prefix + name);
        const std::vector<CString> below = recordTree(index, index.findFrom(parent, name), prefix + name + u" > ");
        lines.insert(lines.end(), below.begin(), below.end());
    }
    return lines;
}

// Converts every FILETIME to a single tick count through FileTimeLess::toTicks, so version lists
// compare as plain integer vectors.
std::vector<ULONGLONG> ticksOf(const backup::VersionTimes& times) {
    std::vector<ULONGLONG> ticks;
    for (const FILETIME& time : times) ticks.push_back(backup::FileTimeLess::toTicks(time));
    return ticks;
}

// Splits a 64-bit tick count into the low and high 32-bit halves in FILETIME order; ticks
// 0x100000002 give low 2 and high 1.
FILETIME fileTime(ULONGLONG ticks) { return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

constexpr ULONGLONG kEpochTicks = 116444736000000000ULL;
constexpr ULONGLONG kYear2020 = kEpochTicks + 1577836800ULL * 10000000ULL;

class StorageInfo : public StorageFixture {};

// With LastBackupSetId at 6, a new view takes set 7 and a 36-character GUID. Two writes leave the
// meta record at the same offset with a 4096-byte data length, bring indexId to 2, and copy both
// ids into the profile settings.
TEST_F(StorageInfo, MetaDataWritesCountUpInPlace) {
    settings::set<int>(keys::LastBackupSetId, 6, kCurrentUserProfile);
    CString guid;
    {
        BackupStorageInfo view(openIndex());
        EXPECT_EQ(view.getMetaData().setId, 7u);
        EXPECT_EQ(view.getMetaData().setGuid.GetLength(), 36);
        EXPECT_TRUE(view.getMetaData().incomplete);
        guid = view.getMetaData().setGuid;

        view.writeIndex(*view.getIndex());
        const DWORD offset = view.getIndex()->find(u"///BSI///").getOffset();
        view.writeIndex(*view.getIndex());
        EXPECT_EQ(view.getIndex()->find(u"///BSI///").getOffset(), offset);
        EXPECT_EQ(testindex::read32(indexPath(), offset + testindex::kDataLength), 4096u);
        EXPECT_EQ(view.getMetaData().indexId, 2u);
        EXPECT_EQ(settings::get<int>(keys::LastBackupSetId, kCurrentUserProfile), 7);
        EXPECT_EQ(settings::get<int>(keys::LastIndexId, kCurrentUserProfile), 2);
    }
    // Each call opens a fresh index on the same file, so the two views compared below share a GUID
    // without sharing an index.
    auto reader = [&] { return std::make_unique<Index::FileStorageIndex>(tree.at("index_1.dat"), 0); };
    BackupStorageInfo reread(reader());
    EXPECT_EQ(reread.getMetaData().indexId, 2u);
    EXPECT_EQ(reread.getMetaData().setGuid, guid);
    BackupStorageInfo again(reader());
    BackupStorageInfo other;
    // Storages match only by GUID: a default view and null both compare false.
    EXPECT_TRUE(reread.isSameStorage(&again));
    EXPECT_FALSE(reread.isSameStorage(&other));
    EXPECT_FALSE(reread.isSameStorage(nullptr));
}

// A complete view is outdated only when its set is the profile's last set and its indexId is below
// the last index id; an incomplete view always is.
TEST_F(StorageInfo, Outdated) {
    struct Case {
        bool incomplete;
        DWORD setId, indexId;
        int lastSet, lastIndex;
        bool outdated;
    } cases[] = {
        {true, 3, 5, 9, 9, true},     // incomplete always is
        {false, 3, 4, 3, 5, true},    // an older generation of the last set
        {false, 3, 5, 3, 5, false},   // the newest generation
        {false, 3, 6, 3, 5, false},   // newer than the profile knows
        {false, 2, 1, 3, 5, false},   // another set never is
    };
    for (const Case& c : cases) {
        BackupStorageInfo view;
        view.getMetaData().incomplete = c.incomplete;
        view.getMetaData().setId = c.setId;
        view.getMetaData().indexId = c.indexId;
        settings::set<int>(keys::LastBackupSetId, c.lastSet, kCurrentUserProfile);
        settings::set<int>(keys::LastIndexId, c.lastIndex, kCurrentUserProfile);
        EXPECT_EQ(view.isOutdated(), c.outdated) << c.setId << "/" << c.indexId;
    }
}

// Keys of ordinary paths are case sensitive, so "/home/Docs" and "/home/docs" keep separate
// values, while keys starting with "///" fold case, so "///o/" reads the value stored under
// "///O/".
TEST_F(StorageInfo, MetaKeysOfFilesAreExactAndSpecialPathsFold) {
    BackupStorageInfo view;
    BackupMetaData& meta = view.getMetaData();
    meta.setValue(u"/home/Docs", 5);
    meta.setValue(u"/home/docs", 6);
    meta.setValue(u"///O/", 7);
    EXPECT_EQ(meta.getValue(u"/home/Docs"), 5);
    EXPECT_EQ(meta.getValue(u"/home/docs"), 6);
    EXPECT_EQ(meta.getValue(u"///o/"), 7);

    // Never backed up: 1970, and the key is kept for the next write.
    const FILETIME never = view.getMetaValue(u"/home/new");
    EXPECT_EQ(ULONGLONG{never.dwHighDateTime} << 32 | never.dwLowDateTime, kEpochTicks);
    EXPECT_EQ(meta.times.count(u"/home/new"), 1u);

    // Read back from the record.
    std::string data;
    CString name;
    // serialize fills data and the record name, and setMetaData on a fresh object has to rebuild
    // an equal times map from them.
    meta.serialize(data, name);
    BackupMetaData read;
    read.setMetaData(data, name);
    EXPECT_EQ(read.times, meta.times);
}

// Ordinary, "||///FTC/" and "///FT/" paths become folder records in the forest. "///WAB/" is
// refused. "///O/|Inbox" becomes a TestOutlookItem made from its prefix, holding the whole path as
// selection, backed up once (size 1), with the run's creation time in seconds stored under
// "///O/".
TEST_F(StorageInfo, BackupPathRoutes) {
    BackupStorageInfo view(openIndex());
    // The run's creation time is the time the view records for items it backs up.
    TestProgress run(kYear2020);
    view.setCurrentOperation(&run);
    TestFileForest& forest = *forests.back();

    EXPECT_FALSE(view.backupPath(u"///WAB/contacts", nullptr));
    EXPECT_TRUE(view.backupPath(u"/home/alice/Docs", nullptr));
    EXPECT_TRUE(view.backupPath(u"||///FTC/|*", nullptr));
    EXPECT_TRUE(view.backupPath(u"///FT/doc|docx", nullptr));
    EXPECT_EQ(forest.calls, (std::vector<CString>{u"folder /home/alice/Docs", u"folder ||///FTC/|*",
                                                  u"folder ///FT/doc|docx"}));

    EXPECT_TRUE(view.backupPath(u"///O/|Inbox", nullptr));
    ASSERT_EQ(view.getItems().size(), 1u);
    const auto& item = static_cast<const TestOutlookItem&>(*view.getItems()[0].item);
    EXPECT_EQ(item.path, u"///O/");
    EXPECT_EQ(item.selection, u"///O/|Inbox");
    EXPECT_EQ(item.size, 1);
    EXPECT_EQ(view.getMetaData().getValue(u"///O/"), 1577836800);

    // A stored file record goes to the forest; a path without a record
    // deletes nothing.
    auto* file = new TestFileBackupItem(u"/home/alice/f.txt", &view);
    view.getIndex()->insert(view.getIndex()->root(), file);
    delete file;
    EXPECT_TRUE(view.backupPath(u"/home/alice/f.txt", nullptr));
    EXPECT_EQ(forest.calls.back(), u"record /home/alice/f.txt");
    // Deleting a path with no record returns false and calls nothing. Deleting a stored one passes
    // its record to the forest's build.
    EXPECT_FALSE(view.deleteItem(u"/home/alice/none", nullptr));
    EXPECT_TRUE(view.deleteItem(u"/home/alice/f.txt", nullptr));
    EXPECT_EQ(forest.calls.back(), u"build /home/alice/f.txt");
}

// Without setCurrentOperation, backupPath throws logic_error and adds no item.
TEST_F(StorageInfo, BackupWithoutRunningOperationIsRefused) {
    BackupStorageInfo view;
    EXPECT_THROW(view.backupPath(u"///O/|Inbox", nullptr), std::logic_error);
    EXPECT_TRUE(view.getItems().empty());
}

// Only the zero key and the uppercase hex key survive: the empty, lowercase and path-like keys are
// dropped, the duplicate is merged, and the output lists the keys in ascending order in place of
// the "stale" entry.
TEST_F(StorageInfo, IconKeys) {
    BackupStorageInfo view;
    for (const char16_t* key : {u"", u"0123456789ABCDEF0123456789ABCDEF", u"0123456789ABCDEF0123456789ABCDEF",
                                u"0123456789abcdef0123456789abcdef", u"../../../../etc/passwd",
                                u"00000000000000000000000000000000"})
        view.addIconKey(key);
    std::vector<CString> keys{u"stale"};
    view.getIconKeys(keys);
    EXPECT_EQ(keys, (std::vector<CString>{u"00000000000000000000000000000000", u"0123456789ABCDEF0123456789ABCDEF"}));
}

// The view of a storage whose index holds an Outlook item and one stored
// version, written once into its own index.
class StorageWrites : public StorageInfo {
protected:
    // After this write the index holds the Outlook item and a version of /home/alice/a/f.txt, so
    // each test opens a storage that a first run has already written.
    void SetUp() override {
        StorageInfo::SetUp();
        BackupStorageInfo view(openIndex());
        TestProgress run(kYear2020);
        view.setCurrentOperation(&run);
        ASSERT_TRUE(view.backupPath(u"///O/|Inbox", nullptr));
        view.getVersionControl()->addVersion(u"/home/alice/a/f.txt", fileTime(kYear2020));
        view.writeIndex(*view.getIndex());
    }

    // Changes made by a second run: the item again, a version in a new
    // folder, a version gone.
    static void change(BackupStorageInfo& view, TestProgress& run) {
        view.setCurrentOperation(&run);
        ASSERT_TRUE(view.backupPath(u"///O/|Inbox", nullptr));
        view.getVersionControl()->addVersion(u"/home/alice/b/g.txt", fileTime(kYear2020 + 1));
        // Releasing the only version under /home/alice/a must remove that folder's record, which
        // is why `expected` lists only /home/alice/b.
        view.getVersionControl()->releaseVersion(u"/home/alice/a/f.txt", fileTime(kYear2020));
    }

    const std::vector<CString> expected{
        u"///BSI///",
        u"///BSI/// > ///SVC//",
        u"///BSI/// > ///SVC// > /",
        u"///BSI/// > ///SVC// > / > /home",
        u"///BSI/// > ///SVC// > / > /home > /home/alice",
        u"///BSI/// > ///SVC// > / > /home > /home/alice > /home/alice/b",
        u"///O/",
        u"///PSWD///",
    };
};

// After the second run is written once, writing again must not add records or grow the file: the
// tree, the file size and the single remaining version all stay the same.
TEST_F(StorageWrites, WritingTheOwnIndexTwiceDuplicatesNothing) {
    BackupStorageInfo view(openIndex());
    TestProgress run(kYear2020 + 10000000);
    change(view, run);
    view.writeIndex(*view.getIndex());
    const DWORD size = view.getIndex()->getFileSize();
    view.writeIndex(*view.getIndex());
    Index::FileStorageIndex& index = *view.getIndex();
    EXPECT_EQ(recordTree(index, index.root()), expected);
    // Only the fixed-size records were rewritten, in place.
    EXPECT_EQ(index.getFileSize(), size);
    backup::VersionTimes times;
    EXPECT_TRUE(view.getVersionControl()->getVersions(u"/home/alice", times));
    EXPECT_EQ(ticksOf(times), std::vector<ULONGLONG>{kYear2020 + 1});
}

// Writing the changes into two copies must leave the view's own file unchanged byte for byte. Each
// copy must get the full tree and the run's time, 1577836801 seconds for a run one second after
// kYear2020.
TEST_F(StorageWrites, WritesIntoCopiesLeaveTheViewAsItWas) {
    fs::copy_file(indexPath(), indexPath("device.dat"));
    fs::copy_file(indexPath(), indexPath("cache.dat"));
    const std::string before = testindex::readAll(indexPath());
    BackupStorageInfo view(openIndex());
    TestProgress run(kYear2020 + 10000000);
    change(view, run);
    for (const char* copy : {"device.dat", "cache.dat"}) {
        Index::FileStorageIndex target(tree.at(copy), 1);
        view.writeIndex(target);
    }
    EXPECT_EQ(testindex::readAll(indexPath()), before);
    for (const char* copy : {"device.dat", "cache.dat"}) {
        BackupStorageInfo written(openIndex(copy));
        Index::FileStorageIndex& index = *written.getIndex();
        EXPECT_EQ(recordTree(index, index.root()), expected) << copy;
        EXPECT_EQ(written.getMetaData().getValue(u"///O/"), 1577836801) << copy;
        backup::VersionTimes times;
        EXPECT_TRUE(written.getVersionControl()->getVersions(u"/home/alice", times));
        EXPECT_EQ(ticksOf(times), std::vector<ULONGLONG>{kYear2020 + 1}) << copy;
    }
    // The view still writes its own index completely afterwards.
    view.writeIndex(*view.getIndex());
    EXPECT_EQ(recordTree(*view.getIndex(), view.getIndex()->root()), expected);
}

// The password check, meta data and version control records lie side by
// side in a compacted index, so one bad sector can reach two of them. Any
// header word of one, changed or zeroed, with any of another: the view
// names both and still lists every item.
TEST_F(StorageWrites, AnyWordOfTwoOwnRecordsDamagedNamesBothAndCostsNoItem) {
    // Compacting puts the three own records next to each other, which the assertion below checks.
    Index::FileStorageIndex(tree.at("index_1.dat"), 0).compactTo(tree.at("compacted.dat"));
    const std::string pristine = testindex::readAll(indexPath("compacted.dat"));
    const std::vector<CString> names{u"///PSWD///", u"///BSI///", u"///SVC//"};
    std::vector<DWORD> offsets;
    {
        Index::FileStorageIndex index(tree.at("compacted.dat"), 0);
        const iterator meta = index.find(u"///BSI///");
        offsets = {index.find(u"///PSWD///").getOffset(), meta.getOffset(),
                   index.findFrom(meta, u"///SVC//").getOffset()};
    }
    // Each record ends at offset + 48-byte header + name length + data length, and that must be
    // the next record's offset, in the order password check, meta data, version control.
    for (size_t i = 0; i + 1 < offsets.size(); ++i)
        ASSERT_EQ(offsets[i] + 48 + testindex::get32(pristine, offsets[i] + testindex::kNameLength) +
                      testindex::get32(pristine, offsets[i] + testindex::kDataLength),
                  offsets[i + 1]);

    // The first 11 header words of every pair of records are damaged, changed or zeroed: 3 pairs ×
    // 11 × 11 × 2 = 726 cases.
    constexpr DWORD kWords = 11;
    for (size_t first = 0; first < names.size(); ++first)
        for (size_t second = first + 1; second < names.size(); ++second)
            for (DWORD firstWord = 0; firstWord < kWords; ++firstWord)
                for (DWORD secondWord = 0; secondWord < kWords; ++secondWord)
                    for (const bool zeroed : {false, true}) {
                        SCOPED_TRACE(names[first].toUtf8() + " word " + std::to_string(firstWord) + ", " +
                                     names[second].toUtf8() + " word " + std::to_string(secondWord) +
                                     (zeroed ? " zeroed" : " with one bit changed"));
                        std::string bytes = pristine;
                        std::vector<CString> expected;
                        for (const auto& [record, word] :
                             {std::pair{first, firstWord}, std::pair{second, secondWord}}) {
                            const size_t at = offsets[record] + 4 * word;
                            const DWORD before = testindex::get32(bytes, at);
                            // Either clears the word or flips bit 8, so a nonzero word always
                            // changes and a zero word survives zeroing unchanged.
                            const DWORD after = zeroed ? 0 : before ^ 0x100;
                            // A word that is 0 already is no damage.
                            if (after == before) continue;
                            testindex::put32(bytes, at, after);
                            // The password check's data, which its content
                            // check covers, is read by the runs that need it.
                            if (record != 0 || 4 * word != testindex::kContentCheck) expected.push_back(names[record]);
                        }
                        // Each case is written to a separate file, so the compacted original stays
                        // pristine for the next case.
                        std::ofstream(indexPath("damaged.dat"), std::ios::binary | std::ios::trunc) << bytes;
                        BackupStorageInfo view(std::make_unique<Index::FileStorageIndex>(tree.at("damaged.dat"), 0));
                        EXPECT_EQ(view.damagedRecords(), expected);
                        Index::FileStorageIndex& index = *view.getIndex();
                        std::vector<CString> items;
                        for (iterator child = index.begin(index.root()); !child.isEnd(); ++child)
                            if (!BackupStorageInfo::isOwnRecord(child.getSign())) items.push_back(child.getName());
                        EXPECT_EQ(items, std::vector<CString>{u"///O/"});
                    }
}

TEST_F(StorageInfo, IndexWithoutMetaDataGetsAnEmptyVersionControl) {
    {
        // The inner scope closes this index before the view opens the same file.
        Index::FileStorageIndex index(tree.at("index_1.dat"), 1);
        TestFolderBackupItem root(u"/", nullptr);
        index.insert(index.root(), &root);
    }
    // The index holds a root folder and no meta data record, yet the view must still provide
    // version control, and the first write adds the meta data, version control and password
    // records.
    BackupStorageInfo view(openIndex());
    ASSERT_NE(view.getVersionControl(), nullptr);
    view.getVersionControl()->addVersion(u"/f.txt", fileTime(kYear2020));
    view.writeIndex(*view.getIndex());
    EXPECT_EQ(recordTree(*view.getIndex(), view.getIndex()->root()),
              (std::vector<CString>{u"/", u"///BSI///", u"///BSI/// > ///SVC//", u"///BSI/// > ///SVC// > /",
                                    u"///PSWD///"}));
}

// After a root folder record "/" is inserted, the own records must still be found among the root's
// children, and a fresh read must recover the GUID.
TEST_F(StorageInfo, SpecialRecordsAreFoundBehindTheRootFolder) {
    CString guid;
    {
        BackupStorageInfo first(openIndex());
        first.writeIndex(*first.getIndex());
        guid = first.getMetaData().setGuid;
        TestFolderBackupItem root(u"/", nullptr);
        first.getIndex()->insert(first.getIndex()->root(), &root);
        first.writeIndex(*first.getIndex());
        EXPECT_EQ(childNames(*first.getIndex(), first.getIndex()->root()),
                  (std::vector<CString>{u"/", u"///BSI///", u"///PSWD///"}));
    }
    BackupStorageInfo reread(std::make_unique<Index::FileStorageIndex>(tree.at("index_1.dat"), 0));
    EXPECT_EQ(reread.getMetaData().setGuid, guid);
}

class PasswordCheck : public StorageFixture {};

// The check accepts exactly the configured password, case included, and rejects the empty string.
// A second serialization validates too, an unfilled item accepts nothing, and data cut short by 3
// bytes fails.
TEST_F(PasswordCheck, AcceptsOnlyThePasswordItWasWrittenWith) {
    settings::set<CString>(keys::Password, u"Secret7", kCurrentUserProfile);
    PasswordCheckItem written;
    std::string data;
    CString name;
    written.serialize(data, name);
    EXPECT_EQ(name, u"///PSWD///");
    PasswordCheckItem read;
    read.setMetaData(data, name);

    std::string again;
    written.serialize(again, name);
    PasswordCheckItem second;
    second.setMetaData(again, name);

    PasswordCheckItem empty;
    struct Case {
        const PasswordCheckItem* item;
        const char16_t* candidate;
        bool valid;
    } cases[] = {
        {&read, u"Secret7", true},   {&read, u"Secret8", false}, {&read, u"secret7", false},
        {&read, u"", false},         {&second, u"Secret7", true}, {&empty, u"Secret7", false},
        {&empty, u"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.item->IsValidPassword(c.candidate), c.valid) << CString(c.candidate);

    PasswordCheckItem damaged;
    damaged.setMetaData(data.substr(0, data.size() - 3), name);
    EXPECT_FALSE(damaged.IsValidPassword(u"Secret7"));
}

}  // namespace
