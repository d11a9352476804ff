// Staging files of the disc device: unique, private, in the user's own
// cache folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "DeviceTestSupport.h"
#include "devices/disc/DiscStaging.h"
#include "shared/BackupErrors.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary tree, with XDG_CACHE_HOME pointed into it so that staging files
// land under tree/cache and not in the real cache of the user running the tests.
class DiscStagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable is held through a unique_ptr so it is set only once the tree exists. Being
        // declared after the tree, it is destroyed first, so the variable is restored before the
        // tree goes away.
        cache = std::make_unique<testsupport::ScopedEnv>("XDG_CACHE_HOME", (tree / "cache").string());
    }

    testsupport::TempTree tree;
    std::unique_ptr<testsupport::ScopedEnv> cache;
};

// Two calls in a row must give distinct paths. Each must be an empty regular file of mode 0600 in
// ISOTemp, and the folder itself must have mode 0700.
TEST_F(DiscStagingTest, EachFileIsNewAndPrivate) {
    const fs::path first = newStagingFile().toUtf8();
    const fs::path second = newStagingFile().toUtf8();
    EXPECT_NE(first, second);
    for (const fs::path& file : {first, second}) {
        EXPECT_EQ(file.parent_path(), tree / "cache/brimvel/ISOTemp");
        // rfind from position 0 can match only at the start, so this is a prefix check on the
        // name.
        EXPECT_EQ(file.filename().string().rfind("tmpBV", 0), 0u) << file;
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(fs::file_size(file), 0u);
        EXPECT_EQ(devtest::modeOf(file), 0600u);
    }
    EXPECT_EQ(devtest::modeOf(tree / "cache/brimvel/ISOTemp"), 0700u);
}

TEST_F(DiscStagingTest, AStagingFolderThatIsNotAFolderFails) {
    // A plain file already sits where the staging folder belongs, so creating the folder cannot
    // succeed.
    tree.write("cache/brimvel/ISOTemp", "a file in the way");
    try {
        newStagingFile();
        FAIL() << "no exception";
    } catch (const CriticalGeneralError& error) {
        // Only the localized message plus its two-character ": " separator is compared; whatever
        // detail follows is left unchecked.
        EXPECT_EQ(error.text.Left(devtest::text(u"MsgErrorPreparingFiles").GetLength() + 2),
                  devtest::text(u"MsgErrorPreparingFiles") + u": ");
    }
}

}  // namespace
