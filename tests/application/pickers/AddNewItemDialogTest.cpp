// The add-item dialog: the items it shows for the home folders, the drives
// and the network, listed paths turned into checks (through the folder
// tokens, full paths, shares, paths that are gone), checks turned back into
// paths on OK, and the mail roots with their folders and the folder chooser.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "application/ModalRun.h"
#include "application/mainwindow/OutlookFoldersChooser.h"
#include "application/pickers/AddNewItemDialog.h"
#include "application/pickers/MailClientFolderSource.h"
#include "express/MailFolderList.h"
#include "outlook/OutlookData.h"
#include "platform/com/ComError.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/shell/IconProvider.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/gdi/ImageList.h"
#include "platform_gui/resources/IconService.h"
#include "platform_gui/ui/Window.h"
#include "prettyui/ToolkitMessages.h"
#include "shared/OEFolderPath.h"
#include "support/ScopedLanguage.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/expressmail/ExpressMailSim.h"

namespace {

namespace fs = std::filesystem;
using dialogs::CAddNewItemDialog;
using dialogs::OutlookFoldersChooser;
using OutlookX::OEFolderPath;
using PrettyUI::CPretty2CheckTreeCtrl;

constexpr int kNoBox = CPretty2CheckTreeCtrl::kNoBox;
constexpr int kUnchecked = CPretty2CheckTreeCtrl::kUnchecked;
constexpr int kChecked = CPretty2CheckTreeCtrl::kChecked;
constexpr int kPartial = CPretty2CheckTreeCtrl::kPartial;

// Exposes the dialog's protected title, OK button and tree, and adds helpers that name tree items
// by the chain of their texts below the root. Tests therefore never hold an item handle across
// steps that may rebuild the tree.
class AddItemProbe : public CAddNewItemDialog {
public:
    using CAddNewItemDialog::GetTitle;
    using CAddNewItemDialog::m_btnOk;
    using CAddNewItemDialog::m_Tree;

    // The item reached from the root item through the texts.
    HTREEITEM item(const std::vector<CString>& texts) {
        // The walk starts at the root, so an empty list gives the root itself; expanded({}) relies
        // on this. Each step takes the first child whose text compares equal, and CString equality
        // is case-sensitive, so "Data" and "data" are two different steps.
        HTREEITEM at = m_Tree.GetRootItem();
        for (const CString& text : texts) {
            HTREEITEM child = m_Tree.GetChildItem(at);
            while (child && m_Tree.GetItemText(child) != text) child = m_Tree.GetNextSiblingItem(child);
            // A missing step fails the test with the text that was not found. The null return then
            // makes the caller's tree call act on no item instead of walking further.
            EXPECT_TRUE(child) << text.toUtf8();
            if (!child) return nullptr;
            at = child;
        }
        return at;
    }
    // Lists only the children the tree holds now. The dialog fills folders, drives and the network
    // when they are expanded, so callers expand an item before asking for its contents.
    std::vector<CString> childTexts(HTREEITEM parent) {
        std::vector<CString> texts;
        for (HTREEITEM child = m_Tree.GetChildItem(parent); child; child = m_Tree.GetNextSiblingItem(child))
            texts.push_back(m_Tree.GetItemText(child));
        return texts;
    }
    int state(const std::vector<CString>& texts) { return m_Tree.GetCheckState(item(texts)); }
    // The pixels of the icon the tree draws for the item; empty without one.
    std::vector<uint32_t> icon(const std::vector<CString>& texts) {
        // Only the image index is requested, and TVIF_HANDLE makes hItem pick the row. The pixels
        // are then read from the normal image list, so two rows compare equal when they draw the
        // same picture, not merely when they share an index.
        TVITEMW query;
        query.mask = TVIF_IMAGE | TVIF_HANDLE;
        query.hItem = item(texts);
        platform::IconImage image;
        // A missing item, a refused query or an index the image list cannot render all give an
        // empty vector. The icon test reads an empty vector as a row without an icon.
        if (!query.hItem || !m_Tree.GetItem(&query) ||
            !platform::gui::imageListImage(m_Tree.GetImageList(TVSIL_NORMAL), query.iImage, image))
            return {};
        return image.argb;
    }
    bool expanded(const std::vector<CString>& texts) {
        return (m_Tree.GetItemState(item(texts), TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    }
    void expand(const std::vector<CString>& texts) { m_Tree.Expand(item(texts), TVE_EXPAND); }
    // A click on the item's box: toggled, then the dialog told. Whether the
    // tree took the toggle.
    bool click(const std::vector<CString>& texts) {
        // Mimics a user click. The tree applies kToggle first and may refuse it, for example for a
        // folder under a checked folder; then the dialog is not told and false comes back.
        // Otherwise SendMessage passes the new state in wParam and the item in lParam. The call is
        // synchronous, so the dialog has reacted before the next expectation runs.
        const HTREEITEM at = item(texts);
        const int toggle = CPretty2CheckTreeCtrl::kToggle;
        if (!m_Tree.UpdateItemCheck(at, &toggle)) return false;
        SendMessage(PrettyUI::WM_CHECK_TREE_CHANGED, static_cast<WPARAM>(m_Tree.GetCheckState(at)),
                    reinterpret_cast<LPARAM>(at));
        return true;
    }
};

// Answers with a set choice, noting what it was asked.
class ChooserDouble : public OutlookFoldersChooser {
public:
    // Construction installs this object as the chooser the dialog calls, and destruction installs
    // null again. The double must therefore outlive every run that clicks a mail root. Tests
    // declare it before run, inside the loop body when each case needs fresh records.
    ChooserDouble() { dialogs::installOutlookFoldersChooser(this); }
    ~ChooserDouble() override { dialogs::installOutlookFoldersChooser(nullptr); }

    // Each question is recorded with its mode and the entry's current path, and the preset answer
    // is returned. chooseFrom drops its extra string and forwards here, so both entry points
    // record the same way.
    Choice choose(Mode mode, const CString& current, CWnd*) override {
        asked.emplace_back(mode, current);
        return answer;
    }
    Choice chooseFrom(Mode mode, const CString&, const CString& current, CWnd* parent) override {
        return choose(mode, current, parent);
    }

    Choice answer;
    std::vector<std::pair<Mode, CString>> asked;
};

// Appends the components in order. For example, {"Main", "Inbox", "Projects"} gives a path whose
// display path is "Main\\Inbox\\Projects", as one of the mail tests checks.
OEFolderPath folder(std::initializer_list<const char16_t*> components) {
    OEFolderPath path;
    for (const char16_t* component : components) path.Append(CString(component));
    return path;
}

MailItemEntry entry(const char16_t* name, MailItemKind kind, const CString& path, int checked) {
    MailItemEntry e;
    e.name = name;
    e.kind = kind;
    e.path = path;
    e.checked = checked;
    // The marker value 7 lets the tests show that the dialog carries listData through the choice
    // and OK without changing it.
    e.listData = 7;
    return e;
}

// Home with Documents in "Docs" and the desktop in "Desk"; drive C is the
// home folder, labelled, and D a data disk without label. Server "srv"
// shares "docs" and "music", server "other" shares "pub".
class AddNewItemDialogTest : public ::testing::Test {
protected:
    // The fonts are installed before SetUp and before any dialog exists, so every window the tests
    // make is laid out with them.
    AddNewItemDialogTest() { platform::gui::installDictionaryFonts(); }

    // Home gets Docs/Data and Docs/data, two folders differing only in case, plus Letters and a
    // loose file. Music is the one home folder that is neither Documents nor Desktop. data is
    // drive D's mount, and net holds the folders that the shares map to.
    void SetUp() override {
        for (const char* file : {"home/Docs/Letters/old.txt", "home/Docs/Data/a.txt", "home/Docs/data/b.txt",
                                 "home/Docs/b.txt", "home/Desk/note.txt", "home/Music/song.mp3", "data/.keep",
                                 "net/docs/Work/plan.txt", "net/docs/readme.txt", "net/music/x.mp3", "net/pub/.keep"})
            files.write(file);
        // Uses the user-dirs format, so the Desktop and Documents items resolve to home/Desk and
        // home/Docs rather than to folders of those names.
        files.write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
        // One tab-separated line per drive, both fixed. D leaves empty the field where C has
        // System, and the tests expect D to be shown as "Local disk (path)".
        files.write("drives", "C\t" + (files / "home").string() + "\tfixed\tSystem\t\t100\t50\n" + "D\t" +
                                  (files / "data").string() + "\tfixed\t\t\t100\t50\n");
        // Maps each UNC share name to a local folder, giving two shares on srv and one on other.
        files.write("shares", "\\\\srv\\docs\t" + (files / "net/docs").string() + "\n\\\\srv\\music\t" +
                                  (files / "net/music").string() + "\n\\\\other\\pub\t" + (files / "net/pub").string() +
                                  "\n");
        // Points the home, config, cache and data directories and both lists at the temp tree. The
        // ScopedEnv objects live in env until the fixture is destroyed.
        for (const auto& [name, value] : {std::pair{"HOME", "home"},
                                          {"XDG_CONFIG_HOME", "config"},
                                          {"XDG_CACHE_HOME", "cache"},
                                          {"XDG_DATA_HOME", "data-home"},
                                          {"BRIMVEL_DRIVES", "drives"},
                                          {"BRIMVEL_SHARES", "shares"}})
            env.push_back(std::make_unique<testsupport::ScopedEnv>(name, (files / value).string()));
        // Both services are process-wide and are cleared in TearDown. boxes records every box
        // shown, which the failure test reads.
        platform::setMessageBoxService(&boxes);
        platform::setIconProvider(&icons);
        // The default lister gives Inbox then Sent; tests that need other folders or a failure
        // replace it.
        outlookHas({u"Inbox", u"Sent"});
    }
    // The listers are process-wide hooks whose lambdas capture this fixture, so they are reset
    // before the fixture goes away.
    void TearDown() override {
        setOutlookFolderListerForTesting({});
        setMailStoreFolderListerForTesting({});
        platform::setIconProvider(nullptr);
        platform::setMessageBoxService(nullptr);
    }

    void outlookHas(std::vector<CString> names) {
        // Appends one folder per name with id "id-" plus the name, and ignores the flag. Counting
        // calls shows whether the dialog reads the folders once or again on each expansion.
        setOutlookFolderListerForTesting([this, names](std::vector<OutlookFolderRef>& folders, bool) {
            ++outlookCalls;
            for (const CString& name : names) folders.push_back(OutlookFolderRef{u"id-" + name, u"store", name});
        });
    }

    // Runs a new dialog over `paths` and `entries`: `inside` once it is up,
    // then the button.
    INT_PTR run(std::vector<CString>& paths, const std::vector<MailItemEntry>& entries,
                const std::function<void(AddItemProbe&)>& inside, int button = IDOK) {
        // Each run makes a new dialog, and the old one stays in dialog until the next run, so
        // tests read m_Entries after run returns. The dialog writes its result into paths through
        // the pointer, so the caller's vector holds what OK gave.
        dialog = std::make_unique<AddItemProbe>();
        dialog->SetSelectedPaths(&paths);
        dialog->SetStorageFolder(storage);
        dialog->m_Entries = entries;
        // inside runs while the dialog is up, then the button ends it. Tests that only look pass
        // IDCANCEL.
        return apptest::runModal(*dialog, [&] {
            inside(*dialog);
            apptest::press(*dialog, button);
        });
    }
    CString at(const std::string& relative) const { return files.at(relative); }
    // Drive C is the home mount, so its item text is "Home folder (" plus the absolute home path
    // plus ")".
    CString driveC() const { return u"Home folder (" + at("home") + u")"; }

    testsupport::TempTree files;
    // Where the backups go, as the main window hands it over.
    CString storage;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScopedEnv script{"BRIMVEL_MSGBOX_SCRIPT", nullptr};
    testsupport::ScriptedMessageBoxService boxes;
    // The program's icons, as the program installs them: the tree shows what
    // the desktop draws.
    platform::gui::IconService icons;
    // Incremented by the fixture's own listers only; a lister a test installs must count for
    // itself.
    int outlookCalls = 0;
    std::unique_ptr<AddItemProbe> dialog;
};

// With no listed paths and no mail entries, the root holds only the four fixed items. Documents
// and Desktop have boxes, while the containers have none. OK with nothing checked still returns
// IDOK and leaves paths empty.
TEST_F(AddNewItemDialogTest, EmptyListsShowTheFixedItemsWithTheDrivesAndGiveNothing) {
    std::vector<CString> paths;
    const INT_PTR result = run(paths, {}, [&](AddItemProbe& d) {
        EXPECT_EQ(d.GetTitle(), u"Choose items to back up");
        const HTREEITEM root = d.m_Tree.GetRootItem();
        EXPECT_EQ(d.m_Tree.GetItemText(root), u"Items to back up");
        EXPECT_EQ(d.m_Tree.GetNextSiblingItem(root), nullptr);
        EXPECT_EQ(d.childTexts(root),
                  (std::vector<CString>{u"Documents", u"Desktop", u"Computer", u"My Network Neighborhood"}));
        EXPECT_TRUE(d.expanded({}));
        EXPECT_TRUE(d.expanded({u"Computer"}));
        EXPECT_FALSE(d.expanded({u"My Network Neighborhood"}));
        EXPECT_EQ(d.m_Tree.GetCheckState(root), kNoBox);
        EXPECT_EQ(d.state({u"Documents"}), kUnchecked);
        EXPECT_EQ(d.state({u"Desktop"}), kUnchecked);
        EXPECT_EQ(d.state({u"Computer"}), kNoBox);
        EXPECT_EQ(d.state({u"My Network Neighborhood"}), kNoBox);
        // The label, or "Local disk" without one, then the mount point.
        EXPECT_EQ(d.childTexts(d.item({u"Computer"})),
                  (std::vector<CString>{driveC(), u"Local disk (" + at("data") + u")"}));
        EXPECT_EQ(d.state({u"Computer", driveC()}), kUnchecked);
        // The home folders have their own items: never again under the drive.
        d.expand({u"Computer", driveC()});
        EXPECT_EQ(d.childTexts(d.item({u"Computer", driveC()})), (std::vector<CString>{u"Music"}));
        EXPECT_TRUE(d.m_btnOk.IsWindowEnabled());
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(paths.empty());
}

// Without an icon theme (as here) every row still shows what it is: a
// folder is no page, a drive no folder, and the network has its own icon.
TEST_F(AddNewItemDialogTest, FoldersFilesDrivesAndTheNetworkEachHaveTheirOwnIcon) {
    std::vector<CString> paths;
    run(
        paths, {},
        [&](AddItemProbe& d) {
            d.expand({u"Documents"});
            const std::vector<uint32_t> folder = d.icon({u"Documents", u"Letters"});
            const std::vector<uint32_t> file = d.icon({u"Documents", u"b.txt"});
            const std::vector<uint32_t> drive = d.icon({u"Computer", driveC()});
            const std::vector<uint32_t> network = d.icon({u"My Network Neighborhood"});
            // Each case pairs a row's icon with one it must differ from. The members are
            // references to the vectors above, which outlive the loop.
            const struct {
                const char* row;
                const std::vector<uint32_t>& icon;
                const std::vector<uint32_t>& other;
                const char* otherRow;
            } cases[] = {{"folder", folder, file, "file"},
                         {"drive", drive, folder, "folder"},
                         {"drive", drive, file, "file"},
                         {"network", network, folder, "folder"}};
            for (const auto& c : cases) {
                EXPECT_FALSE(c.icon.empty()) << c.row << " row without icon";
                EXPECT_NE(c.icon, c.other) << c.row << " drawn as a " << c.otherRow;
            }
            // Data and Letters must draw the same folder picture, and both fixed drives the same
            // drive picture.
            EXPECT_EQ(d.icon({u"Documents", u"Data"}), folder) << "one icon for all folders";
            EXPECT_EQ(d.icon({u"Computer", u"Local disk (" + at("data") + u")"}), drive) << "both fixed disks";
        },
        IDCANCEL);
}

// The folder the backups go to is not offered: ticked, every backup would
// take in the ones before it. Its namesake differing in case stays.
TEST_F(AddNewItemDialogTest, TheStorageFolderIsLeftOut) {
    // With storage at Docs/Data, Documents shows Letters, data and b.txt. The storage folder is
    // dropped, while data, differing only in case, stays, so the match against storage is
    // case-sensitive.
    storage = at("home/Docs/Data");
    std::vector<CString> paths;
    run(
        paths, {},
        [&](AddItemProbe& d) {
            d.expand({u"Documents"});
            EXPECT_EQ(d.childTexts(d.item({u"Documents"})), (std::vector<CString>{u"Letters", u"data", u"b.txt"}));
        },
        IDCANCEL);
}

// Documents and the network are named in the program's language, as the
// backup list names them, not after the folder.
TEST_F(AddNewItemDialogTest, DocumentsAndTheNetworkAreNamedInTheProgramsLanguage) {
    // Per language the root's four texts; the German Desktop keeps its name. ScopedLanguage
    // restores the language at the end of each iteration.
    const struct {
        const char16_t* language;
        std::vector<CString> texts;
    } cases[] = {
        {u"Deutsch", {u"Dokumente", u"Desktop", u"Computer", u"Netzwerkumgebung"}},
        {u"日本語", {u"ドキュメント", u"デスクトップ", u"コンピューター", u"マイ ネットワーク"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.language).toUtf8());
        testsupport::ScopedLanguage language(c.language);
        std::vector<CString> paths;
        run(
            paths, {}, [&](AddItemProbe& d) { EXPECT_EQ(d.childTexts(d.m_Tree.GetRootItem()), c.texts); }, IDCANCEL);
    }
}

TEST_F(AddNewItemDialogTest, ListedPathsAreCheckedWhereTheyLie) {
    struct Case {
        const char* name;
        CString path;
        // The texts down to the checked item; none when nothing is checked.
        std::vector<CString> checked;
        // What OK gives back.
        std::vector<CString> result;
    };
    // A token or a full path is checked at its item and comes back as a full path on OK. A folder
    // found under a token comes back with a trailing "/": "%USERPROFILE%/Data" gives
    // home/Docs/Data plus "/". The bare token gives home/Docs without one.
    const std::vector<Case> cases = {
        {"full path below the desktop",
         at("home/Desk/note.txt"),
         {u"Desktop", u"note.txt"},
         {at("home/Desk/note.txt")}},
        {"the desktop token alone", u"%DESKTOP%", {u"Desktop"}, {at("home/Desk")}},
        {"the documents token alone", u"%USERPROFILE%", {u"Documents"}, {at("home/Docs")}},
        {"documents token and folder", u"%USERPROFILE%/Data", {u"Documents", u"Data"}, {at("home/Docs/Data") + u"/"}},
        {"full path on drive C",
         at("home/Music/song.mp3"),
         {u"Computer", driveC(), u"Music", u"song.mp3"},
         {at("home/Music/song.mp3")}},
        {"a path that is gone", at("home/Docs/Letters/gone.txt"), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CString> paths{c.path};
        run(paths, {}, [&](AddItemProbe& d) {
            // A path that no longer exists checks nothing and is dropped on OK, leaving paths
            // empty.
            if (c.checked.empty()) {
                // Its existing ancestors were opened on the way.
                EXPECT_TRUE(d.expanded({u"Documents"}));
                EXPECT_TRUE(d.expanded({u"Documents", u"Letters"}));
                EXPECT_EQ(d.state({u"Documents", u"Letters", u"old.txt"}), kUnchecked);
                return;
            }
            EXPECT_EQ(d.state(c.checked), kChecked);
            if (c.checked.size() > 1) {
                std::vector<CString> parent(c.checked.begin(), c.checked.end() - 1);
                EXPECT_TRUE(d.expanded(parent));
            }
            // Found below its own item: drive C was not opened for it.
            if (c.checked.front() != u"Computer") {
                EXPECT_EQ(d.m_Tree.GetChildItem(d.item({u"Computer", driveC()})), nullptr);
            }
        });
        EXPECT_EQ(paths, c.result);
    }
}

TEST_F(AddNewItemDialogTest, NamesDifferingOnlyInCaseAreTwoItemsAndOnlyTheListedOneIsChecked) {
    std::vector<CString> paths{at("home/Docs/data")};
    run(paths, {}, [&](AddItemProbe& d) {
        // Folders come before the file, and among folders the capitalised Data and Letters come
        // before data. The listed lowercase folder returns with a trailing "/".
        EXPECT_EQ(d.childTexts(d.item({u"Documents"})), (std::vector<CString>{u"Data", u"Letters", u"data", u"b.txt"}));
        EXPECT_EQ(d.state({u"Documents", u"data"}), kChecked);
        EXPECT_EQ(d.state({u"Documents", u"Data"}), kUnchecked);
    });
    EXPECT_EQ(paths, std::vector<CString>{at("home/Docs/data") + u"/"});
}

// With BRIMVEL_SCREENSHOT_DIR set the dialog with a partly checked folder is
// saved as add-items.png.
TEST_F(AddNewItemDialogTest, CheckingAFileLeavesItsFolderPartlyCheckedAndOkGivesTheFileAlone) {
    std::vector<CString> paths;
    run(paths, {}, [&](AddItemProbe& d) {
        d.expand({u"Documents"});
        d.expand({u"Documents", u"Letters"});
        // Checking a single file makes Letters and Documents partial. OK gives just the file, not
        // a folder holding it.
        EXPECT_TRUE(d.click({u"Documents", u"Letters", u"old.txt"}));
        EXPECT_EQ(d.state({u"Documents", u"Letters", u"old.txt"}), kChecked);
        EXPECT_EQ(d.state({u"Documents", u"Letters"}), kPartial);
        EXPECT_EQ(d.state({u"Documents"}), kPartial);
        // The screenshot is taken only when the variable is set. UpdateWindow paints first so the
        // grab shows the partial boxes.
        if (const char* folder = std::getenv("BRIMVEL_SCREENSHOT_DIR")) {
            d.UpdateWindow();
            QWidget* widget = platform::gui::windowWidget(d.GetSafeHwnd());
            ASSERT_NE(nullptr, widget);
            fs::create_directories(folder);
            EXPECT_TRUE(widget->grab().toImage().save(QString::fromUtf8(folder) + "/add-items.png"));
        }
    });
    EXPECT_EQ(paths, std::vector<CString>{at("home/Docs/Letters/old.txt")});
}

TEST_F(AddNewItemDialogTest, AFolderUnderACheckedFolderRefusesTheCheck) {
    std::vector<CString> paths;
    run(paths, {}, [&](AddItemProbe& d) {
        d.expand({u"Documents"});
        // Once Documents is checked, the tree refuses a check on Letters, so click returns false.
        // OK gives only the Docs folder, without a trailing "/".
        EXPECT_TRUE(d.click({u"Documents"}));
        EXPECT_FALSE(d.click({u"Documents", u"Letters"}));
        EXPECT_EQ(d.state({u"Documents", u"Letters"}), kUnchecked);
    });
    EXPECT_EQ(paths, std::vector<CString>{at("home/Docs")});
}

TEST_F(AddNewItemDialogTest, SharesAreCheckedAndOpenedAsListedWhenTheirServerIsExpanded) {
    const CString network = u"My Network Neighborhood";
    // Listed with music first, the paths come back with docs\Work first, so OK gives them in tree
    // order, not in listed order.
    std::vector<CString> paths{u"\\\\srv\\music", u"\\\\srv\\docs\\Work"};
    run(paths, {}, [&](AddItemProbe& d) {
        // Not looked for before the user opens the network.
        EXPECT_FALSE(d.expanded({network}));
        d.expand({network});
        // Servers come from the shares file, other before srv. A server has no box, while shares
        // and their folders do.
        EXPECT_EQ(d.childTexts(d.item({network})), (std::vector<CString>{u"other", u"srv"}));
        EXPECT_EQ(d.state({network, u"srv"}), kNoBox);
        d.expand({network, u"srv"});
        EXPECT_EQ(d.childTexts(d.item({network, u"srv"})), (std::vector<CString>{u"docs", u"music"}));
        EXPECT_EQ(d.state({network, u"srv", u"music"}), kChecked);
        // docs was opened because a listed path lies below it. It is partial because only Work is
        // checked.
        EXPECT_TRUE(d.expanded({network, u"srv", u"docs"}));
        EXPECT_EQ(d.state({network, u"srv", u"docs"}), kPartial);
        EXPECT_EQ(d.state({network, u"srv", u"docs", u"Work"}), kChecked);
        EXPECT_EQ(d.state({network, u"srv", u"docs", u"readme.txt"}), kUnchecked);
    });
    EXPECT_EQ(paths, (std::vector<CString>{u"\\\\srv\\docs\\Work", u"\\\\srv\\music"}));
}

TEST_F(AddNewItemDialogTest, CheckingTheOutlookRootAsksTheChooser) {
    using Result = OutlookFoldersChooser::Choice::Result;
    struct Case {
        const char* name;
        // Whether the root's folders are in the tree before the click.
        bool loaded;
        OutlookFoldersChooser::Choice answer;
        int rootState;
        // The Outlook folders' states after the choice (when loaded).
        std::vector<int> folderStates;
        CString path;
        int checked;
    };
    // For example, after loading, a Chosen answer of the prefix with no folder unchecks the root
    // while Inbox stays checked. The entry keeps "|Inbox" with checked 0. An Unavailable answer
    // leaves the root checked and the entry's path and check as stored.
    const std::vector<Case> cases = {
        {"cancelled", false, {Result::Cancelled, {}}, kUnchecked, {}, u"///O/|Inbox", 0},
        {"cancelled after loading",
         true,
         {Result::Cancelled, {}},
         kUnchecked,
         {kChecked, kUnchecked},
         u"///O/|Inbox",
         0},
        {"not prepared", false, {Result::Unavailable, {}}, kChecked, {}, u"///O/|Inbox", 1},
        {"chosen before loading", false, {Result::Chosen, u"///O/|Sent"}, kChecked, {}, u"///O/|Sent", 1},
        {"nothing chosen after loading",
         true,
         {Result::Chosen, u"///O/"},
         kUnchecked,
         {kChecked, kUnchecked},
         u"///O/|Inbox",
         0},
        {"chosen after loading",
         true,
         {Result::Chosen, u"///O/|Sent"},
         kChecked,
         {kUnchecked, kChecked},
         u"///O/|Sent",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChooserDouble chooser;
        chooser.answer = c.answer;
        std::vector<CString> paths;
        // The one entry starts unchecked with Inbox stored. Once loaded, its folders take their
        // checks from that stored path.
        run(paths, {entry(u"Outlook", MailItemKind::Outlook, u"///O/|Inbox", 0)}, [&](AddItemProbe& d) {
            if (c.loaded) d.expand({u"Outlook"});
            EXPECT_TRUE(d.click({u"Outlook"}));
            // One click asks exactly once, in the mode for this root's kind, with the entry's
            // stored path as the current choice.
            ASSERT_EQ(chooser.asked.size(), 1u);
            EXPECT_EQ(chooser.asked[0].first, OutlookFoldersChooser::Mode::Outlook);
            EXPECT_EQ(chooser.asked[0].second, u"///O/|Inbox");
            EXPECT_EQ(d.state({u"Outlook"}), c.rootState);
            if (c.loaded) {
                EXPECT_EQ(d.state({u"Outlook", u"Inbox"}), c.folderStates[0]);
                EXPECT_EQ(d.state({u"Outlook", u"Sent"}), c.folderStates[1]);
            }
        });
        ASSERT_EQ(dialog->m_Entries.size(), 1u);
        // "Nothing chosen" unchecked the root with its folder still checked:
        // the entry takes the folder but not the check.
        EXPECT_EQ(dialog->m_Entries[0].path, c.path);
        EXPECT_EQ(dialog->m_Entries[0].checked, c.checked);
        EXPECT_EQ(dialog->m_Entries[0].listData, 7);
        // Mail choices change only the entry; the path list stays empty.
        EXPECT_TRUE(paths.empty());
    }
}

TEST_F(AddNewItemDialogTest, OutlookFoldersAreReadOnceAndTheirChecksMakeTheEntry) {
    std::vector<CString> paths;
    // Without a chooser a click counts as Cancel.
    run(paths, {entry(u"Outlook", MailItemKind::Outlook, u"///O/|Gone", 1)}, [&](AddItemProbe& d) {
        EXPECT_EQ(
            d.childTexts(d.m_Tree.GetRootItem()),
            (std::vector<CString>{u"Outlook", u"Documents", u"Desktop", u"Computer", u"My Network Neighborhood"}));
        EXPECT_EQ(d.state({u"Outlook"}), kChecked);
        EXPECT_EQ(outlookCalls, 0);
        d.expand({u"Outlook"});
        d.m_Tree.Expand(d.item({u"Outlook"}), TVE_COLLAPSE);
        d.expand({u"Outlook"});
        EXPECT_EQ(outlookCalls, 1);
        EXPECT_EQ(d.childTexts(d.item({u"Outlook"})), (std::vector<CString>{u"Inbox", u"Sent"}));
        EXPECT_EQ(d.state({u"Outlook", u"Inbox"}), kUnchecked);
        EXPECT_EQ(d.state({u"Outlook", u"Sent"}), kUnchecked);
    });
    // Loaded with nothing checked: no folders, not checked.
    EXPECT_EQ(dialog->m_Entries[0].path, u"///O/");
    EXPECT_EQ(dialog->m_Entries[0].checked, 0);

    std::vector<MailItemEntry> entries{entry(u"Outlook", MailItemKind::Outlook, u"///O/|Sent", 0)};
    // paths is still empty from the first run. The stored Sent is checked on load under an
    // unchecked root.
    run(paths, entries, [&](AddItemProbe& d) {
        d.expand({u"Outlook"});
        EXPECT_EQ(d.state({u"Outlook", u"Sent"}), kChecked);
        // A folder checked under an unchecked root checks the root.
        EXPECT_TRUE(d.click({u"Outlook", u"Inbox"}));
        EXPECT_EQ(d.state({u"Outlook"}), kChecked);
    });
    // Checked folders are joined in tree order, Inbox before Sent, each after "|" following the
    // prefix.
    EXPECT_EQ(dialog->m_Entries[0].path, u"///O/|Inbox|Sent");
    EXPECT_EQ(dialog->m_Entries[0].checked, 1);
}

TEST_F(AddNewItemDialogTest, AFailureToReadOutlookIsShownAndLeavesTheRootEmpty) {
    // The lister fails with a COM error on every call. The dialog should show its message once and
    // not retry on the second expansion.
    setOutlookFolderListerForTesting([this](std::vector<OutlookFolderRef>&, bool) {
        ++outlookCalls;
        throw _com_error(E_FAIL, _bstr_t(u"Outlook is busy"));
    });
    std::vector<CString> paths;
    run(paths, {entry(u"Outlook", MailItemKind::Outlook, u"///O/|Inbox", 1)}, [&](AddItemProbe& d) {
        d.expand({u"Outlook"});
        d.m_Tree.Expand(d.item({u"Outlook"}), TVE_COLLAPSE);
        d.expand({u"Outlook"});
        EXPECT_EQ(d.m_Tree.GetChildItem(d.item({u"Outlook"})), nullptr);
    });
    EXPECT_EQ(outlookCalls, 1);
    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"Outlook is busy");
    EXPECT_EQ(shown[0].style, MSG_BUTTONS_OK | MSG_ICON_ERROR);
    // The entry was checked with Inbox stored, but after the failed read it keeps only the prefix,
    // unchecked.
    EXPECT_EQ(dialog->m_Entries[0].path, u"///O/");
    EXPECT_EQ(dialog->m_Entries[0].checked, 0);
}

TEST_F(AddNewItemDialogTest, MailStoreFoldersComeInFolderOrderAndOkJoinsTheCheckedOnes) {
    const OEFolderPath inbox = folder({u"Main", u"Inbox"}), sent = folder({u"Main", u"Sent"}),
                       archive = folder({u"Main", u"Archive"});
    // The lister gives Sent, Inbox, Archive, and the tree shows Archive, Inbox, Sent. The chooser
    // is installed for both runs but is asked only in the second, where the root is clicked.
    setMailStoreFolderListerForTesting([&](std::vector<OEFolderPath>& folders) {
        folders.insert(folders.end(), {sent, inbox, archive});
    });
    ChooserDouble chooser;
    // The answer uses the same prefix-plus-joined-paths form as the stored entry, and the second
    // run expects it back unchanged.
    chooser.answer = {OutlookFoldersChooser::Choice::Result::Chosen, u"///E/" + OutlookX::JoinOEFolderPaths({sent})};
    std::vector<CString> paths;
    const CString stored = u"///E/" + OutlookX::JoinOEFolderPaths({inbox});
    run(paths, {entry(u"Mail", MailItemKind::MailStore, stored, 0)}, [&](AddItemProbe& d) {
        d.expand({u"Mail"});
        EXPECT_EQ(d.childTexts(d.item({u"Mail"})),
                  (std::vector<CString>{archive.GetDisplayPath(), inbox.GetDisplayPath(), sent.GetDisplayPath()}));
        EXPECT_EQ(d.state({u"Mail", inbox.GetDisplayPath()}), kChecked);
        EXPECT_TRUE(d.click({u"Mail", archive.GetDisplayPath()}));
        EXPECT_EQ(d.state({u"Mail"}), kChecked);
    });
    // Archive, clicked, and Inbox, stored, are joined in tree order. Checking a folder also
    // checked the root, so checked becomes 1.
    EXPECT_EQ(dialog->m_Entries[0].path, u"///E/" + OutlookX::JoinOEFolderPaths({archive, inbox}));
    EXPECT_EQ(dialog->m_Entries[0].checked, 1);

    // A fresh dialog is built from the same stored entry. The chooser's Sent replaces Inbox in the
    // tree.
    run(paths, {entry(u"Mail", MailItemKind::MailStore, stored, 0)}, [&](AddItemProbe& d) {
        d.expand({u"Mail"});
        EXPECT_TRUE(d.click({u"Mail"}));
        ASSERT_EQ(chooser.asked.size(), 1u);
        EXPECT_EQ(chooser.asked[0].first, OutlookFoldersChooser::Mode::OutlookExpress);
        EXPECT_EQ(d.state({u"Mail", inbox.GetDisplayPath()}), kUnchecked);
        EXPECT_EQ(d.state({u"Mail", sent.GetDisplayPath()}), kChecked);
    });
    EXPECT_EQ(dialog->m_Entries[0].path, chooser.answer.path);
    EXPECT_EQ(dialog->m_Entries[0].checked, 1);
}

// The tree shows the last entry of a kind as its root; the chooser's result
// lands on that entry, and the other keeps its path.
TEST_F(AddNewItemDialogTest, WithTwoEntriesOfAKindTheLastIsTheRootTheChooserUpdates) {
    ChooserDouble chooser;
    chooser.answer = {OutlookFoldersChooser::Choice::Result::Chosen, u"///O/|Inbox"};
    std::vector<CString> paths;
    // Three entries: two of one kind with the same stored path, and one of the legacy store kind.
    run(paths,
        {entry(u"First", MailItemKind::Outlook, u"///O/|Sent", 0),
         entry(u"Second", MailItemKind::Outlook, u"///O/|Sent", 0),
         entry(u"Old store", MailItemKind::LegacyOutlookStore, CString(), 1)},
        [&](AddItemProbe& d) {
            // Mail roots come before the fixed items in reverse entry order, so the second entry
            // of a kind is the one m_hMailRoot1 holds.
            EXPECT_EQ(d.childTexts(d.m_Tree.GetRootItem()),
                      (std::vector<CString>{u"Old store", u"Second", u"First", u"Documents", u"Desktop", u"Computer",
                                            u"My Network Neighborhood"}));
            EXPECT_EQ(d.m_Tree.m_hMailRoot1, d.item({u"Second"}));
            d.expand({u"Second"});
            EXPECT_TRUE(d.click({u"Second"}));
            EXPECT_EQ(d.state({u"Second", u"Inbox"}), kChecked);
            EXPECT_EQ(d.state({u"Second", u"Sent"}), kUnchecked);
            // The legacy store root was checked, so this click unchecks it. Its empty path stays
            // empty while its check drops to 0.
            EXPECT_TRUE(d.click({u"Old store"}));
        });
    ASSERT_EQ(dialog->m_Entries.size(), 3u);
    EXPECT_EQ(dialog->m_Entries[0].path, u"///O/|Sent");
    EXPECT_EQ(dialog->m_Entries[0].checked, 0);
    EXPECT_EQ(dialog->m_Entries[1].path, u"///O/|Inbox");
    EXPECT_EQ(dialog->m_Entries[1].checked, 1);
    EXPECT_TRUE(dialog->m_Entries[2].path.IsEmpty());
    EXPECT_EQ(dialog->m_Entries[2].checked, 0);
}

TEST_F(AddNewItemDialogTest, MailTextsLoseTheirPrefixOnlyWhenTheyBeginWithIt) {
    std::vector<CString> paths;
    // The stored text lacks the prefix but starts with "|". The tree still finds Sent, and OK
    // writes the path back with the prefix in front.
    run(paths, {entry(u"Outlook", MailItemKind::Outlook, u"|Sent", 1)}, [&](AddItemProbe& d) {
        d.expand({u"Outlook"});
        EXPECT_EQ(d.state({u"Outlook", u"Sent"}), kChecked);
    });
    EXPECT_EQ(dialog->m_Entries[0].path, u"///O/|Sent");
}

// With no lister the mail store root and the wizard's source read the mail
// client's stores: per identity its accounts node, then its folders.
TEST_F(AddNewItemDialogTest, WithoutAListerTheMailClientsStoresAreListed) {
    // Builds a simulated mail client with two identities, each with folders. COM is initialised
    // apartment-threaded for the reads and released at the end.
    testsupport::ExpressMailSim sim;
    sim.addFolder(sim.addIdentity("Main"), "Inbox/Projects");
    sim.addFolder(sim.addIdentity("Second"), "Sent");
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const auto accounts = [](const char16_t* identity) {
        OEFolderPath path(true);
        path.Append(CString(identity));
        path.Append(CString(u"Accounts"));
        return path;
    };
    // Expected order: for each identity its accounts path, made with the flag set, then its
    // folders with parents before children.
    const std::vector<OEFolderPath> listed = {accounts(u"Main"), folder({u"Main", u"Inbox"}),
                                              folder({u"Main", u"Inbox", u"Projects"}), accounts(u"Second"),
                                              folder({u"Second", u"Sent"})};
    std::vector<CString> shown;
    for (const OEFolderPath& path : listed) shown.push_back(path.GetDisplayPath());
    EXPECT_EQ(shown[2], u"Main\\Inbox\\Projects");
    std::vector<CString> paths;
    run(paths, {entry(u"Mail", MailItemKind::MailStore, u"///E/", 0)}, [&](AddItemProbe& d) {
        d.expand({u"Mail"});
        EXPECT_EQ(d.childTexts(d.item({u"Mail"})), shown);
        // Folders from two identities are checked, and OK joins the two paths in listed order
        // after the prefix.
        EXPECT_TRUE(d.click({u"Mail", shown[2]}));
        EXPECT_TRUE(d.click({u"Mail", shown[4]}));
    });
    EXPECT_EQ(dialog->m_Entries[0].path, u"///E/" + OutlookX::JoinOEFolderPaths({listed[2], listed[4]}));
    // The wizard's source, read without a lister, must give the same paths, compared through
    // ToString.
    dialogs::MailClientFolderSource source;
    std::vector<CString> sourced;
    for (const OEFolderPath& path : source.mailStoreFolders()) sourced.push_back(path.ToString());
    std::vector<CString> expected;
    for (const OEFolderPath& path : listed) expected.push_back(path.ToString());
    EXPECT_EQ(sourced, expected);
    CoUninitialize();
}

// The wizard's tree reads the same folders through the installed source.
TEST_F(AddNewItemDialogTest, TheMailFolderSourceReadsWhatTheDialogReads) {
    const OEFolderPath inbox = folder({u"Main", u"Inbox"});
    setMailStoreFolderListerForTesting([&](std::vector<OEFolderPath>& folders) { folders.push_back(inbox); });
    dialogs::MailClientFolderSource source;
    // The source reads the fixture's default lister and gives the folder names in order.
    EXPECT_EQ(source.outlookFolders(), (std::vector<CString>{u"Inbox", u"Sent"}));
    const std::vector<OEFolderPath> store = source.mailStoreFolders();
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].ToString(), inbox.ToString());
    // The lister now throws a COM error. The source turns it into std::runtime_error carrying the
    // message, and ADD_FAILURE runs only if nothing is thrown.
    setOutlookFolderListerForTesting(
        [](std::vector<OutlookFolderRef>&, bool) { throw _com_error(E_FAIL, _bstr_t(u"Outlook is busy")); });
    try {
        source.outlookFolders();
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Outlook is busy");
    }
}

}  // namespace
