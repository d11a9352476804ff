/*
 * Checks the shared base of the Outlook data walkers through a minimal subclass. The subclass
 * stubs the two abstract members, so only base behaviour is tested: the current mail path built
 * from pushed folder names, folder-state updates, the default state and the item-path encoding
 * round trip.
 */
#include "outlook/IOutlookData.h"

#include <gtest/gtest.h>

#include "shared/OutlookItemPath.h"

namespace {

// Stands in for an implementation walking the folders.
class Walker : public IOutlookData {
public:
    bool Write(const CString&, const std::set<CString>&, std::vector<CString>&, std::map<CString, OutlookFolderState>&,
               DATE&, OutlookFolderRecords*) override {
        return true;
    }
    bool TryUnlockFile(const CString&) override { return true; }
    // Pushes straight onto the protected currentPath_, so a test can build a path without walking
    // real folders.
    void enter(const CString& name) { currentPath_.push_back(name); }
};

TEST(IOutlookData, CurrentMailPathLeavesOutALoneTopLevelFolderUnlessAsked) {
    struct Case {
        std::vector<CString> path;
        bool includeTop;
        const char16_t* expected;
    };
    // A lone top-level folder is left out unless includeTop is set, but deeper paths are joined
    // with '/' either way; e.g. {A, B} with includeTop false still gives "A/B".
    const Case cases[] = {
        {{}, true, u""},
        {{}, false, u""},
        {{u"Inbox"}, false, u""},
        {{u"Inbox"}, true, u"Inbox"},
        {{u"A", u"B"}, false, u"A/B"},
        {{u"A", u"B", u"C"}, true, u"A/B/C"},
    };
    for (const Case& c : cases) {
        Walker walker;
        for (const CString& name : c.path) walker.enter(name);
        EXPECT_EQ(walker.GetCurrentMailPath(c.includeTop), CString(c.expected)) << c.path.size() << c.includeTop;
    }
}

TEST(IOutlookData, SetFolderStateChangesOnlyExistingEntries) {
    struct Case {
        const char16_t* path;
        std::map<CString, OutlookFolderState> expected;
    };
    const std::map<CString, OutlookFolderState> start = {{u"Inbox/A", {1.0, 3}}, {u"", {2.0, 4}}};
    // Only an exact, case-sensitive key match is updated. "inbox/a" and an absent path leave the
    // start map as it was, and so does the empty path, even though "" is a key in the start map.
    const Case cases[] = {
        {u"Inbox/A", {{u"Inbox/A", {7.5, 9}}, {u"", {2.0, 4}}}},
        {u"Inbox/B", start},
        {u"inbox/a", start},
        {u"", start},
    };
    for (const Case& c : cases) {
        Walker walker;
        walker.SetFolderStates(start);
        walker.SetFolderState(c.path, 7.5, 9);
        // Seeded with an extra entry: the size check then shows GetFolderStates replaces the map
        // instead of merging into it.
        std::map<CString, OutlookFolderState> states = {{u"left over", {}}};
        walker.GetFolderStates(states);
        ASSERT_EQ(states.size(), c.expected.size()) << CString(c.path).toUtf8();
        for (const auto& [path, state] : c.expected) {
            EXPECT_EQ(states[path].time, state.time) << path.toUtf8();
            EXPECT_EQ(states[path].old_count, state.old_count) << path.toUtf8();
        }
    }
}

TEST(IOutlookData, ANewFolderStateHasNoCountYet) {
    const OutlookFolderState state;
    EXPECT_EQ(state.time, 0.0);
    // old_count defaults to -1, which is distinct from the 0 a counted empty folder gets.
    EXPECT_EQ(state.old_count, -1);
}

TEST(OutlookItemPath, ParsingGivesBackTheFolders) {
    const std::vector<std::vector<CString>> lists = {{}, {u"Inbox"}, {u"Inbox", u"Sent Items"}, {u"A", u"", u"B"}};
    // The round trip covers the empty list and an empty name between two others. The next check
    // pins the exact "///O/|" prefix for a single folder.
    for (const auto& folders : lists) EXPECT_EQ(ParseOutlookItemPath(MakeOutlookItemPath(folders)), folders);
    EXPECT_EQ(MakeOutlookItemPath({u"Inbox"}), CString(u"///O/|Inbox"));
    // Anything without that exact, case-sensitive prefix parses to an empty list: a lowercase
    // marker, a shorter run of slashes and a plain file path.
    for (const char16_t* other : {u"", u"///o/|Inbox", u"///X/|Inbox", u"//O/|Inbox", u"C:\\Inbox"})
        EXPECT_TRUE(ParseOutlookItemPath(other).empty()) << CString(other).toUtf8();
}

}  // namespace
