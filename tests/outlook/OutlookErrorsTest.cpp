/*
 * Tests the process-wide Outlook error list. Formatted lines are added, read back as one text with
 * a line feed after each line, and cleared. Showing the list hands an HTML page to an error page
 * viewer. The fixture clears the list before and after each test and points XDG_CACHE_HOME at a
 * temporary tree, so the program's temp folder can be counted. It also holds a TestErrorPageViewer
 * that records what it is given: the page's bytes, its path and the thread it ran on.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "outlook/OutlookErrors.h"
#include "support/HeadlessDispatcher.h"
#include "support/TestEnvironment.h"
#include "support/TestErrorPageViewer.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TestErrorPageViewer;

class OutlookErrors : public ::testing::Test {
protected:
    // The list is global, so it is cleared on both sides of each test; a failing test then cannot
    // leak lines into the next one.
    void SetUp() override { clearOutlookErrors(); }
    void TearDown() override { clearOutlookErrors(); }

    // What the program's temporary folder holds.
    size_t tempFiles() const {
        // The path is built under the temporary cache home set by the cache member.
        const fs::path folder = tree / "cache" / "brimvel" / "tmp";
        std::error_code error;
        // A folder that is missing, or that cannot be checked, counts as zero files.
        return fs::exists(folder, error) ? std::distance(fs::directory_iterator(folder), {}) : 0;
    }

    // tree must be declared before cache, because cache's initializer uses it. Destruction runs in
    // reverse: the variable is restored first, then the tree is removed.
    testsupport::TempTree tree;
    testsupport::ScopedEnv cache{"XDG_CACHE_HOME", (tree / "cache").string()};
    TestErrorPageViewer viewer;
};

TEST_F(OutlookErrors, TextIsEachLineWithALineFeedInOrder) {
    EXPECT_EQ(getOutlookErrorsText(), u"");
    // %x gives lower-case hex, so 0x80004005u becomes "80004005".
    addOutlookError(u"[ X ] error = 0x%x", 0x80004005u);
    addOutlookError(u"name = ");
    // %S takes the narrow string argument.
    addOutlookError(u"%S", "HrGetOneProp@12");
    EXPECT_EQ(getOutlookErrorsText(), u"[ X ] error = 0x80004005\nname = \nHrGetOneProp@12\n");
    clearOutlookErrors();
    EXPECT_EQ(getOutlookErrorsText(), u"");
}

TEST_F(OutlookErrors, NoLinesShowNoPageAndWriteNoFile) {
    // With nothing in the list, no page is shown and no temporary file is written.
    showOutlookErrors(true);
    EXPECT_TRUE(viewer.shown.empty());
    EXPECT_EQ(tempFiles(), 0u);
}

TEST_F(OutlookErrors, PageHoldsTheLinesInUtf16WithoutMarkAndIsGoneAfterwards) {
    addOutlookError(u"a");
    addOutlookError(u"b");
    showOutlookErrors(true);
    ASSERT_EQ(viewer.shown.size(), 1u);
    const auto& page = viewer.shown.front();
    // These are the 8 bytes of "a\nb\n" as UTF-16LE: 4 code units at 2 bytes each, with no
    // byte-order mark before them.
    EXPECT_EQ(page.bytes, std::string("a\0\n\0b\0\n\0", 8));
    EXPECT_TRUE(page.path.Right(5) == u".html") << page.path;
    // The page's file is already deleted by the time showOutlookErrors returns.
    EXPECT_FALSE(fs::exists(page.path.toUtf8()));
    EXPECT_EQ(tempFiles(), 0u);
    EXPECT_EQ(getOutlookErrorsText(), u"a\nb\n") << "showing the page keeps the lines";
}

TEST_F(OutlookErrors, MarkupInALineIsKeptAsWritten) {
    addOutlookError(u"pointers: <hr>");
    showOutlookErrors(true);
    ASSERT_EQ(viewer.shown.size(), 1u);
    const std::u16string expected = u"pointers: <hr>\n";
    // The angle brackets are not escaped. The 15 code units give 30 bytes.
    EXPECT_EQ(viewer.shown.front().bytes,
              std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * 2));
}

TEST_F(OutlookErrors, BackgroundRunShowsNothingAndKeepsTheLines) {
    addOutlookError(u"line");
    // Passing false shows no page and writes no file, but the lines are kept.
    showOutlookErrors(false);
    EXPECT_TRUE(viewer.shown.empty());
    EXPECT_EQ(tempFiles(), 0u);
    EXPECT_EQ(getOutlookErrorsText(), u"line\n");
}

TEST_F(OutlookErrors, ViewerRunsOnTheUiThread) {
    testsupport::HeadlessDispatcher dispatcher;
    testsupport::ScopedUiDispatcher installed(dispatcher);
    addOutlookError(u"line");
    showOutlookErrors(true);
    ASSERT_EQ(viewer.shown.size(), 1u);
    EXPECT_EQ(viewer.shown.front().thread, dispatcher.uiThreadId());
    // "line\n" is 5 code units, so the page is 10 bytes.
    EXPECT_EQ(viewer.shown.front().bytes.size(), 10u);
}

// This plain TEST has no fixture, so no TestErrorPageViewer exists. It sets up its own temporary
// cache home and clears the list itself.
TEST(OutlookErrorPage, WithoutAViewerNothingIsShown) {
    testsupport::TempTree tree;
    testsupport::ScopedEnv cache{"XDG_CACHE_HOME", (tree / "cache").string()};
    clearOutlookErrors();
    addOutlookError(u"line");
    showOutlookErrors(true);
    // The temp folder may exist, but it must be empty.
    EXPECT_FALSE(fs::exists(tree / "cache" / "brimvel" / "tmp") && !fs::is_empty(tree / "cache" / "brimvel" / "tmp"));
    EXPECT_EQ(getOutlookErrorsText(), u"line\n");
    clearOutlookErrors();
}

}  // namespace
