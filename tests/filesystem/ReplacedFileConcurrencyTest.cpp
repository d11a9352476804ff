// A file written or replaced between the scan of a backup and the store that
// reads it, on one store worker as on eight: stored whole as the store found
// it, with the size and time of that copy, never as the first bytes of the
// new file under the time the scan saw; found shorter, it fails by name and
// keeps the version stored before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "FileBackupFixture.h"
#include "operations/BackupReport.h"
#include "operations/OperationTestSupport.h"
#include "support/TestData.h"
#include "xml/LangDictionary.h"

namespace fstest {
namespace {

// 2021-06-01 00:00:00 UTC: the version stored before; the scan sees a later
// time, the change sets a later one still.
constexpr time_t kFirst = 1622505600;
constexpr time_t kScanned = kFirst + 3600;
constexpr time_t kChanged = kScanned + 3600;
constexpr size_t kScannedSize = 1000000;

class ReplacedFileConcurrency : public FileBackupFixture {
protected:
    // Writes `bytes` as a new file and renames it over the one scanned, as
    // editors save.
    void renameOver(const std::string& bytes) const {
        write("new.tmp", bytes);
        setMtime("new.tmp", kChanged);
        ASSERT_EQ(0, ::rename((tree / "new.tmp").c_str(), (tree / "v/f.bin").c_str()));
    }

    // Writes into the file scanned (cp over it): cut to `keep` bytes, then
    // `bytes` written from there on.
    void writeInPlace(size_t keep, const std::string& bytes) const {
        const int fd = ::open((tree / "v/f.bin").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ::ftruncate(fd, static_cast<off_t>(keep)));
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
                  ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(keep)));
        ::close(fd);
        setMtime("v/f.bin", kChanged);
    }
};

TEST_F(ReplacedFileConcurrency, AFileChangedAfterTheScanIsStoredWholeAsReadOrKeepsItsVersion) {
    const std::string first = testsupport::noise(kScannedSize / 2, 1);
    const std::string scanned = testsupport::noise(kScannedSize, 2);
    const std::string longer = testsupport::noise(2 * kScannedSize, 3);
    const std::string shorter = testsupport::noise(kScannedSize / 3, 4);
    const std::string appended = testsupport::noise(kScannedSize / 2, 5);
    struct Row {
        const char* name;
        std::function<void()> change;
        // Empty: the version stored before stays the newest.
        std::string stored;
    };
    const Row rows[] = {
        {"a longer file renamed over it", [&] { renameOver(longer); }, longer},
        {"cut and written longer in place", [&] { writeInPlace(0, longer); }, longer},
        {"grown in place", [&] { writeInPlace(kScannedSize, appended); }, scanned + appended},
        {"a shorter file renamed over it", [&] { renameOver(shorter); }, {}},
        {"cut short in place", [&] { writeInPlace(kScannedSize / 4, {}); }, {}},
    };
    for (const unsigned workers : {1u, 8u}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(workers) + " workers");
            fs::remove_all(tree / "target");
            fs::remove_all(tree / "v");
            write("v/f.bin", first);
            setMtime("v/f.bin", kFirst);
            // A second entry, so that eight workers store in parallel.
            write("v/other.txt", "other");
            ASSERT_EQ("ok", backup({path("v")}));
            write("v/f.bin", scanned);
            setMtime("v/f.bin", kScanned);

            optest::ReportLines report;
            TestBackupRun* changed = nullptr;
            ASSERT_EQ("ok", backup({path("v")}, &changed, [&] {
                          run->storeWorkers = workers;
                          run->report = std::make_shared<BackupReport>();
                          row.change();
                      }));
            const ULONGLONG changedRun = changed->getCreated();
            const bool kept = row.stored.empty();
            ASSERT_EQ(kept ? 1u : 0u, report.lines.size());
            if (kept) {
                EXPECT_NE(std::string::npos, report.lines[0].find(path("v/f.bin").toUtf8()));
                EXPECT_NE(std::string::npos,
                          report.lines[0].find(CLangDictionary::Translate(u"ErrFileShrank").toUtf8()));
            }
            // The record gives the file as it is on the disk now: the next
            // run stores it only when the run before could not.
            ASSERT_EQ("ok", backup({path("v")}));
            EXPECT_EQ(2u, versionTimes(path("v/f.bin")).size());

            fs::remove_all(tree / "v");
            ASSERT_EQ("ok", restore({path("v")}, changedRun));
            EXPECT_TRUE(read("v/f.bin") == (kept ? first : row.stored)) << read("v/f.bin").size() << " bytes restored";
            EXPECT_EQ(kept ? kFirst : kChanged, statOf(path("v/f.bin")).st_mtim.tv_sec);
        }
    }
}

}  // namespace
}  // namespace fstest
