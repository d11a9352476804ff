/*
 * Tests the per-folder version records and the storage-wide control that keeps one record for
 * every folder above a versioned file. A FolderVersionControl counts references per version time
 * and serializes to a record read back with setMetaData. StorageVersionControl is reached through
 * a BackupStorageInfo opened on the fixture's index. writeIndex must be called before its records
 * appear in the index, and a fresh view opened on the same index reads what was written.
 */
#include "backup/StorageVersionControl.h"

#include <gtest/gtest.h>

#include "IndexFiles.h"
#include "StorageTestSupport.h"

namespace {

using backup::FolderVersionControl;
using backup::StorageVersionControl;
using backup::VersionTimes;

// Versions differ only in the low part, with a fixed high part of 1, so lowParts identifies them.
FILETIME at(DWORD low) { return {low, 1}; }

std::vector<DWORD> lowParts(const VersionTimes& times) {
    std::vector<DWORD> parts;
    for (const FILETIME& time : times) parts.push_back(time.dwLowDateTime);
    return parts;
}

TEST(FolderVersionControl, RecordKeepsOneSizeUpTo85Entries) {
    struct Case {
        DWORD entries;
        size_t bytes;
    } cases[] = {{0, 1024}, {1, 1024}, {85, 1024}, {86, 1036}, {100, 1204}};
    for (const Case& c : cases) {
        FolderVersionControl control(u"/home/a", Index::FileStorageIndex::end());
        for (DWORD i = 0; i < c.entries; ++i) control.addVersion(at(i));
        std::string data;
        CString name;
        control.serialize(data, name);
        EXPECT_EQ(data.size(), c.bytes) << c.entries;
        EXPECT_EQ(name, u"/home/a");

        FolderVersionControl read(CString(), Index::FileStorageIndex::end());
        read.setMetaData(data, name);
        EXPECT_EQ(read.getFolderPath(), u"/home/a");
        for (DWORD i = 0; i < c.entries; ++i) EXPECT_EQ(read.countOf(at(i)), 1u);
        // A record just read counts as unchanged.
        EXPECT_FALSE(read.isChanged());
    }
}

TEST(FolderVersionControl, ReferenceCounts) {
    FolderVersionControl control(u"/a", Index::FileStorageIndex::end());
    // Releasing a version never added still marks the control changed and leaves no versions.
    control.releaseVersion(at(9));
    EXPECT_TRUE(control.isChanged());
    EXPECT_FALSE(control.hasVersions());
    control.addVersion(at(1));
    control.addVersion(at(1));
    control.releaseVersion(at(1));
    // Versions are reference counted: two adds and one release leave a count of 1.
    EXPECT_EQ(control.countOf(at(1)), 1u);
    control.releaseVersion(at(1));
    EXPECT_EQ(control.countOf(at(1)), 0u);
    EXPECT_FALSE(control.hasVersions());
}

class VersionControl : public StorageFixture {
protected:
    using iterator = Index::FileStorageIndex::iterator;

    // The folder records in the order the index lists them below their
    // parent, depth first.
    static void walk(Index::FileStorageIndex& index, const iterator& parent, std::vector<CString>& out) {
        std::vector<iterator> children;
        for (iterator child = index.begin(parent); !child.isEnd(); ++child) children.push_back(child);
        // Inserted records come first, so the index lists them newest first.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            out.push_back(child->getName());
            walk(index, *child, out);
        }
    }
    std::vector<CString> records(BackupStorageInfo& view) {
        Index::FileStorageIndex& index = *view.getIndex();
        std::vector<CString> out;
        // The version records live below "///SVC//", which is looked up from the "///BSI///"
        // record.
        walk(index, index.findFrom(index.find(u"///BSI///"), u"///SVC//"), out);
        return out;
    }
};

TEST_F(VersionControl, ParentChainIsWrittenFolderBeforeSubtree) {
    BackupStorageInfo view(openIndex());
    StorageVersionControl& control = *view.getVersionControl();
    control.addVersion(u"/a2/g.txt", at(2));
    control.addVersion(u"/a/b/f.txt", at(1));
    // Every ancestor of a versioned file gets a folder. The list is in string order, so "/a/b"
    // sorts before "/a2" because '/' is smaller than '2'.
    EXPECT_EQ(control.folderPaths(), (std::vector<CString>{u"/", u"/a", u"/a/b", u"/a2"}));
    view.writeIndex(*view.getIndex());
    EXPECT_EQ(records(view), (std::vector<CString>{u"/", u"/a", u"/a/b", u"/a2"}));

    VersionTimes times;
    EXPECT_TRUE(control.getVersions(u"/a", times));
    EXPECT_EQ(lowParts(times), std::vector<DWORD>{1});
    times.clear();
    EXPECT_TRUE(control.getVersions(u"/", times));
    // A folder lists the versions of every file below it, so "/" holds both times.
    EXPECT_EQ(lowParts(times), (std::vector<DWORD>{1, 2}));
    // An unknown folder returns false.
    EXPECT_FALSE(control.getVersions(u"/none", times));
}

TEST_F(VersionControl, FoldersDifferingInCaseAreTwo) {
    {
        BackupStorageInfo view(openIndex());
        view.getVersionControl()->addVersion(u"/home/Docs/a.txt", at(1));
        view.getVersionControl()->addVersion(u"/home/docs/a.txt", at(2));
        view.writeIndex(*view.getIndex());
    }

    BackupStorageInfo reread(openIndex());
    VersionTimes upper, lower;
    EXPECT_TRUE(reread.getVersionControl()->getVersions(u"/home/Docs", upper));
    // Folder paths are compared with case, so "/home/Docs" and "/home/docs" keep separate versions
    // after a reread.
    EXPECT_TRUE(reread.getVersionControl()->getVersions(u"/home/docs", lower));
    EXPECT_EQ(lowParts(upper), std::vector<DWORD>{1});
    EXPECT_EQ(lowParts(lower), std::vector<DWORD>{2});
}

TEST_F(VersionControl, ReleasingTheLastVersionErasesEmptyFoldersUpwards) {
    {
        BackupStorageInfo view(openIndex());
        view.getVersionControl()->addVersion(u"/a/b/f.txt", at(1));
        view.getVersionControl()->addVersion(u"/a/g.txt", at(2));
        view.getVersionControl()->addVersion(u"/c/d/h.txt", at(3));
        view.writeIndex(*view.getIndex());
    }
    BackupStorageInfo view(openIndex());
    // Releasing the last version of "/a/b/f.txt" leaves "/a/b" empty, so its record is erased.
    view.getVersionControl()->releaseVersion(u"/a/b/f.txt", at(1));
    view.getVersionControl()->releaseVersion(u"/c/d/h.txt", at(3));
    view.writeIndex(*view.getIndex());
    // "/a" keeps its own version; "/c" lost its only child record and goes too.
    EXPECT_EQ(records(view), (std::vector<CString>{u"/", u"/a"}));
    // Writing again with nothing changed leaves the records as they were.
    view.writeIndex(*view.getIndex());
    EXPECT_EQ(records(view), (std::vector<CString>{u"/", u"/a"}));
}

TEST_F(VersionControl, CollectFolderRecordsForgetsTheSubtreeOnly) {
    {
        BackupStorageInfo view(openIndex());
        for (const char16_t* file : {u"/a/b/f.txt", u"/a/g.txt", u"/a2/h.txt"})
            view.getVersionControl()->addVersion(file, at(1));
        view.writeIndex(*view.getIndex());
    }
    BackupStorageInfo view(openIndex());
    StorageVersionControl& control = *view.getVersionControl();
    // The folder controls are looked up first, so that collecting has loaded folders to forget.
    control.getFolderControl(u"/a/b", false);
    control.getFolderControl(u"/a2", false);
    control.collectFolderRecords(u"%O%");
    // Collecting "/a" drops "/a" and "/a/b" but keeps "/a2": the subtree follows path components,
    // not a string prefix.
    control.collectFolderRecords(u"/a");
    EXPECT_EQ(control.folderPaths(), (std::vector<CString>{u"/", u"/a2"}));
    view.writeIndex(*view.getIndex());
    EXPECT_EQ(records(view), (std::vector<CString>{u"/", u"/a2"}));
}

}  // namespace
