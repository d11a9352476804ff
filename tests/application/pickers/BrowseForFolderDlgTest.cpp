// The folder browser: the roots it shows, folders only, what each kind of
// item gives on OK (a folder, a drive's mount point, a share's UNC text,
// nothing for the computer, the network and a server), Cancel, and the
// initial folder opened and selected (not when it is missing, nor under the
// 9x family), OK before Cancel.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application/ModalRun.h"
#include "application/pickers/BrowseForFolderDlg.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/shell/IconProvider.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "shared/Paths.h"
#include "support/ScopedOsProfile.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestIconProvider.h"

namespace {

using dialogs::CBrowseForFolderDlg;

// Using-declarations lift the dialog's protected title getter, buttons and tree into public view,
// so each test can drive the tree and read the buttons directly while the inherited constructor
// keeps the dialog's own signature.
class BrowseProbe : public CBrowseForFolderDlg {
public:
    using CBrowseForFolderDlg::CBrowseForFolderDlg;
    using CBrowseForFolderDlg::GetTitle;
    using CBrowseForFolderDlg::m_btnCancel;
    using CBrowseForFolderDlg::m_btnOk;
    using CBrowseForFolderDlg::m_Tree;

    // The item reached from the top items through the texts.
    HTREEITEM item(const std::vector<CString>& texts) {
        // A null item stands for the top level. Each text is matched exactly against the siblings
        // under the current item, and a miss records a failure naming the missing text and returns
        // null. For {"Computer", driveC()}, "Computer" is found among the roots, then driveC()
        // among its children. Only items already in the tree are searched, so a caller expands
        // each parent first, as choose() does.
        HTREEITEM at = nullptr;
        for (const CString& text : texts) {
            HTREEITEM child = at ? m_Tree.GetChildItem(at) : m_Tree.GetRootItem();
            while (child && m_Tree.GetItemText(child) != text) child = m_Tree.GetNextSiblingItem(child);
            EXPECT_TRUE(child) << text.toUtf8();
            if (!child) return nullptr;
            at = child;
        }
        return at;
    }
    // A null parent lists the root items; texts come back in the tree's sibling order.
    std::vector<CString> childTexts(HTREEITEM parent) {
        std::vector<CString> texts;
        for (HTREEITEM child = parent ? m_Tree.GetChildItem(parent) : m_Tree.GetRootItem(); child;
             child = m_Tree.GetNextSiblingItem(child))
            texts.push_back(m_Tree.GetItemText(child));
        return texts;
    }
    // Only the expanded bit of the item's state is asked for and tested.
    bool expanded(HTREEITEM at) { return (m_Tree.GetItemState(at, TVIS_EXPANDED) & TVIS_EXPANDED) != 0; }
    // The texts from the top down to the selected item.
    std::vector<CString> selectedTexts() {
        std::vector<CString> texts;
        // The walk goes from the selected item up through its parents, inserting each text at the
        // front so the result reads top-down; nothing selected gives an empty list.
        for (HTREEITEM at = m_Tree.GetSelectedItem(); at; at = m_Tree.GetParentItem(at))
            texts.insert(texts.begin(), m_Tree.GetItemText(at));
        return texts;
    }
    // Opens the items down to the last text, then selects it.
    void choose(const std::vector<CString>& texts) {
        // Every proper prefix of the path is expanded in turn, and the full path only selected.
        // For {Computer, C, Music, Live}, Computer, then Computer/C, then Computer/C/Music are
        // opened, and Live is selected but left closed.
        std::vector<CString> way;
        for (const CString& text : texts) {
            way.push_back(text);
            if (way.size() < texts.size()) m_Tree.Expand(item(way), TVE_EXPAND);
        }
        m_Tree.SelectItem(item(texts));
    }
};

// Home with the desktop in "Desk"; drive C is the home folder, labelled,
// and D a data disk without label. Server "srv" shares "docs" and "music".
class BrowseForFolderTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the fonts are installed before every SetUp.
    BrowseForFolderTest() { platform::gui::installDictionaryFonts(); }

    void SetUp() override {
        // Each folder exists because a file sits inside it; top.txt and readme.txt are files
        // beside folders, which lets the tests show that only folders appear in the tree.
        for (const char* file : {"home/Desk/Notes/n.txt", "home/Music/Live/song.mp3", "home/top.txt", "data/Photos/p.jpg",
                                 "net/docs/Work/Plans/plan.txt", "net/docs/readme.txt", "net/music/x.mp3"})
            files.write(file);
        // This line names Desk as the desktop folder, which is why the Desktop root resolves to
        // home/Desk.
        files.write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n");
        // Tab-separated drive lines: letter, mount folder, kind, label, then further fields. The
        // tree text does not come from the label, since C, labelled System, is shown as "Home
        // folder".
        files.write("drives", "C\t" + (files / "home").string() + "\tfixed\tSystem\t\t100\t50\n" + "D\t" +
                                  (files / "data").string() + "\tfixed\t\t\t100\t50\n");
        // Each line maps a UNC share name to a local folder; both shares belong to server srv.
        files.write("shares", "\\\\srv\\docs\t" + (files / "net/docs").string() + "\n\\\\srv\\music\t" +
                                  (files / "net/music").string() + "\n");
        // Every variable points into the temp tree, and the guards are held in env so the settings
        // stay in force until the fixture is destroyed.
        for (const auto& [name, value] : {std::pair{"HOME", "home"},
                                          {"XDG_CONFIG_HOME", "config"},
                                          {"XDG_CACHE_HOME", "cache"},
                                          {"XDG_DATA_HOME", "data-home"},
                                          {"BRIMVEL_DRIVES", "drives"},
                                          {"BRIMVEL_SHARES", "shares"}})
            env.push_back(std::make_unique<testsupport::ScopedEnv>(name, (files / value).string()));
        // The dialog's message boxes and icons go to the fixture's members; TearDown clears both,
        // in reverse order, so no global keeps pointing at them once the fixture is gone.
        platform::setMessageBoxService(&boxes);
        platform::setIconProvider(&icons);
    }
    void TearDown() override {
        platform::setIconProvider(nullptr);
        platform::setMessageBoxService(nullptr);
    }

    // Runs a new browser: `inside` once it is up, then the button.
    INT_PTR run(const CString& initial, const std::function<void(BrowseProbe&)>& inside, int button = IDOK) {
        // A fresh dialog is made on each call and kept in `dialog`, so GetFolder can still be read
        // after the modal loop ends. The value returned is the modal result.
        dialog = std::make_unique<BrowseProbe>(u"Where to?", initial);
        return apptest::runModal(*dialog, [&] {
            inside(*dialog);
            apptest::press(*dialog, button);
        });
    }
    // Absolute path of a name relative to the temp tree.
    CString at(const std::string& relative) const { return files.at(relative); }
    // Expected tree texts for drives C and D.
    CString driveC() const { return u"Home folder (" + at("home") + u")"; }
    CString driveD() const { return u"Local disk (" + at("data") + u")"; }

    testsupport::TempTree files;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
    testsupport::ScriptedMessageBoxService boxes;
    testsupport::TestIconProvider icons;
    std::unique_ptr<BrowseProbe> dialog;
};

// Checks that the roots come in a fixed order and are all closed, that C lists Desk and Music but
// not the file top.txt, and that share docs lists Work without readme.txt.
TEST_F(BrowseForFolderTest, ShowsTheRootsAndFoldersOnlyUnderTheTitleGiven) {
    run(CString(), [&](BrowseProbe& d) {
        EXPECT_EQ(d.GetTitle(), u"Where to?");
        EXPECT_EQ(d.childTexts(nullptr),
                  (std::vector<CString>{u"Desktop", u"Computer", u"My Network Neighborhood"}));
        for (const CString& root : d.childTexts(nullptr)) EXPECT_FALSE(d.expanded(d.item({root})));
        d.m_Tree.Expand(d.item({u"Computer"}), TVE_EXPAND);
        EXPECT_EQ(d.childTexts(d.item({u"Computer"})), (std::vector<CString>{driveC(), driveD()}));
        d.m_Tree.Expand(d.item({u"Computer", driveC()}), TVE_EXPAND);
        EXPECT_EQ(d.childTexts(d.item({u"Computer", driveC()})),
                  (std::vector<CString>{u"Desk", u"Music"}));
        d.m_Tree.Expand(d.item({u"My Network Neighborhood"}), TVE_EXPAND);
        d.m_Tree.Expand(d.item({u"My Network Neighborhood", u"srv"}), TVE_EXPAND);
        d.m_Tree.Expand(d.item({u"My Network Neighborhood", u"srv", u"docs"}), TVE_EXPAND);
        EXPECT_EQ(d.childTexts(d.item({u"My Network Neighborhood", u"srv", u"docs"})),
                  (std::vector<CString>{u"Work"}));
        // The buttons keep the browser's size whatever their texts.
        CRect ok;
        d.m_btnOk.GetWindowRect(&ok);
        // The OK button keeps an 80 by 20 size.
        EXPECT_EQ(ok.Size(), CSize(80, 20));
        CString text;
        d.m_btnCancel.GetWindowText(text);
        EXPECT_EQ(text, u"Cancel");
    }, IDCANCEL);
}

// Each case runs a fresh dialog, selects the path and presses OK. The computer, network and server
// items yield an empty CString, while a share yields its UNC text.
TEST_F(BrowseForFolderTest, OkGivesTheFolderOfTheItemAndNothingForAVirtualOne) {
    const struct {
        const char* name;
        std::vector<CString> texts;
        CString folder;
    } cases[] = {
        {"a plain folder", {u"Computer", driveC(), u"Music", u"Live"}, at("home/Music/Live")},
        {"a drive root", {u"Computer", driveD()}, at("data")},
        {"the home drive", {u"Computer", driveC()}, at("home")},
        {"the desktop", {u"Desktop"}, at("home/Desk")},
        {"a folder on the desktop", {u"Desktop", u"Notes"}, at("home/Desk/Notes")},
        {"a share", {u"My Network Neighborhood", u"srv", u"docs"}, u"\\\\srv\\docs"},
        {"a share's subfolder", {u"My Network Neighborhood", u"srv", u"docs", u"Work", u"Plans"},
         u"\\\\srv\\docs\\Work\\Plans"},
        {"the computer", {u"Computer"}, CString()},
        {"the network", {u"My Network Neighborhood"}, CString()},
        {"a server", {u"My Network Neighborhood", u"srv"}, CString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // OK closes the dialog with IDOK, even when the selected item has no folder.
        EXPECT_EQ(run(CString(), [&](BrowseProbe& d) { d.choose(c.texts); }), IDOK);
        EXPECT_EQ(dialog->GetFolder(), c.folder);
    }
}

TEST_F(BrowseForFolderTest, TheFunctionGivesTheChosenFolderAndNothingOnCancel) {
    for (int button : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(button);
        // The press is arranged before the call because BrowseForFolder does not return until its
        // dialog closes.
        apptest::pressOnceShown(CBrowseForFolderDlg::IDC_TREE, button);
        const CString chosen = dialogs::BrowseForFolder(nullptr, u"Where to?", at("home/Music"));
        EXPECT_EQ(chosen, button == IDOK ? at("home/Music") : CString());
    }
}

// For each case, everything on the way to the initial folder is opened and the folder itself is
// selected.
TEST_F(BrowseForFolderTest, AnExistingInitialFolderIsOpenedAndSelected) {
    const struct {
        const char* name;
        CString initial;
        std::vector<CString> selected;
    } cases[] = {
        {"a folder on the home drive", at("home/Music/Live"), {u"Computer", driveC(), u"Music", u"Live"}},
        {"with a trailing slash", at("home/Music") + u"/", {u"Computer", driveC(), u"Music"}},
        {"a drive's mount point", at("data"), {u"Computer", driveD()}},
        {"a share's subfolder", u"\\\\srv\\docs\\Work", {u"My Network Neighborhood", u"srv", u"docs", u"Work"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.initial, [&](BrowseProbe& d) {
            EXPECT_EQ(d.selectedTexts(), c.selected);
            // The selected item's parent was expanded, so the item is visible.
            EXPECT_TRUE(d.expanded(d.m_Tree.GetParentItem(d.m_Tree.GetSelectedItem())));
            // Only the way to it was opened.
            EXPECT_FALSE(d.expanded(d.item({u"Desktop"})));
        });
        // With the default OK, the result equals the normalized initial path, so the trailing
        // slash case is compared after normalization.
        EXPECT_EQ(dialog->GetFolder(), Util::NormalizePath(c.initial, false));
    }
}

// Each case must leave every root closed and at most one item selected.
TEST_F(BrowseForFolderTest, AMissingInitialFolderOrThe9xFamilyLeaveTheTreeAtItsRoots) {
    // Version 4.10 outside the NT family describes the 9x case.
    platform::OsProfile windows98;
    windows98.major = 4;
    windows98.minor = 10;
    windows98.ntFamily = false;
    const struct {
        const char* name;
        CString initial;
        bool on9x;
    } cases[] = {
        {"a missing folder", at("home/Music/Gone"), false},
        {"a missing share folder", u"\\\\srv\\docs\\Gone", false},
        {"a file", at("home/top.txt"), false},
        {"an existing folder on the 9x family", at("home/Music/Live"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile guard exists only for the 9x case and ends with its loop iteration, so the
        // other cases run under the default profile.
        std::unique_ptr<testsupport::ScopedOsProfile> profile;
        if (c.on9x) profile = std::make_unique<testsupport::ScopedOsProfile>(windows98);
        run(
            c.initial,
            [&](BrowseProbe& d) {
                // No root was opened toward the initial folder.
                for (const CString& root : d.childTexts(nullptr)) EXPECT_FALSE(d.expanded(d.item({root})));
                // At most a root item is current.
                EXPECT_LE(d.selectedTexts().size(), 1u);
            },
            IDCANCEL);
    }
}

TEST_F(BrowseForFolderTest, OkStandsBeforeCancel) {
    run(
        at("home"),
        [](BrowseProbe& shown) {
            CRect ok, cancel;
            shown.m_btnOk.GetWindowRect(&ok);
            shown.m_btnCancel.GetWindowRect(&cancel);
            // In screen coordinates, OK's right edge lies left of Cancel's left edge, so OK comes
            // first without overlapping.
            EXPECT_LT(ok.right, cancel.left);
        },
        IDCANCEL);
}

}  // namespace
