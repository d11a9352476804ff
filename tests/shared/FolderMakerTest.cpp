/*
 * Tests FolderMaker, which makes a folder together with its missing parents. A fixture helper
 * reduces each call to made, or to the thrown message plus GetLastError, and a table checks that
 * result and whether the folder exists afterwards. A second test has eight threads make
 * overlapping paths through one shared maker and expects no failures.
 */
#include "shared/FolderMaker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "PathFixture.h"
#include "platform/errors/LastError.h"
#include "shared/EasyException.h"

namespace {

namespace fs = std::filesystem;

class FolderMakerTest : public PathFixture {
protected:
    // "made", or the error the maker threw with.
    std::string make(const std::string& folder) {
        try {
            maker.make(tree.at(folder));
        } catch (const CEasyException& e) {
            // GetLastError is read straight after the throw, so the code the maker left behind is
            // reported.
            return e.message().toUtf8() + " " + std::to_string(GetLastError());
        }
        return "made";
    }

    Util::FolderMaker maker;
};

TEST_F(FolderMakerTest, MakesWhatIsMissingAndNothingBelowAnAbsentMountPoint) {
    tree.write("file", "x");
    tree.write("there/.keep");
    const struct {
        const char* folder;
        std::string result;
        bool exists;
    } cases[] = {
        {"a/b/c", "made", true},
        {"a/b/d", "made", true},
        {"there", "made", true},
        {"mnt/usb", "made", true},  // a mounted volume
        {"mnt/usb/set", "made", true},
        {"mnt/gone", "ErrSystem " + std::to_string(ERROR_PATH_NOT_FOUND), false},
        {"mnt/gone/Backups", "ErrSystem " + std::to_string(ERROR_PATH_NOT_FOUND), false},
        {"file/below", "ErrSystem " + std::to_string(ERROR_PATH_NOT_FOUND), false},
        {"file", "ErrSystem " + std::to_string(ERROR_ALREADY_EXISTS), false},
    };
    // mnt/gone is an absent mount point, so neither it nor anything below it is made; a path
    // through a regular file fails with PATH_NOT_FOUND, and an existing file in place of the
    // folder fails with ALREADY_EXISTS.
    for (const auto& c : cases) {
        EXPECT_EQ(make(c.folder), c.result) << c.folder;
        EXPECT_EQ(fs::is_directory(tree / c.folder), c.exists) << c.folder;
    }
}

// Threads that make folders of one tree at once, parents and children in any
// order, each find theirs made.
TEST(FolderMakerConcurrency, ThreadsMakingOneTreeAllSucceed) {
    testsupport::TempTree tree;
    Util::FolderMaker maker;
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Threads share prefixes and collide on the same folders; i = 34 with t = 1 gives
                // r/4/6/2, the folder checked at the end.
                const std::string folder = "r/" + std::to_string(i % 5) + "/" + std::to_string(i % 7) + "/" +
                                           std::to_string((i + t) % 3);
                try {
                    maker.make(tree.at(folder));
                } catch (const CEasyException&) {
                    // Each thread writes only its own slot, so the counts need no lock.
                    ++failures[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
    EXPECT_TRUE(fs::is_directory(tree / "r/4/6/2"));
}

}  // namespace
