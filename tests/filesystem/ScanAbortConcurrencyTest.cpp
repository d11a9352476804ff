// A backup run on the operation queue's worker, stopped while it scans a
// tree by each way the program has of stopping a run: Cancel of its progress
// window, the Start button while it runs, and a close request, all coming
// from another thread. The run restricts the file types, so the scan meets
// many files it turns down and stores nothing for them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "FileBackupFixture.h"
#include "operations/ExtBackupFilter.h"
#include "operations/OperationQueue.h"
#include "operations/OperationsPack.h"
#include "xml/LangDictionary.h"

namespace fstest {
namespace {

constexpr int kFolders = 20;
constexpr int kFilesEach = 30;

// Backs up ".doc" files only; at `trigger` it tells the test and waits
// until the test has stopped the run, then counts what it is asked after.
class PausingFilter : public ExtBackupFilter {
public:
    PausingFilter(CString trigger, std::promise<void>& reached, std::shared_future<void> stopped,
                  std::atomic<int>& askedAfter)
        : ExtBackupFilter(u"doc"),
          trigger_(std::move(trigger)),
          reached_(reached),
          stopped_(std::move(stopped)),
          askedAfter_(askedAfter) {}

    bool operator()(const CString& path) override {
        if (paused_) ++askedAfter_;
        if (path == trigger_) {
            paused_ = true;
            reached_.set_value();
            stopped_.wait();
        }
        return ExtBackupFilter::operator()(path);
    }

private:
    CString trigger_;
    std::promise<void>& reached_;
    std::shared_future<void> stopped_;
    std::atomic<int>& askedAfter_;
    bool paused_ = false;
};

class ScanAbortConcurrency : public FileBackupFixture {
protected:
    void makeTree() {
        for (int f = 0; f < kFolders; ++f) {
            const fs::path level = tree / "big" / ("d" + std::to_string(100 + f));
            fs::create_directories(level);
            for (int i = 0; i < kFilesEach; ++i) {
                const int file =
                    ::open((level / ("f" + std::to_string(100 + i) + ".txt")).c_str(), O_CREAT | O_WRONLY, 0600);
                ASSERT_GE(file, 0);
                ::close(file);
            }
        }
    }
};

TEST_F(ScanAbortConcurrency, AStopDuringTheScanEndsTheRunWithinTheFolderItIsInAndWritesNoIndex) {
    ASSERT_NO_FATAL_FAILURE(makeTree());
    const struct {
        const char* way;
        std::function<void(OperationQueue&, AbstractOperation*)> stop;
    } cases[] = {
        {"Cancel of the progress window",
         [](OperationQueue& queue, AbstractOperation* run) { queue.abortOperation(run); }},
        {"Start while the run goes",
         [](OperationQueue& queue, AbstractOperation*) { queue.abortCurrentOperation(false); }},
        {"a close request", [](OperationQueue& queue, AbstractOperation*) { queue.clearOperationQueue(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        std::promise<void> reached;
        std::promise<void> stopped;
        std::atomic<int> askedAfter{0};
        auto* run = new TestBackupRun(folder, {path("big")});
        run->filter = std::make_unique<PausingFilter>(path("big/d105/f100.txt"), reached, stopped.get_future().share(),
                                                      askedAfter);
        // The run as the main window queues it: inside a pack.
        auto* pack = new backup::OperationsPack(folder, u"alice", platform::systemTimeTicks(), {run});
        OperationQueue queue;
        queue.queueOperation(pack);
        queue.startOperationThread();
        // Bounded, so that a scan that never gets there cannot hang the test.
        const bool paused = reached.get_future().wait_for(std::chrono::minutes(2)) == std::future_status::ready;
        if (paused) c.stop(queue, pack);
        stopped.set_value();
        ASSERT_TRUE(paused) << "the scan never reached the file";
        queue.waitOperationsDone();
        EXPECT_EQ(queue.popOperationError(), CLangDictionary::Translate(u"ErrAborted"));
        queue.stopOperationThread();
        // The rest of the folder at most; the next folders are never looked into.
        EXPECT_LT(askedAfter.load(), kFilesEach);
        EXPECT_FALSE(fs::exists(StorageInfoOperation::getIndexFilePath(folder, u"alice").toUtf8()));
    }
}

}  // namespace
}  // namespace fstest
