// The wizard's source page inside the wizard: which check boxes it shows for
// the record's mail entries and where, My Documents from the record's paths,
// the mail boxes and roots kept in step through the folder chooser, and the
// selection the page hands back, also after going to other steps and back.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "application/BlankWizardPage.h"
#include "application/ModalRun.h"
#include "application/WizardRun.h"
#include "application/pickers/OutlookFoldersDlg.h"
#include "application/wizard/WizardBase.h"
#include "application/wizard/WizardPageSource.h"
#include "outlook/OutlookData.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/shell/IconProvider.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/CListCtrl.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/ToolkitMessages.h"
#include "settings/SettingsFixture.h"
#include "shared/SpecialFolders.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestIconProvider.h"
#include "support/TestMailFolderSource.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::press;
using PrettyUI::CPretty2CheckTreeCtrl;
using Wizard::CWizardBase;
using Wizard::CWizardPageSource;
using Wizard::WizardData;

constexpr int kChecked = CPretty2CheckTreeCtrl::kChecked;
constexpr int kUnchecked = CPretty2CheckTreeCtrl::kUnchecked;

class SourceProbe : public CWizardPageSource {
public:
    using CWizardPageSource::m_Database;
    using CWizardPageSource::m_MailServer;
    using CWizardPageSource::m_MailStore;
    using CWizardPageSource::m_MyDocuments;
    using CWizardPageSource::m_Outlook;
    using CWizardPageSource::m_Tree;

    // A press of the box, as the mouse gives it.
    static void click(PrettyUI::CPrettyCheckBox& box) {
        // Both messages are sent in order at a point inside the box, so the box sees a whole press
        // and not only half of one.
        box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        box.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    }
    // A press on the item's box, as the tree handles it.
    void click(HTREEITEM item) {
        // kToggle flips the item's state in the tree first. The page is then told through
        // WM_CHECK_TREE_CHANGED, with the new state in wParam and the item in lParam, so its
        // handler runs with the state the item now has.
        const int toggle = CPretty2CheckTreeCtrl::kToggle;
        m_Tree.UpdateItemCheck(item, &toggle);
        SendMessage(PrettyUI::WM_CHECK_TREE_CHANGED, static_cast<WPARAM>(m_Tree.GetCheckState(item)),
                    reinterpret_cast<LPARAM>(item));
    }
    // The box's top-left corner on the page, or (-1, -1) while hidden.
    CPoint placeOf(CWnd& box) {
        // Hidden boxes report (-1, -1), so a test can compare a hidden box and a shown one against
        // a single CPoint.
        if (!box.IsWindowVisible()) return CPoint(-1, -1);
        CRect rect;
        // GetWindowRect gives screen coordinates; ScreenToClient makes them relative to the page,
        // which is what expected points such as (20, 15) are measured in.
        box.GetWindowRect(&rect);
        ScreenToClient(&rect);
        return rect.TopLeft();
    }
    // Scans only the direct children of `parent`, in sibling order, and returns the first whose
    // text matches exactly. It returns nullptr when no child matches or when `parent` has no
    // children.
    HTREEITEM childNamed(HTREEITEM parent, const CString& text) {
        for (HTREEITEM child = m_Tree.GetChildItem(parent); child; child = m_Tree.GetNextSiblingItem(child))
            if (m_Tree.GetItemText(child) == text) return child;
        return nullptr;
    }
    // The tests use m_hMailRoot1 as the Outlook root and m_hSpareItem as the My Documents item.
    HTREEITEM outlookRoot() const { return m_Tree.m_hMailRoot1; }
    HTREEITEM documentsItem() const { return m_Tree.m_hSpareItem; }
};

// The entry's checked defaults to 0, so the entry starts unticked unless a test asks for it.
MailItemEntry mailEntry(const char16_t* name, MailItemKind kind, const CString& path, int checked = 0) {
    MailItemEntry entry;
    entry.name = name;
    entry.kind = kind;
    entry.path = path;
    entry.checked = checked;
    return entry;
}

// A path of "///O/" names the root alone; the stored results below show folder names added after
// '|', as in "///O/|Calendar".
MailItemEntry outlookEntry(const CString& path = u"///O/", int checked = 0) {
    return mailEntry(u"Outlook mail", MailItemKind::Outlook, path, checked);
}

// What the chooser does once it shows: its rows ticked as given, then the
// button pressed.
void answerChooser(std::vector<int> tick, int button) {
    // The timer is made on the heap because it must outlive this function: the chooser runs
    // modally only after answerChooser has returned. It deletes itself through deleteLater once it
    // is done.
    auto* timer = new QTimer;
    // The counter is shared, so every copy of the lambda sees the same count. Each 10 ms tick that
    // finds no dialog counts as one look.
    auto looks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, looks, tick, button] {
        // The dialog is found by its folder list. Until that dialog shows, the tick does nothing
        // but count.
        const HWND dialog = apptest::shownDialogWith(dialogs::COutlookFoldersDlg::IDC_FOLDERS);
        if (dialog) {
            auto* list = dynamic_cast<CListCtrl*>(
                CWnd::FromHandlePermanent(::GetDlgItem(dialog, dialogs::COutlookFoldersDlg::IDC_FOLDERS)));
            // State image 2 is the ticked box of a list view with check boxes. The rows are ticked
            // before the button is sent, so an OK sees them.
            for (int row : tick) list->SetItemState(row, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
            ::SendMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(button), 0);
        }
        // The timer stops once it has answered, or after 2000 looks, which is about 20 s at 10 ms.
        // This keeps a chooser that never shows from leaving the timer running.
        if (dialog || ++*looks > 2000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

class WizardPageSourceTest : public SettingsFixture {
protected:
    // The fonts are installed before any page is made. TearDown clears the font realiser again.
    WizardPageSourceTest() { platform::gui::installDictionaryFonts(); }

    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"anna");
        tree.write("home/Docs/letter.txt");
        tree.write("home/Desk/.keep");
        // Step 0 builds the probe and keeps a raw pointer in `page`. Ownership passes out through
        // the unique_ptr, so `page` is only meaningful while a wizard built from this maker is
        // alive.
        Wizard::SetPageMaker(0, [this] {
            auto made = std::make_unique<SourceProbe>();
            page = made.get();
            return made;
        });
        // Steps 1 and 2 are blank pages, so Next and the pager have somewhere to go.
        Wizard::SetPageMaker(1, [] { return std::make_unique<apptest::BlankWizardPage>(); });
        Wizard::SetPageMaker(2, [] { return std::make_unique<apptest::BlankWizardPage>(); });
        // Test services replace the real ones; TearDown sets each back to nullptr.
        platform::setMessageBoxService(&boxes);
        platform::setIconProvider(&icons);
        PrettyUI::Controls::setMailFolderSource(&mail);
        mail.outlook = {u"Inbox", u"Sent Items", u"Calendar"};
        // Each read adds one to chooserReads and reports every name in mail.outlook, in order, as
        // a folder with id "id-" plus the name. The tests use the count to tell whether the
        // chooser asked for folders.
        setOutlookFolderListerForTesting([this](std::vector<OutlookFolderRef>& folders, bool) {
            ++chooserReads;
            for (const CString& name : mail.outlook) folders.push_back(OutlookFolderRef{u"id-" + name, u"store", name});
        });
    }
    void TearDown() override {
        // The lister is cleared first, because it captures `this` and must not outlive the
        // fixture.
        setOutlookFolderListerForTesting({});
        PrettyUI::Controls::setMailFolderSource(nullptr);
        platform::setIconProvider(nullptr);
        platform::setMessageBoxService(nullptr);
        // Every step's maker is cleared, so a later test never builds pages from this fixture.
        for (int step = 0; step < CWizardBase::kStepCount; ++step) Wizard::SetPageMaker(step, {});
        CLangDictionary::SetFontRealiser(nullptr);
        SettingsFixture::TearDown();
    }

    // Runs the wizard over `data` with `inside` on the source page; the
    // wizard is then finished, so the record holds what the page stored.
    // With nothing ticked the finish is refused and the wizard closed.
    WizardData onSourcePage(const WizardData& data, const std::function<void(SourceProbe&)>& inside) {
        CWizardBase wizard;
        int refusals = 0;
        const int result = apptest::runWizard(wizard, data, [&] {
            inside(*page);
            // The boxes are counted before Finish, so only refusals caused by this Finish are
            // counted.
            const size_t before = boxes.shown().size();
            wizard.SendMessage(WM_COMMAND, IDOK);
            refusals = refusalsFrom(before);
            // A refused Finish leaves the wizard open, so it is ended here with kClosed.
            if (refusals > 0) wizard.EndDialog(CWizardBase::kClosed);
        });
        const WizardData stored = wizard.GetData();
        // The expected outcome is read from the stored record. With any path or any checked mail
        // entry, Finish must have been accepted with result 1 and no refusal. With none, there
        // must be exactly one refusal and the result kClosed.
        const bool ticked = !stored.paths.empty() || std::any_of(stored.mailItems.begin(), stored.mailItems.end(),
                                                                 [](const MailItemEntry& e) { return e.checked; });
        EXPECT_EQ(result, ticked ? 1 : CWizardBase::kClosed);
        EXPECT_EQ(refusals, ticked ? 0 : 1);
        return stored;
    }
    // The refusals of an empty selection among the boxes shown from the
    // `from`th on.
    int refusalsFrom(size_t from) const {
        const std::vector<platform::MessageBoxRequest> shown = boxes.shown();
        // Counting starts at offset `from`, which must not be larger than the number of boxes
        // shown.
        return static_cast<int>(std::count_if(shown.begin() + static_cast<std::ptrdiff_t>(from), shown.end(),
                                              [](const platform::MessageBoxRequest& box) {
                                                  // Only this key counts, so other boxes, such as an
                                                  // error on reading Outlook, are not taken for
                                                  // refusals.
                                                  return box.key == u"MsgNoBackupItemSelected";
                                              }));
    }

    SourceProbe* page = nullptr;
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScopedEnv script{"BRIMVEL_MSGBOX_SCRIPT", nullptr};
    testsupport::TestToolkitHost host;
    testsupport::ScriptedMessageBoxService boxes;
    testsupport::TestIconProvider icons;
    testsupport::TestMailFolderSource mail;
    int chooserReads = 0;
};

TEST_F(WizardPageSourceTest, TheBoxesShownFollowTheKindsOfTheMailEntries) {
    const CPoint hidden(-1, -1);
    // Shown boxes stack down from My Documents at y 15 in steps of 20, and each takes the first
    // free slot. With both kinds, Outlook is at 35 and the mail store at 55. Without Outlook, the
    // mail store moves up to 35.
    const struct Case {
        const char* name;
        std::vector<MailItemKind> kinds;
        CPoint outlook, mailStore;
    } cases[] = {
        {"no mail rows", {}, hidden, hidden},
        {"a legacy Outlook store", {MailItemKind::LegacyOutlookStore}, CPoint(20, 35), hidden},
        {"Outlook and Outlook Express rows",
         {MailItemKind::MailStore, MailItemKind::Outlook},
         CPoint(20, 35),
         CPoint(20, 55)},
        {"Outlook Express with the database and mail-server kinds",
         {static_cast<MailItemKind>(4), MailItemKind::MailStore, static_cast<MailItemKind>(5)},
         hidden,
         CPoint(20, 35)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WizardData data;
        data.SetDefaults();
        // Every entry is checked, so any case with mail rows can finish with 1. The empty case
        // ends through the refusal path instead.
        for (MailItemKind kind : c.kinds) data.mailItems.push_back(mailEntry(u"mail", kind, CString(), 1));
        onSourcePage(data, [&](SourceProbe& p) {
            EXPECT_EQ(p.placeOf(p.m_MyDocuments), CPoint(20, 15));
            EXPECT_EQ(p.placeOf(p.m_Outlook), c.outlook);
            EXPECT_EQ(p.placeOf(p.m_MailStore), c.mailStore);
            // In every case, including the last one, the database and mail-server boxes stay
            // hidden.
            EXPECT_EQ(p.placeOf(p.m_Database), hidden);
            EXPECT_EQ(p.placeOf(p.m_MailServer), hidden);
            EXPECT_FALSE(p.m_MyDocuments.checked);
        });
    }
}

TEST_F(WizardPageSourceTest, OnlyTheExactDocumentsTokenChecksMyDocuments) {
    // The match is case-sensitive. The lower-case token checks nothing and is dropped, so the
    // stored paths end empty and Finish is refused.
    for (const auto& [path, expected] : {std::pair{u"%USERPROFILE%", true}, {u"%userprofile%", false}}) {
        SCOPED_TRACE(CString(path).toUtf8());
        WizardData data;
        data.SetDefaults();
        data.paths = {path};
        const WizardData stored = onSourcePage(data, [&](SourceProbe& p) {
            EXPECT_EQ(p.m_MyDocuments.checked, expected);
            EXPECT_EQ(p.m_Tree.GetCheckState(p.documentsItem()), expected ? kChecked : kUnchecked);
        });
        // A matched token comes back as the resolved folder path, not as the token itself.
        EXPECT_EQ(stored.paths, expected ? std::vector<CString>{getMyDocumentsPath()} : std::vector<CString>{});
    }
}

TEST_F(WizardPageSourceTest, TheMyDocumentsBoxTicksAndClearsItsItem) {
    WizardData data;
    data.SetDefaults();
    onSourcePage(data, [&](SourceProbe& p) {
        // Each press toggles the tree item: the first one ticks it and the second clears it.
        SourceProbe::click(p.m_MyDocuments);
        EXPECT_EQ(p.m_Tree.GetCheckState(p.documentsItem()), kChecked);
        SourceProbe::click(p.m_MyDocuments);
        EXPECT_EQ(p.m_Tree.GetCheckState(p.documentsItem()), kUnchecked);
    });
}

// The box shows what the tree holds: My Documents given by the folder's own
// path, and ticked or cleared in the tree.
TEST_F(WizardPageSourceTest, TheMyDocumentsBoxFollowsTheTreesItem) {
    WizardData data;
    data.SetDefaults();
    // The folder's real path checks the box just as the token does.
    data.paths = {getMyDocumentsPath()};
    onSourcePage(data, [&](SourceProbe& p) {
        EXPECT_EQ(p.m_Tree.GetCheckState(p.documentsItem()), kChecked);
        EXPECT_TRUE(p.m_MyDocuments.checked);
        p.click(p.documentsItem());
        EXPECT_FALSE(p.m_MyDocuments.checked);
        p.click(p.documentsItem());
        EXPECT_TRUE(p.m_MyDocuments.checked);
    });
}

// The box and the tree's Outlook root, through the chooser: cancelled,
// confirmed with a folder more, confirmed with no folder at all.
TEST_F(WizardPageSourceTest, CheckingTheOutlookBoxAsksForFoldersAndKeepsTheRootInStep) {
    const struct Case {
        const char* name;
        std::vector<int> tick;
        int button;
        bool checked;
        CString path;
    } cases[] = {
        {"cancelled", {}, IDCANCEL, false, u"///O/|Sent Items"},
        {"a folder more", {0}, IDOK, true, u"///O/|Inbox|Sent Items"},
        {"no folder", {}, IDOK, false, u"///O/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WizardData data;
        data.SetDefaults();
        // The "no folder" case starts from the bare root; the others start with Sent Items. Cancel
        // leaves the stored path as it was. OK with row 0 adds Inbox, the lister's first folder,
        // ahead of Sent Items. OK with nothing ticked leaves the root path, unchecked.
        data.mailItems = {outlookEntry(c.button == IDOK && c.tick.empty() ? u"///O/" : u"///O/|Sent Items")};
        const WizardData stored = onSourcePage(data, [&](SourceProbe& p) {
            // outlookEntry starts unchecked, so the click is a tick, and a tick opens the chooser.
            ASSERT_FALSE(p.m_Outlook.checked);
            // The answer is queued before the click because the chooser runs modally inside the
            // click.
            answerChooser(c.tick, c.button);
            SourceProbe::click(p.m_Outlook);
            EXPECT_EQ(p.m_Outlook.checked, c.checked);
            EXPECT_EQ(p.m_Tree.IsChecked(p.outlookRoot()), c.checked);
        });
        EXPECT_EQ(chooserReads, 1);
        // The count is reset so the next case again expects exactly one read.
        chooserReads = 0;
        ASSERT_EQ(stored.mailItems.size(), 1u);
        EXPECT_EQ(stored.mailItems[0].path, c.path);
        EXPECT_EQ(stored.mailItems[0].checked, c.checked ? 1 : 0);
    }
}

TEST_F(WizardPageSourceTest, UncheckingTheOutlookBoxClearsItsRoot) {
    WizardData data;
    data.SetDefaults();
    data.mailItems = {outlookEntry(u"///O/|Inbox", 1)};
    const WizardData stored = onSourcePage(data, [&](SourceProbe& p) {
        // A checked entry starts with its box checked, like its root.
        EXPECT_TRUE(p.m_Outlook.checked);
        EXPECT_TRUE(p.m_Tree.IsChecked(p.outlookRoot()));
        // Unticking opens no chooser, so chooserReads stays at 0.
        SourceProbe::click(p.m_Outlook);
        EXPECT_FALSE(p.m_Tree.IsChecked(p.outlookRoot()));
    });
    EXPECT_EQ(chooserReads, 0);
    EXPECT_EQ(stored.mailItems[0].checked, 0);
}

TEST_F(WizardPageSourceTest, TickingAFolderUnderTheOutlookRootChecksTheBoxWithoutTheChooser) {
    WizardData data;
    data.SetDefaults();
    data.mailItems = {outlookEntry()};
    const WizardData stored = onSourcePage(data, [&](SourceProbe& p) {
        // Expanding fills the root's children without the lister, since chooserReads stays at 0.
        // Calendar comes from the mail folder source set up in SetUp.
        p.m_Tree.Expand(p.outlookRoot(), TVE_EXPAND);
        const HTREEITEM calendar = p.childNamed(p.outlookRoot(), u"Calendar");
        ASSERT_NE(calendar, nullptr);
        p.click(calendar);
        EXPECT_TRUE(p.m_Outlook.checked);
        EXPECT_TRUE(p.m_Tree.IsChecked(p.outlookRoot()));
    });
    EXPECT_EQ(chooserReads, 0);
    ASSERT_EQ(stored.mailItems.size(), 1u);
    // Ticking one child turns the root-only path "///O/" into "///O/|Calendar" and checks the
    // entry, all without the chooser.
    EXPECT_EQ(stored.mailItems[0].path, u"///O/|Calendar");
    EXPECT_EQ(stored.mailItems[0].checked, 1);
}

// A click on the root itself: ticked it asks for the folders and checks the
// box on OK; a Cancel unticks the root and leaves the box; unticked it
// clears the box.
TEST_F(WizardPageSourceTest, ClickingTheOutlookRootAsksForFoldersAndMovesTheBox) {
    WizardData data;
    data.SetDefaults();
    data.mailItems = {outlookEntry()};
    const WizardData stored = onSourcePage(data, [&](SourceProbe& p) {
        // First click: Cancel unticks the root that the click had ticked, and the box stays clear.
        answerChooser({}, IDCANCEL);
        p.click(p.outlookRoot());
        EXPECT_FALSE(p.m_Tree.IsChecked(p.outlookRoot()));
        EXPECT_FALSE(p.m_Outlook.checked);

        // Second click: row 1, Sent Items, is ticked and OK pressed, so root and box both end
        // checked.
        answerChooser({1}, IDOK);
        p.click(p.outlookRoot());
        EXPECT_TRUE(p.m_Tree.IsChecked(p.outlookRoot()));
        EXPECT_TRUE(p.m_Outlook.checked);

        // Third click: unticking needs no chooser, so the read count does not grow here.
        p.click(p.outlookRoot());
        EXPECT_FALSE(p.m_Tree.IsChecked(p.outlookRoot()));
        EXPECT_FALSE(p.m_Outlook.checked);

        // Fourth click: an OK with no row ticked still leaves root and box checked, and the stored
        // path keeps Sent Items from the second click.
        answerChooser({}, IDOK);
        p.click(p.outlookRoot());
        EXPECT_TRUE(p.m_Tree.IsChecked(p.outlookRoot()));
        EXPECT_TRUE(p.m_Outlook.checked);
    });
    // Three reads, one for each click that ticked the root.
    EXPECT_EQ(chooserReads, 3);
    EXPECT_EQ(stored.mailItems[0].path, u"///O/|Sent Items");
    EXPECT_EQ(stored.mailItems[0].checked, 1);
}

TEST_F(WizardPageSourceTest, OutlookThatCannotBeReadLeavesBoxAndRootUnchecked) {
    // Every read throws. The page must show exactly one box and leave both the box and the root
    // unchecked.
    setOutlookFolderListerForTesting(
        [](std::vector<OutlookFolderRef>&, bool) { throw std::runtime_error("Outlook is not there"); });
    WizardData data;
    data.SetDefaults();
    data.mailItems = {outlookEntry(u"///O/|Inbox")};
    onSourcePage(data, [&](SourceProbe& p) {
        // The boxes are counted first, so the check below sees exactly one new box.
        const size_t before = boxes.shown().size();
        SourceProbe::click(p.m_Outlook);
        EXPECT_FALSE(p.m_Outlook.checked);
        EXPECT_FALSE(p.m_Tree.IsChecked(p.outlookRoot()));
        EXPECT_EQ(boxes.shown().size(), before + 1);
    });
}

// Next, a later step of the pager and Finish all stay on the page while
// nothing is ticked; a ticked item lets the wizard go on and finish.
TEST_F(WizardPageSourceTest, NothingTickedKeepsTheWizardOnThePage) {
    WizardData data;
    data.SetDefaults();
    CWizardBase wizard;
    const int result = apptest::runWizard(wizard, data, [&] {
        press(wizard, CWizardBase::IDC_NEXT);
        EXPECT_EQ(wizard.GetCurPage(), 0);
        // The pager message with wParam 2 asks for step 2. Like Next and Finish, it is refused
        // with a box, which makes three refusals.
        wizard.SendMessage(PrettyUI::WM_WIZARD_PAGER, 2, 0);
        EXPECT_EQ(wizard.GetCurPage(), 0);
        wizard.SendMessage(WM_COMMAND, IDOK);
        EXPECT_EQ(wizard.GetCurPage(), 0);
        EXPECT_TRUE(page->IsWindowVisible());
        EXPECT_EQ(refusalsFrom(0), 3);
        // Ticking My Documents is enough: Next reaches step 1, and the Finish from there adds no
        // refusal, so the count stays at 3.
        SourceProbe::click(page->m_MyDocuments);
        press(wizard, CWizardBase::IDC_NEXT);
        EXPECT_EQ(wizard.GetCurPage(), 1);
        wizard.SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(refusalsFrom(0), 3);
    EXPECT_EQ(wizard.GetData().paths, std::vector<CString>{getMyDocumentsPath()});
}

// Other steps and back leave the tree as the user left it; the wizard's end
// hands back the ticked paths and the mail entries brought up to date.
TEST_F(WizardPageSourceTest, TheTreeKeepsItsTicksAcrossStepsAndStoresThemAtTheEnd) {
    // Projects gets a file and a subfolder, so the ticked path is a folder with content below it.
    tree.write("home/Projects/plan.txt");
    tree.write("home/Projects/Old/.keep");
    WizardData data;
    data.SetDefaults();
    data.paths = {tree.at("home/Projects")};
    data.mailItems = {outlookEntry(u"///O/|Inbox", 1), mailEntry(u"Mail store", MailItemKind::MailStore, u"///E/", 0)};
    CWizardBase wizard;
    const int result = apptest::runWizard(wizard, data, [&] {
        SourceProbe& p = *page;
        // My Documents starts unticked and becomes ticked. Outlook starts ticked from its checked
        // entry and becomes unticked.
        SourceProbe::click(p.m_MyDocuments);
        SourceProbe::click(p.m_Outlook);
        // The page is left for step 2 and shown again. The checks below show the ticks were not
        // reloaded from the starting record.
        press(wizard, CWizardBase::IDC_NEXT);
        press(wizard, CWizardBase::IDC_NEXT);
        press(wizard, CWizardBase::IDC_PREVIOUS);
        press(wizard, CWizardBase::IDC_PREVIOUS);
        ASSERT_EQ(wizard.GetCurPage(), 0);
        EXPECT_TRUE(p.m_MyDocuments.checked);
        EXPECT_FALSE(p.m_Outlook.checked);
        EXPECT_EQ(p.m_Tree.GetCheckState(p.documentsItem()), kChecked);
        EXPECT_FALSE(p.m_Tree.IsChecked(p.outlookRoot()));
        wizard.SendMessage(WM_COMMAND, IDOK);
    });
    ASSERT_EQ(result, 1);
    const WizardData stored = wizard.GetData();
    // The tree names folders with a trailing "/".
    EXPECT_EQ(stored.paths, (std::vector<CString>{getMyDocumentsPath(), tree.at("home/Projects") + u"/"}));
    ASSERT_EQ(stored.mailItems.size(), 2u);
    EXPECT_EQ(stored.mailItems[0].name, u"Outlook mail");
    // The unticked Outlook entry is stored as 0, and the mail store keeps the 0 it was given.
    EXPECT_EQ(stored.mailItems[0].checked, 0);
    EXPECT_EQ(stored.mailItems[1].kind, MailItemKind::MailStore);
    EXPECT_EQ(stored.mailItems[1].checked, 0);
}

}  // namespace
