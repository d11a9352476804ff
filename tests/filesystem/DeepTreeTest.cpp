// A tree of folders 500 deep, each holding a file, backed up and restored
// into a chosen folder and to its former place. How long each restore took
// is logged: the steps of a restore that look at the folders on the way to
// a file must not grow with the depth for every folder. (The figures for
// 2,000 folders come from the release build's backup_bench; under the
// sanitizers such a tree takes minutes.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "FileBackupFixture.h"
#include "platform/time/FileTime.h"

namespace fstest {
namespace {

constexpr int kDepth = 500;

class DeepTree : public FileBackupFixture {
protected:
    // "d/d/.../d" `depth` folders deep, relative to the test tree.
    static std::string deepPath(int depth) {
        std::string path = "deep";
        for (int i = 0; i < depth; ++i) path += "/d";
        return path;
    }

    // Each folder holds "f" with its depth; made relative to each other, as
    // the paths near the bottom are close to what the system takes.
    void makeTree() {
        fs::create_directories(tree / "deep");
        int folder = open((tree / "deep").c_str(), O_RDONLY | O_DIRECTORY);
        for (int depth = 1; depth <= kDepth && folder >= 0; ++depth) {
            ASSERT_EQ(0, mkdirat(folder, "d", 0755));
            const int below = openat(folder, "d", O_RDONLY | O_DIRECTORY);
            close(folder);
            folder = below;
            const int file = openat(folder, "f", O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(file, 0);
            const std::string text = std::to_string(depth);
            ASSERT_EQ(static_cast<ssize_t>(text.size()), ::write(file, text.data(), text.size()));
            close(file);
        }
        ASSERT_GE(folder, 0);
        close(folder);
    }

    // The restore's outcome; its wall time goes to the log.
    static std::string timed(const char* what, RestoreOperation& operation) {
        const auto start = std::chrono::steady_clock::now();
        const std::string result = outcome(operation);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("[ figure   ] restore of a tree %d folders deep %s: %.2f s\n", kDepth, what, seconds);
        return result;
    }
};

TEST_F(DeepTree, ATreeFiveHundredFoldersDeepIsRestoredInto) {
    makeTree();
    ASSERT_EQ(backup({path("deep")}), "ok");

    const auto now = static_cast<LONGLONG>(platform::systemTimeTicks());
    RestoreOperation chosen(folder, u"alice", path("deep"), CString(), path("copy"), true, now);
    chosen.ignoreReleaseDelayMs = 0;
    ASSERT_EQ(timed("into a chosen folder", chosen), "ok");
    std::string copy = "copy";
    for (int depth = 1; depth <= kDepth; ++depth) {
        copy += "/d";
        if (depth % 100 == 0 || depth == 1) {
            EXPECT_EQ(read(copy + "/f"), std::to_string(depth)) << depth;
        }
    }

    fs::remove_all(tree / "deep");
    RestoreOperation former(folder, u"alice", {path("deep")}, CString(), true, now);
    former.ignoreReleaseDelayMs = 0;
    ASSERT_EQ(timed("to its former place", former), "ok");
    EXPECT_EQ(read(deepPath(kDepth) + "/f"), std::to_string(kDepth));
    EXPECT_EQ(read(deepPath(1) + "/f"), "1");
}

}  // namespace
}  // namespace fstest
