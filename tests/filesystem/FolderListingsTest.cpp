#include "filesystem/FolderListings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestEnvironment.h"

namespace {

std::vector<CString> names(const FolderListings::Listing& listing) {
    std::vector<CString> out;
    for (const WIN32_FIND_DATAW& entry : listing.entries) out.push_back(CString(entry.cFileName));
    return out;
}

// A listing read ahead is the one read now; one taken is never handed out
// again, so a folder listed twice in a run shows what it holds the second
// time; a folder that cannot be listed gives its error.
TEST(FolderListings, ReadAheadListingsAreTakenOnce) {
    testsupport::TempTree tree;
    tree.write("a/1.txt", "1");
    tree.write("a/2.txt", "2");
    tree.write("b/x/3.txt", "3");
    FolderListings listings;
    listings.prefetch({tree.at("a"), tree.at("b"), tree.at("missing")});
    EXPECT_EQ(names(listings.take(tree.at("a"))), (std::vector<CString>{u"1.txt", u"2.txt"}));
    EXPECT_EQ(names(listings.take(tree.at("b"))), (std::vector<CString>{u"x"}));

    tree.write("a/3.txt", "3");
    EXPECT_EQ(names(listings.take(tree.at("a"))), (std::vector<CString>{u"1.txt", u"2.txt", u"3.txt"}));
    // The error FindFirstFileW gives for the folder's entries.
    WIN32_FIND_DATAW data;
    ASSERT_EQ(FindFirstFileW(tree.at("missing") + u"/*", &data), INVALID_HANDLE_VALUE);
    const DWORD missing = GetLastError();
    EXPECT_EQ(listings.take(tree.at("missing")).error, missing);
    EXPECT_EQ(FolderListings::listNow(tree.at("missing")).error, missing);

    // Forgotten wishes are not read later behind the walk's back.
    listings.prefetch({tree.at("b/x")});
    listings.forget({tree.at("b/x")});
    tree.write("b/x/4.txt", "4");
    EXPECT_EQ(names(listings.take(tree.at("b/x"))), (std::vector<CString>{u"3.txt", u"4.txt"}));
}

// A walk of a wide tree: the folders of the outer level, read ahead first,
// hold every place of the bound, yet the folders of the level being walked
// are read ahead when the walk reaches them, and what is held does not grow
// with the number of folders walked. The folders need not exist: only the
// reading ahead is looked at.
TEST(FolderListings, TheLevelBeingWalkedIsReadAheadInAWideTree) {
    testsupport::TempTree tree;
    const auto names = [&](const CString& parent, int count) {
        std::vector<CString> folders;
        for (int i = 0; i < count; ++i) folders.push_back(parent + u"/" + CString::fromUtf8(std::to_string(i)));
        return folders;
    };
    FolderListings listings;
    const std::vector<CString> outer = names(tree.at("top"), 120);
    listings.prefetch(outer);
    size_t held = 0;
    for (size_t walked = 0; walked < outer.size(); ++walked) {
        const CString& folder = outer[walked];
        listings.take(folder);
        const std::vector<CString> inner = names(folder, 20);
        listings.prefetch(inner);
        for (const CString& leaf : inner) {
            ASSERT_TRUE(listings.readsAhead(leaf)) << leaf.toUtf8();
            listings.take(leaf);
        }
        listings.forget(inner);
        if (walked == 20) held = listings.readAheadCount();
        if (walked > 20) {
            ASSERT_LE(listings.readAheadCount(), held) << walked;
        }
    }
}

}  // namespace
