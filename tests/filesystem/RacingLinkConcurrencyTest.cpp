// A restore into a chosen folder while another thread keeps swapping one of
// its folders for a link that leads out of it: nothing is ever written
// outside, and each file either lands in the destination or fails by itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "FileBackupFixture.h"
#include "operations/BackupReport.h"
#include "platform/time/FileTime.h"

namespace fstest {
namespace {

constexpr int kRuns = 50;
constexpr int kFilesPerFolder = 6;
const char* const kFolders[] = {"a", "swapped", "z"};

class RacingLinkConcurrency : public FileBackupFixture {
protected:
    static std::string file(const std::string& folder, int i) { return folder + "/f" + std::to_string(i); }
    static std::string content(const std::string& relative) { return "bytes of " + relative; }

    // Until `stop`: the folder goes aside and a link to `outside` takes its
    // name, then the folder comes back.
    static void swapUntil(const std::atomic<bool>& stop, const fs::path& folder, const fs::path& outside) {
        const std::string name = folder.string();
        const std::string aside = name + ".aside";
        while (!stop.load()) {
            if (::rename(name.c_str(), aside.c_str()) != 0) continue;
            ::symlink(outside.c_str(), name.c_str());
            ::unlink(name.c_str());
            ::rename(aside.c_str(), name.c_str());
        }
    }

    // The restored copy of a stored file, also where the swapping left its
    // folder aside; empty when there is none.
    std::string restored(const fs::path& destination, const std::string& relative) const {
        for (const fs::path& candidate :
             {destination / relative, destination / ("swapped.aside/" + fs::path(relative).filename().string())}) {
            struct stat st {};
            if (lstat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                return fileBytes(CString::fromUtf8(candidate.string()));
        }
        return {};
    }
};

TEST_F(RacingLinkConcurrency, AFolderSwappedForALinkNeverTakesAFileOutside) {
    for (const char* folder : kFolders)
        for (int i = 0; i < kFilesPerFolder; ++i) write("data/" + file(folder, i), content(file(folder, i)));
    ASSERT_EQ(backup({path("data")}), "ok");
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        const std::string destination = "out" + std::to_string(run);
        const std::string outside = "outside" + std::to_string(run);
        // The folder is there before the restore, or the restore makes it.
        fs::create_directories(tree / destination / (run % 2 ? "" : "swapped"));
        fs::create_directories(tree / outside);
        RestoreOperation operation(folder, u"alice", path("data"), {}, path(destination), true,
                                   static_cast<LONGLONG>(platform::systemTimeTicks()));
        operation.ignoreReleaseDelayMs = 0;
        operation.report = std::make_shared<BackupReport>();
        std::atomic<bool> stop{false};
        std::thread swapper(swapUntil, std::cref(stop), tree / destination / "swapped", tree / outside);
        const std::string result = outcome(operation);
        stop = true;
        swapper.join();

        EXPECT_TRUE(fs::is_empty(tree / outside));
        int lost = 0;
        for (const char* folder : kFolders) {
            for (int i = 0; i < kFilesPerFolder; ++i) {
                const std::string got = restored(tree / destination, file(folder, i));
                if (got.empty() && std::string(folder) == "swapped") {
                    ++lost;
                    continue;
                }
                EXPECT_EQ(got, content(file(folder, i))) << file(folder, i);
            }
        }
        // Each file that did not land is a failure of its own.
        EXPECT_EQ(operation.report->getErrorCount(), static_cast<DWORD>(lost));
        EXPECT_EQ(result == "ok", lost == 0) << result;
    }
}

}  // namespace
}  // namespace fstest
