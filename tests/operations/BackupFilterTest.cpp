// The extension filters of a backup: which files pass in each mode, what is
// counted as turned down, and the filter built from a user's settings.
#include <gtest/gtest.h>

#include "operations/ExtBackupFilter.h"
#include "settings/FileCategories.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsFixture.h"
#include "settings/SettingsKeys.h"

namespace {

// One case checked against both filter kinds: onlyListed is what ExtBackupFilter must answer for
// the path, and ExtExcludeBackupFilter must answer the opposite.
struct FilterRow {
    const char16_t* extensions;
    const char16_t* path;
    bool onlyListed;  // mode 1: passes; mode 2 is the opposite
};

TEST(ExtBackupFilterTest, ModesPassTheOppositeFilesAndCountWhatTheyTurnDown) {
    // Matching ignores case: "DOC,Txt" passes "b.TXT". Only the last name's extension counts, so
    // "dir.doc/readme" has none. An empty piece between two commas lists the empty extension, so
    // "Makefile" passes "doc,,txt". A leading comma in ",doc" does not list it. An empty list
    // passes nothing in the only-listed mode.
    const FilterRow rows[] = {
        {u"DOC,Txt", u"/home/u/a.doc", true},
        {u"DOC,Txt", u"/home/u/b.TXT", true},
        {u"DOC,Txt", u"/home/u/c.pdf", false},
        {u"DOC,Txt", u"/home/u/Makefile", false},
        {u"DOC,Txt", u"/home/u/dir.doc/readme", false},
        {u"DOC,Txt", u"/home/u//x.doc", true},
        // A doubled separator holds the empty extension.
        {u"doc,,txt", u"/home/u/Makefile", true},
        {u"doc,,txt", u"/home/u/c.pdf", false},
        {u",doc", u"/home/u/Makefile", false},
        {u"", u"/home/u/a.doc", false},
    };
    for (const FilterRow& row : rows) {
        SCOPED_TRACE(CString(row.extensions).toUtf8() + " " + CString(row.path).toUtf8());
        ExtBackupFilter only(row.extensions);
        ExtExcludeBackupFilter except(row.extensions);
        EXPECT_EQ(only(row.path), row.onlyListed);
        EXPECT_EQ(except(row.path), !row.onlyListed);
        // Each filter sees one path per row, so its rejected count ends at 0 or 1, and exactly one
        // of the two filters turns the path down.
        EXPECT_EQ(only.rejected, row.onlyListed ? 0 : 1);
        EXPECT_EQ(except.rejected, row.onlyListed ? 1 : 0);
    }
}

TEST(ExtBackupFilterTest, EqualPiecesAreKeptOnceAndCountsAddUp) {
    // The three spellings fold to one lower-case entry, so the set holds a single "doc".
    ExtBackupFilter filter(u"DOC,doc,Doc");
    EXPECT_EQ(filter.extensions, std::set<CString>{u"doc"});
    // Of the four paths only "/b.doc" passes; "/d" has no extension. That makes three rejected.
    for (const char16_t* path : {u"/a.pdf", u"/b.doc", u"/c.xls", u"/d"}) filter(path);
    EXPECT_EQ(filter.rejected, 3);
    // rejected is a plain counter. Setting it back to zero starts a new count, and the next
    // refusal makes it 1.
    filter.rejected = 0;
    EXPECT_FALSE(filter(u"/e.pdf"));
    EXPECT_EQ(filter.rejected, 1);
}

// Each test gets a user with both lists set: FileTypes "DOC,Txt" for the only-listed mode and
// DeniedFileTypes "pdf" for the all-but-listed mode. Both category masks are 0, so only the typed
// lists take part. Each test picks the mode with setMode.
class CreateBackupFilterTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"alice");
        using namespace settings;
        set<CString>(keys::FileTypes, u"DOC,Txt", kCurrentUserProfile);
        set<DWORD>(keys::FileCategories, 0, kCurrentUserProfile);
        set<CString>(keys::DeniedFileTypes, u"pdf", kCurrentUserProfile);
        set<DWORD>(keys::DisabledFileCategories, 0, kCurrentUserProfile);
    }
    static void setMode(settings::filter_mode mode) {
        settings::set<settings::filter_mode>(settings::keys::BackupFilterMode, mode, settings::kCurrentUserProfile);
    }
};

TEST_F(CreateBackupFilterTest, EachModeBuildsItsFilterFromItsOwnLists) {
    setMode(settings::FILTER_ALL);
    // In FILTER_ALL mode no filter is built at all.
    EXPECT_EQ(createBackupFilter(), nullptr);

    setMode(settings::FILTER_ONLY_LISTED);
    std::unique_ptr<ExtBackupFilter> only = createBackupFilter();
    ASSERT_NE(only, nullptr);
    // The only-listed mode must build the plain filter, not its exclude subclass.
    EXPECT_EQ(dynamic_cast<ExtExcludeBackupFilter*>(only.get()), nullptr);
    EXPECT_TRUE((*only)(u"/a.doc"));
    EXPECT_TRUE((*only)(u"/b.TXT"));
    EXPECT_FALSE((*only)(u"/c.pdf"));

    setMode(settings::FILTER_ALL_BUT_LISTED);
    std::unique_ptr<ExtBackupFilter> except = createBackupFilter();
    // All-but-listed builds the exclude subclass from the denied list. "/c.PDF" is turned down
    // despite its case, and "/a.doc", which is on the other list, passes.
    ASSERT_NE(dynamic_cast<ExtExcludeBackupFilter*>(except.get()), nullptr);
    EXPECT_FALSE((*except)(u"/c.PDF"));
    EXPECT_TRUE((*except)(u"/a.doc"));
}

TEST_F(CreateBackupFilterTest, CategoriesAddTheirExtensions) {
    setMode(settings::FILTER_ONLY_LISTED);
    // The typed list is emptied and category bit 1 is set, so every extension comes from that
    // category. The expected set is parsed by the same constructor, and the non-empty check keeps
    // two empty sets from matching.
    settings::set<CString>(settings::keys::FileTypes, u"", settings::kCurrentUserProfile);
    settings::set<DWORD>(settings::keys::FileCategories, 1, settings::kCurrentUserProfile);
    const std::unique_ptr<ExtBackupFilter> filter = createBackupFilter();
    ASSERT_NE(filter, nullptr);
    ExtBackupFilter expected(FileCategoriesToExtensions(1, u""));
    EXPECT_EQ(filter->extensions, expected.extensions);
    EXPECT_FALSE(filter->extensions.empty());
}

}  // namespace
