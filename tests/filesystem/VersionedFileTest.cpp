// Versions of a file across backup runs: which version a changed file is
// compared with, which old versions go, which one a restore by date picks,
// and that a file the store could not read keeps everything it had.
#include <gtest/gtest.h>

#include "FileBackupFixture.h"
#include "platform/files/FileApi.h"

namespace fstest {
namespace {

// 2021-06-01 00:00:00 UTC and on.
constexpr time_t kFirstTime = 1622505600;

class VersionedFile : public FileBackupFixture {
protected:
    // Writes the file and backs it up; the run's time stamp.
    ULONGLONG backUpAs(const std::string& bytes, time_t mtime) {
        write("v/f.txt", bytes);
        setMtime("v/f.txt", mtime);
        TestBackupRun* done = nullptr;
        EXPECT_EQ("ok", backup({path("v/f.txt")}, &done));
        return done->getCreated();
    }
};

TEST_F(VersionedFile, IncrementalComparesWithTheNewestDifferentialWithTheOldest) {
    struct Case {
        settings::e_version_control_type type;
        size_t versions;
    };
    for (const Case c :
         {Case{settings::VERSION_CONTROL_INCREMENTAL, 3}, Case{settings::VERSION_CONTROL_DIFFERENTIAL, 2}}) {
        SCOPED_TRACE(c.type);
        fs::remove_all(tree / "target");
        setVersions(c.type, 5);
        backUpAs("first", kFirstTime);
        backUpAs("second!", kFirstTime + 60);
        // Back to the first state: equal to the oldest version only.
        backUpAs("first", kFirstTime);
        EXPECT_EQ(c.versions, versionTimes(path("v/f.txt")).size());
    }
}

TEST_F(VersionedFile, ReleasesOldVersionsBeyondTheLimit) {
    struct Case {
        settings::e_version_control_type type;
        int max;
        std::vector<size_t> kept;  // runs whose versions remain
    };
    const Case cases[] = {
        {settings::VERSION_CONTROL_INCREMENTAL, 1, {2}},
        {settings::VERSION_CONTROL_DIFFERENTIAL, 1, {2}},
        {settings::VERSION_CONTROL_INCREMENTAL, 2, {1, 2}},
        // The oldest is the base of the differential versions.
        {settings::VERSION_CONTROL_DIFFERENTIAL, 2, {0, 2}},
        {settings::VERSION_CONTROL_INCREMENTAL, 3, {0, 1, 2}},
        // Below 1 counts as 1.
        {settings::VERSION_CONTROL_INCREMENTAL, -1, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " max " + std::to_string(c.max));
        fs::remove_all(tree / "target");
        setVersions(c.type, c.max);
        std::vector<ULONGLONG> runs;
        for (int i = 0; i < 3; ++i)
            runs.push_back(backUpAs(std::string(static_cast<size_t>(i + 1), 'x'), kFirstTime + i));
        std::vector<ULONGLONG> expected;
        for (size_t index : c.kept) expected.push_back(runs[index]);
        EXPECT_EQ(expected, versionTimes(path("v/f.txt")));
        // Every stored version has its chunk file; the dropped ones are
        // handed to the run for deletion.
        EXPECT_EQ(3u, chunkFiles().size());
        const size_t droppedLast = c.kept.size() == 3 ? 0 : 1;
        EXPECT_EQ(droppedLast, run->supersededFiles().size());
    }
}

TEST_F(VersionedFile, AnUnchangedFileOverTheLimitOnlyDropsVersions) {
    setVersions(settings::VERSION_CONTROL_INCREMENTAL, 3);
    backUpAs("a", kFirstTime);
    backUpAs("bb", kFirstTime + 1);
    const ULONGLONG newest = backUpAs("ccc", kFirstTime + 2);
    setVersions(settings::VERSION_CONTROL_INCREMENTAL, 1);
    backUpAs("ccc", kFirstTime + 2);
    EXPECT_EQ(std::vector<ULONGLONG>{newest}, versionTimes(path("v/f.txt")));
    EXPECT_EQ(2u, run->supersededFiles().size());
}

TEST_F(VersionedFile, RestoreByDatePicksTheNewestVersionNotLaterThanIt) {
    const ULONGLONG t0 = backUpAs("zero", kFirstTime);
    const ULONGLONG t1 = backUpAs("one!", kFirstTime + 10);
    const ULONGLONG t2 = backUpAs("two!!", kFirstTime + 20);
    struct Case {
        ULONGLONG when;
        const char* content;  // null: nothing restored
    };
    const Case cases[] = {{t0 - 1, nullptr}, {t0, "zero"},     {t1 - 1, "zero"},
                          {t1, "one!"},      {t2 - 1, "one!"}, {t2, "two!!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        fs::remove(tree / "v/f.txt");
        EXPECT_EQ("ok", restore({path("v/f.txt")}, c.when));
        if (c.content)
            EXPECT_EQ(c.content, read("v/f.txt"));
        else
            EXPECT_FALSE(exists("v/f.txt"));
    }
}

// The new copy cannot be read when it is stored: the old versions, their
// chunks and the version control stay as they were.
TEST_F(VersionedFile, AFileGoneBeforeTheStoreKeepsItsVersions) {
    for (const int max : {1, 3}) {
        SCOPED_TRACE(max);
        fs::remove_all(tree / "target");
        setVersions(settings::VERSION_CONTROL_INCREMENTAL, max);
        const ULONGLONG first = backUpAs("kept", kFirstTime);
        const std::vector<CString> chunks = chunkFiles();

        write("v/f.txt", "changed");
        TestBackupRun* failed = nullptr;
        EXPECT_EQ("ok", backup({path("v/f.txt")}, &failed, [&] { fs::remove(tree / "v/f.txt"); }));
        EXPECT_TRUE(failed->supersededFiles().empty());
        EXPECT_EQ(std::vector<ULONGLONG>{first}, versionTimes(path("v/f.txt")));
        EXPECT_EQ(chunks, chunkFiles());

        ASSERT_EQ("ok", restore({path("v/f.txt")}));
        EXPECT_EQ("kept", read("v/f.txt"));
    }
}

// Held open without sharing while the store reads it: read through a
// snapshot or skipped, the version stored before stays restorable.
TEST_F(VersionedFile, AFileLockedDuringTheStoreLeavesItsVersionRestorable) {
    setVersions(settings::VERSION_CONTROL_INCREMENTAL, 3);
    const ULONGLONG first = backUpAs("kept", kFirstTime);
    write("v/f.txt", "changed");
    HANDLE lock = INVALID_HANDLE_VALUE;
    EXPECT_EQ("ok", backup({path("v/f.txt")}, nullptr, [&] {
                  lock =
                      CreateFileW(path("v/f.txt"), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
              }));
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    CloseHandle(lock);
    fs::remove(tree / "v/f.txt");
    ASSERT_EQ("ok", restore({path("v/f.txt")}, first));
    EXPECT_EQ("kept", read("v/f.txt"));
}

TEST_F(VersionedFile, AMissingFileStoresNothing) {
    write("v/other.txt", "other");
    EXPECT_EQ("ok", backup({path("v/none.txt"), path("v/other.txt")}));
    EXPECT_EQ(std::vector<std::string>({"filV /v/other.txt", "  file v"}), records());
}

}  // namespace
}  // namespace fstest
