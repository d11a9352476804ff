// The mail item paths the realtime collector builds: the text form and order
// of mail folder paths, and the Outlook item path.
#include <gtest/gtest.h>

#include <set>

#include "shared/OEFolderPath.h"
#include "shared/OutlookItemPath.h"

namespace {

using OutlookX::OEFolderPath;
using Components = std::vector<CString>;

// Marker units of the text form: the first unit of an accounts path, the first unit of a folder
// path, and the unit between components.
constexpr char16_t kAccounts = u'\x000A';
constexpr char16_t kFolder = u'\x000B';
constexpr char16_t kSep = u'\x000E';

// Builds a path of the given kind by appending each component in order.
OEFolderPath folder(const Components& components, bool accounts = false) {
    OEFolderPath path(accounts);
    for (const CString& c : components) path.Append(c);
    return path;
}

TEST(MailFolderPath, TextFormsParseToTheirComponents) {
    struct Case {
        const char* what;
        CString text;
        bool accounts;
        Components components;
    };
    // Parsing is lenient: text without a marker, or with any first unit other than the accounts
    // marker, reads as a folder path, and one trailing separator is dropped.
    const std::vector<Case> cases = {
        {"empty text", u"", false, {}},
        {"folder marker alone", CString(kFolder), false, {}},
        {"accounts marker alone", CString(kAccounts), true, {}},
        {"one name", kFolder + CString(u"Main"), false, {u"Main"}},
        {"accounts node", kAccounts + CString(u"Main") + kSep + u"Accounts", true, {u"Main", u"Accounts"}},
        {"an empty component inside", kFolder + CString(u"A") + kSep + kSep + u"B", false, {u"A", u"", u"B"}},
        {"an empty first component", kFolder + CString(kSep) + u"A", false, {u"", u"A"}},
        {"a trailing separator adds nothing", kFolder + CString(u"A") + kSep, false, {u"A"}},
        {"any other first unit is a folder marker", CString(u"xMain"), false, {u"Main"}},
    };
    // Each case parses its text and compares kind and components; the case name is printed on a
    // failure.
    for (const Case& c : cases) {
        const OEFolderPath path(c.text);
        EXPECT_EQ(path.IsAccounts(), c.accounts) << c.what;
        EXPECT_EQ(path.Components(), c.components) << c.what;
    }
}

TEST(MailFolderPath, TextFormsAreWrittenAndReadBack) {
    EXPECT_EQ(OEFolderPath(false).ToString(), CString(kFolder));
    EXPECT_EQ(OEFolderPath(true).ToString(), CString(kAccounts));
    const OEFolderPath sub = folder({u"Main", u"Inbox", u"Sub"});
    // A marker first, then the components joined by kSep, with no separator before the first or
    // after the last.
    EXPECT_EQ(sub.ToString(), kFolder + CString(u"Main") + kSep + u"Inbox" + kSep + u"Sub");
    const OEFolderPath accounts = folder({u"Main", u"Accounts"}, true);
    // Covers both kinds, both empty and non-empty: each must read back with the same kind and
    // components.
    for (const OEFolderPath& path : {OEFolderPath(false), OEFolderPath(true), sub, accounts}) {
        const OEFolderPath back(path.ToString());
        EXPECT_EQ(back.IsAccounts(), path.IsAccounts());
        EXPECT_EQ(back.Components(), path.Components());
    }
    // An empty last component is the one thing that does not survive.
    EXPECT_EQ(OEFolderPath(folder({u"A", u""}).ToString()).Components(), Components{u"A"});
}

TEST(MailFolderPath, SetsGroupByIdentityWithTheAccountsNodeFirst) {
    const OEFolderPath accounts = folder({u"Main", u"Accounts"}, true);
    const OEFolderPath inbox = folder({u"Main", u"Inbox"});
    const OEFolderPath sub = folder({u"Main", u"Inbox", u"Sub"});
    const OEFolderPath other = folder({u"other", u"Aaa"});
    // Five paths give four entries because MAIN/INBOX and Main/Inbox are equal when A-Z case is
    // ignored, and the set keeps MAIN/INBOX, which is inserted first; Main comes before other
    // because the comparison folds case.
    const std::set<OEFolderPath> paths = {other, sub, folder({u"MAIN", u"INBOX"}), inbox, accounts};
    ASSERT_EQ(paths.size(), 4u);
    std::vector<Components> order;
    for (const OEFolderPath& p : paths) order.push_back(p.Components());
    // The case-only twin is the one entry of Inbox; the first one in stays.
    EXPECT_EQ(order,
              (std::vector<Components>{
                  {u"Main", u"Accounts"}, {u"MAIN", u"INBOX"}, {u"Main", u"Inbox", u"Sub"}, {u"other", u"Aaa"}}));
    // The accounts node sorts before Main/Inbox even though Accounts would follow Inbox by name.
    EXPECT_TRUE(paths.begin()->IsAccounts());
    // Only A-Z fold: "É" and "é" stay apart.
    EXPECT_EQ((std::set<OEFolderPath>{folder({u"M", u"\u00C9"}), folder({u"M", u"\u00E9"})}).size(), 2u);
    // A path without components sorts as an empty identity.
    EXPECT_TRUE(OEFolderPath(false) < inbox);
    // Checking both directions shows the empty path is strictly less, not equivalent.
    EXPECT_FALSE(inbox < OEFolderPath(false));
}

TEST(MailFolderPath, ListsJoinWithTheirSeparator) {
    // An empty list joins to empty text; two paths get one '\x000F' between them and none at the
    // end.
    EXPECT_EQ(OutlookX::JoinOEFolderPaths({}), CString());
    const OEFolderPath a = folder({u"Main", u"Inbox"});
    const OEFolderPath b = folder({u"Main", u"Accounts"}, true);
    EXPECT_EQ(OutlookX::JoinOEFolderPaths({a}), a.ToString());
    EXPECT_EQ(OutlookX::JoinOEFolderPaths({a, b}), a.ToString() + u'\x000F' + b.ToString());
}

TEST(OutlookItemPath, NamesTheFoldersAfterThePrefix) {
    // Each folder name is added after the prefix with a '|' before it, so an empty list gives the
    // prefix alone.
    EXPECT_EQ(MakeOutlookItemPath({}), CString(u"///O/"));
    EXPECT_EQ(MakeOutlookItemPath({u"Inbox"}), CString(u"///O/|Inbox"));
    EXPECT_EQ(MakeOutlookItemPath({u"Inbox", u"Sent Items"}), CString(u"///O/|Inbox|Sent Items"));
}

}  // namespace
