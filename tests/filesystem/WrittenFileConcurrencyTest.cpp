// A file another program holds open for writing while a backup reads it:
// rewritten without end through a shared mapping (whose stores into pages
// already written move no time of the file) or by write, it is stored only
// as a state it had, else it keeps the version stored before; held open but
// left alone, as an idle database is, it is stored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "FileBackupFixture.h"
#include "operations/BackupReport.h"
#include "operations/OperationTestSupport.h"
#include "support/TestData.h"
#include "xml/LangDictionary.h"

namespace fstest {
namespace {

// 2021-06-01 00:00:00 UTC: the version stored before.
constexpr time_t kFirst = 1622505600;
constexpr size_t kLarge = 4 << 20;
constexpr size_t kBlock = 64 * 1024;

enum class Writing { ThroughAMapping, ByWrite, Idle };

// Opens the file for writing and fills it with 1s, then, for a writer at
// work, rewrites it on a thread of its own from the first byte to the last,
// one byte value a pass, until it is destroyed.
class Writer {
public:
    Writer(const std::string& path, size_t size, Writing writing) : size_(size) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd_, 0);
        if (writing != Writing::ByWrite) {
            void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
            EXPECT_NE(MAP_FAILED, view);
            view_ = static_cast<char*>(view);
        }
        fill(1);
        if (writing == Writing::Idle) return;
        thread_ = std::thread([this] {
            for (unsigned pass = 2; !stop_.load(); ++pass) fill(static_cast<char>(pass));
        });
    }
    ~Writer() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        if (view_) ::munmap(view_, size_);
        ::close(fd_);
    }

private:
    void fill(char byte) {
        if (view_) {
            std::memset(view_, byte, size_);
            return;
        }
        const std::string block(std::min(kBlock, size_), byte);
        for (size_t at = 0; at < size_; at += block.size())
            if (::pwrite(fd_, block.data(), block.size(), static_cast<off_t>(at)) < 0) return;
    }

    size_t size_;
    int fd_ = -1;
    char* view_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

using WrittenFileConcurrency = FileBackupFixture;

TEST_F(WrittenFileConcurrency, AFileWrittenDuringItsBackupIsRestoredOnlyAsAStateItHad) {
    const struct Row {
        const char* name;
        size_t size;
        Writing writing;
    } rows[] = {
        {"rewritten through a shared mapping", kLarge, Writing::ThroughAMapping},
        {"a small one rewritten through a shared mapping", 4096, Writing::ThroughAMapping},
        {"rewritten by write", kLarge, Writing::ByWrite},
        {"mapped for writing and left alone", kLarge, Writing::Idle},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(tree / "target");
        fs::remove_all(tree / "v");
        const std::string first = testsupport::noise(row.size, 1);
        write("v/f.bin", first);
        setMtime("v/f.bin", kFirst);
        ASSERT_EQ("ok", backup({path("v")}));

        optest::ReportLines report;
        TestBackupRun* written = nullptr;
        {
            Writer writer((tree / "v/f.bin").string(), row.size, row.writing);
            // At work well before the read: the times its first stores set
            // lie far behind.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ASSERT_EQ("ok", backup({path("v")}, &written, [&] { run->report = std::make_shared<BackupReport>(); }));
        }
        const ULONGLONG writtenRun = written->getCreated();
        fs::remove_all(tree / "v");
        ASSERT_EQ("ok", restore({path("v")}, writtenRun));
        const std::string restored = read("v/f.bin");
        if (row.writing == Writing::Idle) {
            EXPECT_TRUE(report.lines.empty()) << report.lines.front();
            EXPECT_TRUE(restored == std::string(row.size, '\1')) << "not the file as it was left";
            continue;
        }
        if (restored == first) {
            // Kept the version before, and said why.
            ASSERT_EQ(1u, report.lines.size());
            EXPECT_NE(std::string::npos, report.lines[0].find(path("v/f.bin").toUtf8()));
            EXPECT_NE(std::string::npos, report.lines[0].find(CLangDictionary::Translate(u"ErrFileChanged").toUtf8()));
            continue;
        }
        EXPECT_TRUE(testsupport::aStateOfARewrittenFile(restored, row.size)) << "a mix of states restored";
    }
}

}  // namespace
}  // namespace fstest
