// The check tree of items to back up: stored paths turned into ticks (through
// the folder tokens, full paths, nothing), the items it shows for the home
// folder and the drives, ticks turned back into paths, the mail roots'
// selections, failures shown to the user, and painting over the parent.
#include "prettyui/CheckTransparentTreeCtrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PrettyTreeWindows.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/shell/IconProvider.h"
#include "support/ScopedLanguage.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestIconProvider.h"
#include "support/TestMailFolderSource.h"

namespace {

using OutlookX::OEFolderPath;
using PrettyUI::CPretty2CheckTreeCtrl;
using PrettyUI::Controls::CCheckTransparentTreeCtrl;

// The four check states the tests compare with GetCheckState. kNoBox is for items that show no box
// at all, such as the top item and Computer.
constexpr int kNoBox = CPretty2CheckTreeCtrl::kNoBox;
constexpr int kUnchecked = CPretty2CheckTreeCtrl::kUnchecked;
constexpr int kChecked = CPretty2CheckTreeCtrl::kChecked;
constexpr int kPartial = CPretty2CheckTreeCtrl::kPartial;

using testsupport::TestMailFolderSource;

// Builds a mail store folder path by appending each component in turn, so folder({u"Main",
// u"Inbox"}) gives a two-level path. An empty list gives a default-constructed OEFolderPath.
OEFolderPath folder(std::initializer_list<const char16_t*> components) {
    OEFolderPath path;
    for (const char16_t* component : components) path.Append(component);
    return path;
}

// Builds one mail root entry in the form SetSelection takes. In these tests checked is 1 or 0, and
// the path starts with the root's prefix, "///O/" for Outlook or "///E/" for the mail store.
MailItemEntry entry(const char16_t* name, MailItemKind kind, const CString& path, int checked) {
    MailItemEntry e;
    e.name = name;
    e.kind = kind;
    e.path = path;
    e.checked = checked;
    return e;
}

// Home with Documents in "Docs" and the desktop in "Desk"; drive C is the
// home folder, labelled, and D a data disk without label.
class CheckTransparentTreeTest : public ::testing::Test {
protected:
    // Builds the file tree and the drive table, points the environment at them and installs the
    // test services, all before newTree, so the tree created last finds everything in place.
    void SetUp() override {
        // "home/Docs/Letters" and "home/Docs/letters" differ only in case; the ordering test
        // expects them as two separate items. The file in data gives drive D something to hold.
        for (const char* file : {"home/Docs/Letters/old.txt", "home/Docs/letters/.keep", "home/Docs/Photos/a.jpg",
                                 "home/Docs/b.txt", "home/Desk/note.txt", "home/Music/song.mp3", "data/.keep"})
            files.write(file);
        // The user-dirs lines place Desktop in home/Desk and Documents in home/Docs, the folders
        // the tests expect under the Desktop and Documents items.
        files.write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
        // Each drive row is tab-separated: letter, mount point, type, label, an empty field, then
        // two numbers. C's label is "System", yet the tests expect it listed as "Home folder
        // (mount point)". D has an empty label, so it shows as "Local disk".
        files.write("drives", "C\t" + (files / "home").string() + "\tfixed\tSystem\t\t100\t50\n" + "D\t" +
                                  (files / "data").string() + "\tfixed\t\t\t100\t50\n");
        // Each ScopedEnv is kept in env, so the variables keep these values for as long as the
        // fixture lives.
        for (const auto& [name, value] : {std::pair{"HOME", "home"},
                                          {"XDG_CONFIG_HOME", "config"},
                                          {"XDG_CACHE_HOME", "cache"},
                                          {"XDG_DATA_HOME", "data-home"},
                                          {"BRIMVEL_DRIVES", "drives"}})
            env.push_back(std::make_unique<testsupport::ScopedEnv>(name, (files / value).string()));
        platform::setMessageBoxService(&boxes);
        platform::setIconProvider(&icons);
        PrettyUI::Controls::setMailFolderSource(&mail);
        newTree();
    }
    // The tree goes first, while the services it was built with are still installed. Then each
    // global service is reset to null, in the reverse order of SetUp.
    void TearDown() override {
        tree.reset();
        PrettyUI::Controls::setMailFolderSource(nullptr);
        platform::setIconProvider(nullptr);
        platform::setMessageBoxService(nullptr);
    }

    // Replaces the tree by a new one, not yet filled.
    void newTree() {
        // The old tree is destroyed before the new one is made, so two trees never sit under the
        // parent at the same time.
        tree.reset();
        tree = std::make_unique<CCheckTransparentTreeCtrl>();
        // Attaches the tree as a child of the recording parent, at the given rectangle in the
        // parent's client coordinates. The paint test relies on this placement when it maps points
        // between the two windows.
        prettytest::attachTree(parent, *tree, CRect(10, 10, 310, 390));
    }
    // SetSelection has to come before FillTree: the stored paths and mail roots passed here decide
    // which ticks FillTree shows. The ASSERT ends the test if filling fails.
    void fill(const std::vector<CString>& paths, const std::vector<MailItemEntry>& roots = {}) {
        tree->SetSelection(paths, roots);
        ASSERT_TRUE(tree->FillTree());
    }
    // The absolute path of a place under the temporary tree, the form that item texts and selected
    // paths use. For example, at("home") is drive C's mount point.
    CString at(const std::string& relative) const { return files.at(relative); }

    // The item reached from the top item through the texts.
    HTREEITEM item(const std::vector<CString>& texts) {
        // Walks down from the top item, "Items to back up". At each level it takes the first child
        // whose text matches exactly. An empty list returns the top item itself. A text that is
        // not found fails the expectation and returns nullptr.
        HTREEITEM at = tree->GetRootItem();
        for (const CString& text : texts) {
            HTREEITEM child = tree->GetChildItem(at);
            while (child && tree->GetItemText(child) != text) child = tree->GetNextSiblingItem(child);
            EXPECT_TRUE(child) << text.toUtf8();
            if (!child) return nullptr;
            at = child;
        }
        return at;
    }
    // Only children that are already loaded appear here. That is how the tests check whether an
    // item has been expanded or filled.
    std::vector<CString> childTexts(HTREEITEM parentItem) {
        std::vector<CString> texts;
        for (HTREEITEM child = tree->GetChildItem(parentItem); child; child = tree->GetNextSiblingItem(child))
            texts.push_back(tree->GetItemText(child));
        return texts;
    }
    // True only when the TVIS_EXPANDED bit is set in the item's state.
    bool expanded(HTREEITEM it) { return (tree->GetItemState(it, TVIS_EXPANDED) & TVIS_EXPANDED) != 0; }
    // Passes kCheck or kUncheck to UpdateItemCheck by address. The tests then read the check
    // states and selections that this leaves behind.
    void check(HTREEITEM it, bool on) {
        const int action = on ? CPretty2CheckTreeCtrl::kCheck : CPretty2CheckTreeCtrl::kUncheck;
        tree->UpdateItemCheck(it, &action);
    }
    // GetSelection always fills both the paths and the mail roots. Each of these two helpers
    // returns only one of the two.
    std::vector<CString> selectedPaths() {
        std::vector<CString> paths;
        std::vector<MailItemEntry> roots;
        tree->GetSelection(paths, roots);
        return paths;
    }
    std::vector<MailItemEntry> selectedRoots() {
        std::vector<CString> paths;
        std::vector<MailItemEntry> roots;
        tree->GetSelection(paths, roots);
        return roots;
    }

    testsupport::TempTree files;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScopedEnv script{"BRIMVEL_MSGBOX_SCRIPT", nullptr};
    // Records every message box shown; the failure tests read it back through shown().
    testsupport::ScriptedMessageBoxService boxes;
    testsupport::TestIconProvider icons;
    // Its outlook, mailStore and failure fields decide what the mail roots list. Its call counters
    // show how often the tree asked for folders.
    TestMailFolderSource mail;
    prettytest::RecordingParent parent{CRect(100, 100, 500, 520), {}};
    std::unique_ptr<CCheckTransparentTreeCtrl> tree;
};

TEST_F(CheckTransparentTreeTest, AnEmptySelectionShowsTheTopItemsAndTheDrives) {
    // With nothing stored, no item is ticked, only Documents and Desktop are offered, and no mail
    // root appears.
    fill({});
    const HTREEITEM top = tree->GetRootItem();
    EXPECT_EQ(tree->GetItemText(top), u"Items to back up");
    EXPECT_EQ(tree->GetNextSiblingItem(top), nullptr);
    EXPECT_EQ(childTexts(top), (std::vector<CString>{u"Documents", u"Desktop", u"Computer"}));
    EXPECT_TRUE(expanded(top));
    EXPECT_TRUE(expanded(item({u"Computer"})));
    EXPECT_FALSE(expanded(item({u"Documents"})));
    // The top item and Computer only group other items, so neither carries a box.
    EXPECT_EQ(tree->GetCheckState(top), kNoBox);
    EXPECT_EQ(tree->GetCheckState(item({u"Documents"})), kUnchecked);
    EXPECT_EQ(tree->GetCheckState(item({u"Desktop"})), kUnchecked);
    EXPECT_EQ(tree->GetCheckState(item({u"Computer"})), kNoBox);
    // The label, or "Local disk" without one, then the mount point.
    EXPECT_EQ(childTexts(item({u"Computer"})),
              (std::vector<CString>{u"Home folder (" + at("home") + u")", u"Local disk (" + at("data") + u")"}));
    EXPECT_TRUE(selectedPaths().empty());
}

// Documents is named in the program's language, as the backup list names
// it, not after the folder.
TEST_F(CheckTransparentTreeTest, DocumentsIsNamedInTheProgramsLanguage) {
    for (const auto& [language, documents] :
         {std::pair{u"Deutsch", u"Dokumente"}, std::pair{u"日本語", u"ドキュメント"}}) {
        SCOPED_TRACE(CString(language).toUtf8());
        testsupport::ScopedLanguage shown(language);
        newTree();
        fill({});
        EXPECT_EQ(tree->GetItemText(tree->GetChildItem(tree->GetRootItem())), CString(documents));
    }
}

TEST_F(CheckTransparentTreeTest, StoredPathsTickTheirItems) {
    const CString driveC = u"Home folder (" + at("home") + u")";
    struct Case {
        const char* name;
        CString path;
        // The texts down to the ticked item; none when nothing is ticked.
        std::vector<CString> ticked;
    };
    // %USERPROFILE% resolves under Documents (home/Docs) and %DESKTOP% under Desktop (home/Desk).
    // A full path goes under Documents when it lies inside home/Docs, and otherwise under the
    // drive that mounts it. A path that names nothing ticks nothing.
    const std::vector<Case> cases = {
        {"documents token", u"%USERPROFILE%/Letters", {u"Documents", u"Letters"}},
        {"desktop token", u"%DESKTOP%/note.txt", {u"Desktop", u"note.txt"}},
        {"full path inside Documents", at("home/Docs/Photos"), {u"Documents", u"Photos"}},
        {"full path on drive C", at("home/Music/song.mp3"), {u"Computer", driveC, u"Music", u"song.mp3"}},
        {"a path that names nothing", at("home/Nowhere/x"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        newTree();
        fill({c.path});
        if (c.ticked.empty()) {
            EXPECT_TRUE(selectedPaths().empty());
            continue;
        }
        const HTREEITEM ticked = item(c.ticked);
        EXPECT_EQ(tree->GetCheckState(ticked), kChecked);
        EXPECT_TRUE(expanded(tree->GetParentItem(ticked)));
        // With two texts, the top-level item is partial because only one of its children is
        // ticked. The deeper case starts at Computer, which shows no box.
        EXPECT_EQ(tree->GetCheckState(item({c.ticked.front()})), c.ticked.size() > 2 ? kNoBox : kPartial);
        ASSERT_EQ(selectedPaths().size(), 1u);
        // Found below its own item: drive C was not opened for it.
        if (c.ticked.front() != u"Computer") {
            EXPECT_EQ(tree->GetChildItem(item({u"Computer", driveC})), nullptr);
        }
    }
}

TEST_F(CheckTransparentTreeTest, FoldersComeFirstInExactOrderAndDocumentsAndDesktopAppearOnce) {
    fill({});
    const HTREEITEM documents = item({u"Documents"});
    ASSERT_TRUE(tree->Expand(documents, TVE_EXPAND));
    // Two folders differing only in case are two items.
    EXPECT_EQ(childTexts(documents), (std::vector<CString>{u"Letters", u"Photos", u"letters", u"b.txt"}));
    for (HTREEITEM child = tree->GetChildItem(documents); child; child = tree->GetNextSiblingItem(child))
        EXPECT_EQ(tree->GetCheckState(child), kUnchecked);
    const HTREEITEM driveC = item({u"Computer", u"Home folder (" + at("home") + u")"});
    ASSERT_TRUE(tree->Expand(driveC, TVE_EXPAND));
    // Drive C shows only Music. Docs and Desk are left out because they already appear as the
    // Documents and Desktop items.
    EXPECT_EQ(childTexts(driveC), (std::vector<CString>{u"Music"}));
}

TEST_F(CheckTransparentTreeTest, ATickedFolderGivesItsPathAlone) {
    fill({});
    ASSERT_TRUE(tree->Expand(item({u"Documents"}), TVE_EXPAND));
    ASSERT_TRUE(tree->Expand(item({u"Documents", u"Letters"}), TVE_EXPAND));
    check(item({u"Documents", u"Letters"}), true);
    // A ticked subfolder gives its path with a trailing slash. Ticking Documents itself then
    // replaces it with home/Docs alone, with no slash. SetRootCheck with the Documents kind clears
    // it again.
    EXPECT_EQ(selectedPaths(), std::vector<CString>{at("home/Docs/Letters") + u"/"});
    check(item({u"Documents"}), true);
    EXPECT_EQ(selectedPaths(), std::vector<CString>{at("home/Docs")});
    tree->SetRootCheck(CCheckTransparentTreeCtrl::kMyDocumentsKind, false);
    EXPECT_TRUE(selectedPaths().empty());
}

// The items a ticked folder stands for, also those its expansion loads
// later, show its tick; their own boxes stay unticked.
TEST_F(CheckTransparentTreeTest, TheChildrenOfATickedFolderShowItsTickWhenTheyAreLoaded) {
    // The stored %USERPROFILE% ticks Documents without loading any of its children.
    fill({u"%USERPROFILE%"});
    const HTREEITEM documents = item({u"Documents"});
    ASSERT_EQ(tree->GetChildItem(documents), nullptr);
    ASSERT_TRUE(tree->Expand(documents, TVE_EXPAND));
    const HTREEITEM letters = item({u"Documents", u"Letters"});
    ASSERT_TRUE(tree->Expand(letters, TVE_EXPAND));
    for (const std::vector<CString>& texts : {std::vector<CString>{u"Documents"},
                                              {u"Documents", u"Photos"},
                                              {u"Documents", u"b.txt"},
                                              {u"Documents", u"Letters", u"old.txt"}}) {
        SCOPED_TRACE(texts.back().toUtf8());
        EXPECT_TRUE(prettytest::showsTick(*tree, item(texts)));
    }
    // Showing the parent's tick is separate from an item's own check state: Letters still reports
    // kUnchecked.
    EXPECT_EQ(tree->GetCheckState(letters), kUnchecked);
    EXPECT_FALSE(prettytest::showsTick(*tree, item({u"Desktop"})));
    // Only the ticked folder's path is returned, not one path for each child.
    EXPECT_EQ(selectedPaths(), std::vector<CString>{at("home/Docs")});
}

TEST_F(CheckTransparentTreeTest, AnOutlookRootKeepsItsSelectionUntilItIsFilled) {
    mail.outlook = {u"Inbox", u"Sent", u"Inbox/Work"};
    // The stored Outlook path is the "///O/" prefix followed by each selected folder after a '|'.
    // "Gone" names no folder that the source lists.
    fill({}, {entry(u"Outlook", MailItemKind::Outlook, u"///O/|Sent|Gone", 1)});
    // The mail root is placed between Documents and Desktop.
    EXPECT_EQ(childTexts(tree->GetRootItem()),
              (std::vector<CString>{u"Documents", u"Outlook", u"Desktop", u"Computer"}));
    const HTREEITEM root = item({u"Outlook"});
    // Outlook becomes m_hMailRoot1. The mail store test later finds its root in m_hMailRoot2.
    EXPECT_EQ(tree->m_hMailRoot1, root);
    EXPECT_EQ(tree->m_hMailRoot2, nullptr);
    EXPECT_EQ(tree->GetCheckState(root), kChecked);
    // Never expanded: the stored selection, checked exactly when ticked.
    auto roots = selectedRoots();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].path, u"///O/|Sent|Gone");
    EXPECT_EQ(roots[0].checked, 1);
    check(root, false);
    roots = selectedRoots();
    EXPECT_EQ(roots[0].path, u"///O/|Sent|Gone");
    EXPECT_EQ(roots[0].checked, 0);
    EXPECT_EQ(mail.outlookCalls, 0);

    // Filled: the folders in the source's order, ticked as stored.
    check(root, true);
    ASSERT_TRUE(tree->Expand(root, TVE_EXPAND));
    EXPECT_EQ(childTexts(root), (std::vector<CString>{u"Inbox", u"Sent", u"Inbox/Work"}));
    EXPECT_EQ(tree->GetCheckState(item({u"Outlook", u"Sent"})), kChecked);
    EXPECT_EQ(tree->GetCheckState(item({u"Outlook", u"Inbox"})), kUnchecked);
    roots = selectedRoots();
    EXPECT_EQ(roots[0].path, u"///O/|Sent");
    EXPECT_EQ(roots[0].checked, 1);
    // The root ticked with no folder: no selection, not checked.
    check(item({u"Outlook", u"Sent"}), false);
    EXPECT_EQ(tree->GetCheckState(root), kChecked);
    roots = selectedRoots();
    EXPECT_EQ(roots[0].path, u"///O/");
    EXPECT_EQ(roots[0].checked, 0);
    EXPECT_EQ(mail.outlookCalls, 1);
}

TEST_F(CheckTransparentTreeTest, CheckMailRootAppliesTheStoredOutlookSelection) {
    mail.outlook = {u"Inbox", u"Sent"};
    fill({}, {entry(u"Outlook", MailItemKind::Outlook, u"///O/", 0)});
    // Not filled yet: whether the selection names a folder.
    EXPECT_FALSE(tree->CheckMailRoot(MailItemKind::Outlook));
    tree->FindRootItem(MailItemKind::Outlook).path = u"///O/|Inbox";
    EXPECT_TRUE(tree->CheckMailRoot(MailItemKind::Outlook));
    // Filled: the folders follow the selection.
    tree->SetRootCheck(static_cast<int>(MailItemKind::Outlook), true);
    EXPECT_TRUE(tree->CheckMailRoot(MailItemKind::Outlook));
    EXPECT_EQ(tree->GetCheckState(item({u"Outlook", u"Inbox"})), kChecked);
    EXPECT_EQ(tree->GetCheckState(item({u"Outlook", u"Sent"})), kUnchecked);
    // A bare path unticks the root and all its folders, and returns false.
    tree->FindRootItem(MailItemKind::Outlook).path = u"///O/";
    EXPECT_FALSE(tree->CheckMailRoot(MailItemKind::Outlook));
    EXPECT_EQ(tree->GetCheckState(item({u"Outlook"})), kUnchecked);
    EXPECT_EQ(tree->GetCheckState(item({u"Outlook", u"Inbox"})), kUnchecked);
}

TEST_F(CheckTransparentTreeTest, MailStoreFoldersAreTickedByTheStoredSetAndCollectedAsOne) {
    const OEFolderPath inbox = folder({u"Main", u"Inbox"}), sent = folder({u"Main", u"Sent"});
    // The source lists sent before inbox, plus an "INBOX" that differs from "Inbox" only in case,
    // and OEFolderPath(true).
    mail.mailStore = {sent, inbox, folder({u"Main", u"INBOX"}), OEFolderPath(true)};
    // The stored set is in lowercase, yet it still ticks "Main/Inbox".
    const CString stored = u"///E/" + OutlookX::JoinOEFolderPaths({folder({u"main", u"inbox"})});
    fill({}, {entry(u"Mail", MailItemKind::MailStore, stored, 1)});
    const HTREEITEM root = item({u"Mail"});
    EXPECT_EQ(tree->m_hMailRoot2, root);
    ASSERT_TRUE(tree->Expand(root, TVE_EXPAND));
    // Flat, sorted, each folder once; a case-only difference matches.
    ASSERT_EQ(childTexts(root).size(), 3u);
    EXPECT_EQ(childTexts(root)[1], inbox.GetDisplayPath());
    EXPECT_EQ(childTexts(root)[2], sent.GetDisplayPath());
    EXPECT_EQ(tree->GetCheckState(item({u"Mail", inbox.GetDisplayPath()})), kChecked);
    EXPECT_EQ(tree->GetCheckState(item({u"Mail", sent.GetDisplayPath()})), kUnchecked);
    check(item({u"Mail", sent.GetDisplayPath()}), true);
    // CollectChecked from the top item writes back the mail store entry: each ticked folder joined
    // after "///E/" in tree order, with checked set to 1.
    tree->CollectChecked(tree->GetRootItem());
    EXPECT_EQ(tree->FindRootItem(MailItemKind::MailStore).path, u"///E/" + OutlookX::JoinOEFolderPaths({inbox, sent}));
    EXPECT_EQ(tree->FindRootItem(MailItemKind::MailStore).checked, 1);

    // A stored set in different case still matches sent. CheckMailRoot ticks sent and unticks
    // inbox.
    tree->FindRootItem(MailItemKind::MailStore).path =
        u"///E/" + OutlookX::JoinOEFolderPaths({folder({u"MAIN", u"sent"})});
    EXPECT_TRUE(tree->CheckMailRoot(MailItemKind::MailStore));
    EXPECT_EQ(tree->GetCheckState(item({u"Mail", inbox.GetDisplayPath()})), kUnchecked);
    EXPECT_EQ(tree->GetCheckState(item({u"Mail", sent.GetDisplayPath()})), kChecked);
    tree->FindRootItem(MailItemKind::MailStore).path = u"///E/";
    EXPECT_FALSE(tree->CheckMailRoot(MailItemKind::MailStore));
    EXPECT_EQ(tree->GetCheckState(root), kUnchecked);
}

TEST_F(CheckTransparentTreeTest, FindRootItemOfAnAbsentKindGivesAnEmptyEntryEachTime) {
    fill({}, {entry(u"Outlook", MailItemKind::Outlook, u"///O/|Inbox", 1)});
    EXPECT_EQ(tree->FindRootItem(MailItemKind::Outlook).name, u"Outlook");
    // FindRootItem returns a reference. For an absent kind it gives an entry of kind None, and
    // writes to it do not reach the next absent lookup, which comes back empty.
    MailItemEntry& none = tree->FindRootItem(MailItemKind::MailStore);
    EXPECT_EQ(none.kind, MailItemKind::None);
    none.path = u"///E/written";
    none.checked = 1;
    const MailItemEntry& again = tree->FindRootItem(MailItemKind::LegacyOutlookStore);
    EXPECT_EQ(again.kind, MailItemKind::None);
    EXPECT_TRUE(again.path.IsEmpty());
    EXPECT_EQ(again.checked, 0);
    // Nothing to apply a selection to.
    EXPECT_FALSE(tree->CheckMailRoot(MailItemKind::MailStore));
}

TEST_F(CheckTransparentTreeTest, SetRootCheckFillsTheRootHiddenOnce) {
    mail.outlook = {u"Inbox", u"Sent"};
    fill({}, {entry(u"Outlook", MailItemKind::Outlook, u"///O/", 0)});
    const HTREEITEM root = item({u"Outlook"});
    // SetRootCheck loads the folders of an unfilled root without expanding it, and the tree is
    // visible afterwards.
    tree->SetRootCheck(static_cast<int>(MailItemKind::Outlook), true);
    EXPECT_EQ(mail.outlookCalls, 1);
    EXPECT_FALSE(expanded(root));
    EXPECT_TRUE(tree->IsWindowVisible());
    EXPECT_EQ(tree->GetCheckState(root), kChecked);
    EXPECT_EQ(tree->GetCheckState(item({u"Outlook", u"Inbox"})), kChecked);
    EXPECT_EQ(tree->GetCheckState(item({u"Outlook", u"Sent"})), kChecked);
    // Unticking reuses the folders already loaded, with no new source call, and every folder
    // follows the root.
    tree->SetRootCheck(static_cast<int>(MailItemKind::Outlook), false);
    EXPECT_EQ(mail.outlookCalls, 1);
    EXPECT_EQ(tree->GetCheckState(root), kUnchecked);
    EXPECT_EQ(tree->GetCheckState(item({u"Outlook", u"Sent"})), kUnchecked);
    // A kind without a root does nothing.
    tree->SetRootCheck(static_cast<int>(MailItemKind::MailStore), true);
    EXPECT_EQ(mail.mailStoreCalls, 0);
}

TEST_F(CheckTransparentTreeTest, AFailingMailSourceIsShownOnceAndItsRootCountsAsFilled) {
    mail.failure = "failed to get outlook folders (no root folder found)";
    fill({}, {entry(u"Outlook", MailItemKind::Outlook, u"///O/|Inbox", 1)});
    const HTREEITEM root = item({u"Outlook"});
    // Expanding, collapsing and then SetRootCheck are three chances to load the folders. Yet there
    // is one box and one call: after the failure, the root counts as filled and has no children.
    tree->Expand(root, TVE_EXPAND);
    tree->Expand(root, TVE_COLLAPSE);
    tree->SetRootCheck(static_cast<int>(MailItemKind::Outlook), true);
    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"failed to get outlook folders (no root folder found)");
    EXPECT_TRUE(shown[0].argument.IsEmpty());
    EXPECT_EQ(shown[0].style, MSG_BUTTONS_OK | MSG_ICON_ERROR);
    EXPECT_EQ(tree->GetChildItem(root), nullptr);
    EXPECT_EQ(mail.outlookCalls, 1);
    // The stored "|Inbox" is lost. With no folders to keep it, the path becomes a bare "///O/"
    // with checked 0.
    const auto roots = selectedRoots();
    EXPECT_EQ(roots[0].path, u"///O/");
    EXPECT_EQ(roots[0].checked, 0);
}

TEST_F(CheckTransparentTreeTest, AFileTreeErrorDuringAnExpansionIsShownAndTheTreeStaysUsable) {
    fill({});
    ASSERT_TRUE(tree->Expand(item({u"Documents"}), TVE_EXPAND));
    // Letters is removed after Documents was loaded, so expanding Letters fails inside the file
    // tree. A generic message is shown once, and Letters stays empty.
    std::filesystem::remove_all(files / "home/Docs/Letters");
    tree->Expand(item({u"Documents", u"Letters"}), TVE_EXPAND);
    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"An unknown error occurred.");
    EXPECT_EQ(shown[0].style, MSG_BUTTONS_OK | MSG_ICON_ERROR);
    EXPECT_EQ(tree->GetChildItem(item({u"Documents", u"Letters"})), nullptr);
    // Other folders still expand and tick as usual after the failure.
    ASSERT_TRUE(tree->Expand(item({u"Documents", u"Photos"}), TVE_EXPAND));
    EXPECT_EQ(childTexts(item({u"Documents", u"Photos"})), std::vector<CString>{u"a.jpg"});
    check(item({u"Documents", u"Photos", u"a.jpg"}), true);
    EXPECT_EQ(selectedPaths(), std::vector<CString>{at("home/Docs/Photos/a.jpg")});
}

// A repaint without an erase after the tree changed (an owner's
// Invalidate(FALSE)) must show what a repaint over a refreshed background
// shows, not the last picture where the tree now shows the window colour.
TEST_F(CheckTransparentTreeTest, APaintWithoutAnEraseShowsWhatAPaintAfterAnEraseShows) {
    fill({u"%DESKTOP%"});
    // The first paint happens while Desktop is ticked, so the later repaint follows a different
    // picture.
    tree->UpdateWindow();
    const HTREEITEM desktop = item({u"Desktop"});
    ASSERT_EQ(tree->GetCheckState(desktop), kChecked);
    tree->SetItemText(desktop, u"D");
    check(desktop, false);
    // ValidateRect(nullptr) clears the update region left by the text and tick changes. Only the
    // Invalidate(FALSE) that follows then decides what gets repainted, and without an erase.
    tree->ValidateRect(nullptr);
    tree->Invalidate(FALSE);
    tree->UpdateWindow();
    const QImage withoutErase = prettytest::shown(tree->m_hWnd);
    tree->Invalidate(TRUE);
    tree->UpdateWindow();
    const QImage withErase = prettytest::shown(tree->m_hWnd);
    // The two pictures must match pixel for pixel.
    EXPECT_TRUE(withoutErase == withErase);
    // The lightened background shows where the tree shows the window colour.
    CRect client;
    tree->GetClientRect(&client);
    // A point half-way across the tree and 30 pixels above its bottom edge. It is converted to the
    // parent's client coordinates to read the parent's background colour there.
    const CPoint corner(client.Width() / 2, client.bottom - 30);
    CPoint inParent = corner;
    tree->ClientToScreen(&inParent);
    parent.ScreenToClient(&inParent);
    const COLORREF under = prettytest::placeColour(inParent.x, inParent.y);
    // Raises each channel by 30, capped at 255: 200 becomes 230, and anything above 225 becomes
    // 255.
    const auto lighter = [](int v) { return v > 225 ? 255 : v + 30; };
    EXPECT_EQ(prettytest::colourAt(withErase, corner.x, corner.y),
              RGB(lighter(GetRValue(under)), lighter(GetGValue(under)), lighter(GetBValue(under))));
}

}  // namespace
