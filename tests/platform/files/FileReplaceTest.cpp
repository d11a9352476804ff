/*
 * Checks file moves, hard links and flushes through the Win32-style calls on a temp tree,
 * including the last-error code each failure leaves.
 */
#include "platform/files/FileReplace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/errors/LastError.h"
#include "support/TestEnvironment.h"

namespace {

// Reads the whole file as text; a file that cannot be opened gives an empty string.
std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FileReplace, MoveReplacesOnlyWhenAsked) {
    testsupport::TempTree tree;
    tree.write("new", "new");
    tree.write("old", "old");
    // With flags 0, a move does not overwrite an existing target.
    EXPECT_FALSE(MoveFileExW(tree.at("new"), tree.at("old"), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExW(tree.at("new"), tree.at("old"), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(contentOf(tree / "old"), "new");
    EXPECT_FALSE(std::filesystem::exists(tree / "new"));
    // The source is gone after the move, so a second move fails on it.
    EXPECT_FALSE(MoveFileExW(tree.at("new"), tree.at("old"), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FileReplace, HardLinksNameTheSameFile) {
    testsupport::TempTree tree;
    tree.write("file", "one");
    // The new name comes first, then the existing file.
    EXPECT_TRUE(CreateHardLinkW(tree.at("second"), tree.at("file"), nullptr));
    // A write through one name is read back through the other.
    tree.write("file", "two");
    EXPECT_EQ(contentOf(tree / "second"), "two");
    EXPECT_FALSE(CreateHardLinkW(tree.at("second"), tree.at("file"), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateHardLinkW(tree.at("third"), tree.at("missing"), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FileReplace, FlushesOfFoldersAndFileSystems) {
    testsupport::TempTree tree;
    tree.write("folder/file", "x");
    // Given a file, this flushes the folder that holds it.
    EXPECT_TRUE(platform::syncFolderOf(tree.at("folder/file")));
    EXPECT_TRUE(platform::syncFileSystemOf(tree.at("folder")));
    EXPECT_FALSE(platform::syncFileSystemOf(tree.at("missing")));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(platform::isNetworkFileSystem(tree.at("folder")));
    // Each file system once; paths that are gone are passed over.
    CString failed;
    // The folder and the file share one file system, which is flushed once; the missing path is
    // skipped and leaves failed empty.
    EXPECT_TRUE(platform::syncFileSystemsOf({tree.at("folder"), tree.at("folder/file"), tree.at("missing")}, failed));
    EXPECT_TRUE(failed.IsEmpty());
    // A file system that cannot be asked counts as one a flush may not reach.
    EXPECT_TRUE(platform::isNetworkFileSystem(tree.at("missing/deeper")));
    EXPECT_TRUE(platform::isNetworkFileSystem(u"/proc/self/fd/999999"));
}

}  // namespace
