// Mail folder paths beyond their text form (which the realtime tests cover):
// building, comparing, lists, identities and the display form, and the
// mail-client dictionary keys under both OS profiles.
#include <gtest/gtest.h>

#include <map>

#include "platform/process/OsProfile.h"
#include "platform/text/TextTranslator.h"
#include "shared/ItemPath.h"
#include "shared/MailClientMessageId.h"
#include "shared/OEFolderPath.h"

namespace {

using OutlookX::OEFolderPath;
using Components = std::vector<CString>;

// Builds a path by appending each component in order to an empty path with the given accounts
// flag.
OEFolderPath folder(const Components& components, bool accounts = false) {
    OEFolderPath path(accounts);
    for (const CString& c : components) path.Append(c);
    return path;
}

// Texts for the keys it knows; any other key reads as itself, as the
// dictionary answers.
class Texts : public platform::TextTranslator {
public:
    CString translate(const CString& key) const override {
        const auto it = texts.find(key);
        // Unknown keys come back unchanged, so a test can see which key a display form asked for.
        return it == texts.end() ? key : it->second;
    }
    std::map<CString, CString> texts = {
        {u"MsgOutlookExpressAccountsItemName", u"OE accounts"},
        {u"MsgWindowsMailAccountsItemName", u"WM accounts"},
        {u"MsgOutlookExpressFolders", u"OE messages"},
        {u"MsgWindowsMailFolders", u"WM messages"},
    };
};

// Runs under the default (Vista) profile or under Windows XP.
class MailClientTexts : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Installs the translator for every case and switches to the older OS profile for the
        // false parameter; TearDown undoes both so later tests see the defaults.
        platform::setTextTranslator(&texts);
        if (!vista()) platform::setOsProfile({5, 1, 2600, true});
    }
    void TearDown() override {
        platform::resetOsProfile();
        platform::setTextTranslator(nullptr);
    }
    static bool vista() { return GetParam(); }

    Texts texts;
};

TEST(MailFolderPath, AppendClearAndFirstComponent) {
    OEFolderPath accounts = folder({u"Main"}, true);
    // Appending a path adds its components but keeps the receiver's flag: an accounts path stays
    // one, and a plain path stays plain.
    accounts.Append(folder({u"Accounts", u"More"}));
    EXPECT_TRUE(accounts.IsAccounts());
    EXPECT_EQ(accounts.Components(), (Components{u"Main", u"Accounts", u"More"}));
    OEFolderPath plain = folder({u"Main"});
    plain.Append(folder({u"Accounts"}, true));
    EXPECT_FALSE(plain.IsAccounts());
    // Appending a path to itself doubles its components once rather than growing without end.
    plain.Append(plain);
    EXPECT_EQ(plain.Components(), (Components{u"Main", u"Accounts", u"Main", u"Accounts"}));

    EXPECT_EQ(accounts.GetFirstComponent(), CString(u"Main"));
    // Clear drops both the components and the accounts flag; the first component of an empty path
    // is an empty string.
    accounts.Clear();
    EXPECT_FALSE(accounts.IsAccounts());
    EXPECT_TRUE(accounts.Components().empty());
    EXPECT_EQ(accounts.GetFirstComponent(), CString());
}

TEST(MailFolderPath, InequalityIgnoresOnlyTheCaseOfAToZ) {
    const OEFolderPath base = folder({u"Main", u"Inbox"});
    struct Case {
        const char* what;
        OEFolderPath other;
        bool differs;
    };
    const std::vector<Case> cases = {
        {"the same", folder({u"Main", u"Inbox"}), false},
        {"letter case", folder({u"MAIN", u"inbox"}), false},
        {"the flag", folder({u"Main", u"Inbox"}, true), true},
        {"the length", folder({u"Main", u"Inbox", u"Sub"}), true},
        {"a component", folder({u"Main", u"Outbox"}), true},
        {"a letter outside A-Z", folder({u"Main", u"\u00CDnbox"}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base != c.other, c.differs) << c.what;
        EXPECT_EQ(c.other != base, c.differs) << c.what;
    }
}

TEST(MailFolderPath, ListsSplitAtTheirSeparator) {
    // A list is each path's text followed by this separator, as the joined string below shows.
    constexpr char16_t kList = u'\x000F';
    EXPECT_TRUE(OutlookX::SplitOEFolderPaths(u"").empty());

    // A lone separator stands for one empty plain path, whereas the empty string is no paths at
    // all.
    const std::vector<OEFolderPath> lone = OutlookX::SplitOEFolderPaths(CString(kList));
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_FALSE(lone[0].IsAccounts());
    EXPECT_TRUE(lone[0].Components().empty());

    const OEFolderPath a = folder({u"Main", u"Inbox"});
    const OEFolderPath b = folder({u"Main", u"Accounts"}, true);
    const std::vector<OEFolderPath> two = OutlookX::SplitOEFolderPaths(a.ToString() + kList + b.ToString() + kList);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_FALSE(two[0] != a);
    EXPECT_FALSE(two[1] != b);

    const std::vector<std::vector<OEFolderPath>> lists = {
        {a},
        {a, b, a},
        {OEFolderPath(false), OEFolderPath(true), folder({u"", u"A"})},
        {folder({u"x"}), OEFolderPath(false)},
    };
    // Join then split must return the same count, flags and components, including empty paths, an
    // empty first component and an empty path at the end.
    for (const auto& list : lists) {
        const std::vector<OEFolderPath> back = OutlookX::SplitOEFolderPaths(OutlookX::JoinOEFolderPaths(list));
        ASSERT_EQ(back.size(), list.size()) << OutlookX::JoinOEFolderPaths(list);
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(back[i].IsAccounts(), list[i].IsAccounts());
            EXPECT_EQ(back[i].Components(), list[i].Components());
        }
    }
}

TEST(MailFolderPath, IdentitiesAreCollectedOnceWhateverTheirCase) {
    // The set ignores case, so Main and MAIN become one identity; the stale entry shows the set is
    // replaced, not added to.
    std::set<CString, CString_LessNoCase> identities = {u"stale"};
    OutlookX::CollectFirstComponents({folder({u"Main", u"Inbox"}), folder({u"MAIN", u"Sent"}), folder({u"Other"})},
                                     identities);
    EXPECT_EQ(identities.size(), 2u);
    EXPECT_TRUE(identities.count(u"main"));
    EXPECT_TRUE(identities.count(u"Other"));
    EXPECT_FALSE(identities.count(u"stale"));
}

TEST_P(MailClientTexts, DisplayPathsNameTheClientsAccounts) {
    const CString accounts = vista() ? u"WM accounts" : u"OE accounts";
    // The accounts flag becomes a translated caption appended as the last component; with no
    // components it begins with a backslash, and an empty plain path shows nothing.
    EXPECT_EQ(folder({u"Main", u"Inbox", u"Sub"}).GetDisplayPath(), CString(u"Main\\Inbox\\Sub"));
    EXPECT_EQ(folder({u"Main", u"Accounts"}, true).GetDisplayPath(), u"Main\\" + accounts);
    EXPECT_EQ(OEFolderPath(true).GetDisplayPath(), u"\\" + accounts);
    EXPECT_EQ(OEFolderPath(false).GetDisplayPath(), CString());
    // The text form never holds the caption.
    EXPECT_EQ(folder({u"Main", u"Accounts"}, true).ToString(), CString(u"\x000A"
                                                                       u"Main\x000E"
                                                                       u"Accounts"));

    // With no texts the caption falls back to its key, showing which key each profile selects.
    texts.texts.clear();
    EXPECT_EQ(OEFolderPath(true).GetDisplayPath(),
              vista() ? CString(u"\\MsgWindowsMailAccountsItemName") : CString(u"\\MsgOutlookExpressAccountsItemName"));
}

TEST_P(MailClientTexts, SevenKeysHaveWindowsMailTwins) {
    const std::vector<std::pair<const char16_t*, const char16_t*>> twins = {
        {u"MsgCloseOutlookExpress", u"MsgCloseWindowsMail"},
        {u"MsgIdentities", u"MsgIdentitiesWindowsMail"},
        {u"MsgIdentitiesText", u"MsgIdentitiesTextWindowsMail"},
        {u"MsgOutlookExpressAccountsItemName", u"MsgWindowsMailAccountsItemName"},
        {u"MsgOutlookExpressFolders", u"MsgWindowsMailFolders"},
        {u"MsgOutlookExpressOverwriteConfirmation", u"MsgWindowsMailOverwriteConfirmation"},
        {u"MsgSkipScheduledOExpressBackup", u"MsgSkipScheduledWindowsMailBackup"},
    };
    // Under the default profile each listed key maps to its twin; under the older one it comes
    // back as is.
    for (const auto& [outlookExpress, windowsMail] : twins)
        EXPECT_EQ(MapMessageIdForMailClient(outlookExpress), CString(vista() ? windowsMail : outlookExpress));
    // Matching is exact and one-way: wrong case, a twin key itself, an unrelated key and the empty
    // key all come back unchanged.
    for (const char16_t* other : {u"msgIdentities", u"MsgWindowsMailFolders", u"MsgOutlookFolders", u""})
        EXPECT_EQ(MapMessageIdForMailClient(other), CString(other));
}

TEST_P(MailClientTexts, MailItemsAreShownWithTheSameTable) {
    // Display names of mail items use the same keys and translator, so they follow the profile as
    // well.
    EXPECT_EQ(ItemPath(u"///E/").getDisplayName(), CString(vista() ? u"WM messages" : u"OE messages"));
    EXPECT_EQ(ItemPath(u"|Accounts").getDisplayName(), CString(vista() ? u"WM accounts" : u"OE accounts"));
}

// The bool parameter runs each case under both profiles, named Vista and XP in the output.
INSTANTIATE_TEST_SUITE_P(OsProfiles, MailClientTexts, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Vista" : "XP"; });

}  // namespace
