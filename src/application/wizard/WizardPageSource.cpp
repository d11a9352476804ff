/*
 * Runs the wizard step where the user picks what to back up. RegisterSourcePage gives the wizard a
 * maker for the page, and the constructor registers the in-memory dialog template. OnInitDialog
 * then binds the controls, arranges the check boxes from the record's mail entries and fills the
 * tree from the record. After that, OnCommand and OnTreeChanged keep each box in step with its
 * tree root in both directions, and ChooseFolders asks for mail folders whenever a mail root is
 * ticked. StoreData and AllowsNextStep read the tree's selection and refuse an empty one.
 */
#include "application/wizard/WizardPageSource.h"

#include <algorithm>

#include "application/pickers/OutlookFoldersDlg.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/DlgItemBinder.h"
#include "prettyui/ToolkitMessages.h"
#include "prettyui/dialogs/MsgBox.h"
#include "shared/MailClientMessageId.h"
#include "shared/WindowsVersion.h"
#include "xml/LangDictionary.h"

namespace Wizard {

namespace {

using Page = CWizardPageSource;
using PrettyUI::CPretty2CheckTreeCtrl;
using Tree = PrettyUI::Controls::CCheckTransparentTreeCtrl;

constexpr UINT IDI_MY_DOCUMENTS = 4105;
constexpr UINT IDI_MAIL_STORE_OLD = 4106;
constexpr UINT IDI_OUTLOOK = 4107;
constexpr UINT IDI_DATABASE = 4111;
constexpr UINT IDI_MAIL_SERVER = 4112;
constexpr UINT IDI_MAIL_STORE = 4473;

constexpr int kBoxLeft = 20;
constexpr int kMyDocumentsTop = 15;
constexpr int kFirstMailTop = 35;
constexpr int kBoxStep = 20;
// The database and mail-server kinds: no backup list row is of either.
constexpr int kDatabaseKind = 4;
constexpr int kMailServerKind = 5;

// The boxes in a column at the left, the tree filling the right.
void registerTemplate() {
    using platform::gui::DialogItem;
    // The static local makes the template register once per process, however many pages are built,
    // because C++ runs its initialiser only on first use, even across threads.
    static const bool registered = [] {
        constexpr DWORD owned = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
        // Every box starts at the same rectangle; PlaceBoxes later moves the boxes that are shown
        // into a column.
        const auto box = [](UINT id) { return DialogItem{id, WC_BUTTON, {20, 15, 190, 33}, owned, 0, u""}; };
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            Page::IDD,
            {440, 230},
            WS_CHILD | WS_VISIBLE,
            {box(Page::IDC_MY_DOCUMENTS), box(Page::IDC_OUTLOOK), box(Page::IDC_MAIL_STORE), box(Page::IDC_DATABASE),
             box(Page::IDC_MAIL_SERVER),
             DialogItem{Page::IDC_TREE,
                        WC_TREEVIEW,
                        {200, 6, 424, 224},
                        WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                        0,
                        u""}}});
        return true;
    }();
    (void)registered;
}

// True when at least one entry's kind is among kinds; an empty entry list gives false. For
// example, a single MailStore entry checked against {Outlook, LegacyOutlookStore} gives false.
bool hasEntryOf(const std::vector<MailItemEntry>& entries, std::initializer_list<int> kinds) {
    for (const MailItemEntry& entry : entries)
        for (int kind : kinds)
            if (static_cast<int>(entry.kind) == kind) return true;
    return false;
}

// A null item, meaning a root the tree does not have, is skipped; UpdateItemCheck gets a pointer
// to the local copy of action.
void checkItem(Tree& tree, HTREEITEM item, int action) {
    if (item) tree.UpdateItemCheck(item, &action);
}

}  // namespace

void RegisterSourcePage() {
    // The lambda builds the page with the default null parent.
    SetPageMaker(0, [] { return std::make_unique<CWizardPageSource>(); });
}

CWizardPageSource::CWizardPageSource(CWnd* parent) : CWizardPageBase(IDD, parent) {
    registerTemplate();
}

CWizardPageSource::~CWizardPageSource() {
    // The controls go while the window that holds them is still there.
    DestroyWindow();
}

// Both strings come from the language dictionary by key, and the page always reports that it has
// titles.
bool CWizardPageSource::GetTitles(CString& big, CString& small) {
    big = CLangDictionary::Translate(u"MsgWizardSecondPageTitleBig");
    small = CLangDictionary::Translate(u"MsgWizardSecondPageTitleSmall");
    return true;
}

BOOL CWizardPageSource::OnInitDialog() {
    CWizardPageBase::OnInitDialog();
    // The base set-up has run; without a record or with unbound controls nothing after this could
    // work, so the page fails before touching any control.
    if (!m_Data || !BindControls()) {
        Fail();
        return FALSE;
    }
    // PlaceBoxes must come before FillTree: placing unticks every box, and FillTree then only
    // ticks the boxes its roots call for.
    PlaceBoxes();
    if (!FillTree()) {
        Fail();
        return FALSE;
    }
    // FALSE on success too, so Windows sets no focus on the page's first control.
    return FALSE;
}

void CWizardPageSource::Fail() {
    EndDialog(-1);
    DestroyWindow();
}

bool CWizardPageSource::BindControls() {
    PrettyUI::Helpers::CDlgItemBinder binder;
    // Each control gets its id, its member and the dictionary key of its caption; the mail store
    // key is mapped for the mail client in use, and the tree has no caption.
    binder.Add(IDC_OUTLOOK, &m_Outlook, u"MsgOutlookFolders");
    binder.Add(IDC_MAIL_STORE, &m_MailStore, MapMessageIdForMailClient(u"MsgOutlookExpressFolders"));
    binder.Add(IDC_MY_DOCUMENTS, &m_MyDocuments, u"MsgMyDocs");
    binder.Add(IDC_DATABASE, &m_Database, u"MsgMSSQLServer");
    binder.Add(IDC_MAIL_SERVER, &m_MailServer, u"MsgMSExchangeServer");
    binder.Add(IDC_TREE, &m_Tree, CString());
    if (!binder.Bind(this)) return false;
    // Icons are set only after Bind succeeds, when the members are attached to their windows; the
    // mail store icon depends on the Windows version.
    m_Outlook.SetIcon(IDI_OUTLOOK);
    m_MailStore.SetIcon(isVistaOrLater() ? IDI_MAIL_STORE : IDI_MAIL_STORE_OLD);
    m_MyDocuments.SetIcon(IDI_MY_DOCUMENTS);
    m_Database.SetIcon(IDI_DATABASE);
    m_MailServer.SetIcon(IDI_MAIL_SERVER);
    CRect area;
    // The tree's window rectangle is turned from screen into client coordinates and handed back
    // through MoveWithScrollBars, so the tree stays where the template put it.
    m_Tree.GetWindowRect(&area);
    ScreenToClient(&area);
    m_Tree.MoveWithScrollBars(area);
    return true;
}

// My Documents first; below it only the mail boxes whose kind the record's
// entries have, one under the other.
void CWizardPageSource::PlaceBoxes() {
    // Keeps the box's size, moves it to kBoxLeft at the given top, and unticks it.
    const auto place = [this](PrettyUI::CPrettyCheckBox& box, int top) {
        CRect rect;
        box.GetWindowRect(&rect);
        box.SetWindowPos(nullptr, kBoxLeft, top, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        box.checked = false;
    };
    place(m_MyDocuments, kMyDocumentsTop);
    const std::vector<MailItemEntry>& entries = m_Data->mailItems;
    const struct {
        PrettyUI::CPrettyCheckBox& box;
        std::initializer_list<int> kinds;
        bool offered;
    } boxes[] = {
        {m_Outlook,
         {static_cast<int>(MailItemKind::Outlook), static_cast<int>(MailItemKind::LegacyOutlookStore)},
         true},
        {m_MailStore, {static_cast<int>(MailItemKind::MailStore)}, true},
        // Nothing makes entries of these kinds: their boxes never show.
        {m_Database, {kDatabaseKind}, false},
        {m_MailServer, {kMailServerKind}, false},
    };
    // Shown boxes stack down from kFirstMailTop in kBoxStep steps. With both Outlook and mail
    // store entries, Outlook goes to 35 and the mail store box to 55; with only a mail store
    // entry, that box goes to 35.
    int top = kFirstMailTop;
    for (const auto& entry : boxes) {
        if (entry.offered && hasEntryOf(entries, entry.kinds)) {
            place(entry.box, top);
            entry.box.ShowWindow(SW_SHOW);
            top += kBoxStep;
        } else {
            // A hidden box is also unticked, so no stale tick stays behind it.
            entry.box.checked = false;
            entry.box.ShowWindow(SW_HIDE);
        }
    }
}

bool CWizardPageSource::FillTree() {
    // The record's selection goes into the tree before the tree builds its items.
    m_Tree.SetSelection(m_Data->paths, m_Data->mailItems);
    if (!m_Tree.FillTree()) return false;
    for (const CString& path : m_Data->paths) {
        // Only the literal "%USERPROFILE%" path ticks the My Documents root, and one match is
        // enough.
        if (path != u"%USERPROFILE%") continue;
        m_Tree.SetRootCheck(Tree::kMyDocumentsKind, true);
        break;
    }
    // The tree also ticks My Documents for the folder's own path: the box
    // shows what the tree holds.
    SetBox(m_MyDocuments, m_Tree.IsChecked(m_Tree.m_hSpareItem));
    // A mail box agrees with its root from the start, as every later click
    // keeps them.
    for (MailItemKind kind : {MailItemKind::Outlook, MailItemKind::MailStore}) {
        const HTREEITEM root = RootOf(kind);
        // A missing or unticked root leaves its box alone; PlaceBoxes has already unticked it.
        if (root && m_Tree.IsChecked(root)) SetBox(BoxOf(kind), true);
    }
    return true;
}

bool CWizardPageSource::StoreData() {
    // The selection is written into the record before it is checked, so even a refused selection
    // replaces the record's paths and mail entries.
    m_Tree.GetSelection(m_Data->paths, m_Data->mailItems);
    return AcceptsSelection(m_Data->paths, m_Data->mailItems);
}

bool CWizardPageSource::AllowsNextStep() {
    std::vector<CString> paths;
    std::vector<MailItemEntry> mailItems;
    // Locals leave the record untouched while the wizard only asks whether it may go on.
    m_Tree.GetSelection(paths, mailItems);
    return AcceptsSelection(paths, mailItems);
}

bool CWizardPageSource::AcceptsSelection(const std::vector<CString>& paths,
                                         const std::vector<MailItemEntry>& mailItems) {
    // A mail entry counts only when its checked field is nonzero; an entry that merely exists does
    // not. With no paths and two mail entries both at 0, the message shows and the result is
    // false.
    const bool mailTicked =
        std::any_of(mailItems.begin(), mailItems.end(), [](const MailItemEntry& entry) { return entry.checked != 0; });
    if (!paths.empty() || mailTicked) return true;
    // A job with nothing ticked would only fail when it runs.
    dialogs::ShowMessage(u"MsgNoBackupItemSelected", CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, true, GetParent());
    return false;
}

PrettyUI::CPrettyCheckBox& CWizardPageSource::BoxOf(MailItemKind kind) {
    // Any kind other than Outlook maps to the mail store box, the same pairing RootOf uses for the
    // roots.
    return kind == MailItemKind::Outlook ? m_Outlook : m_MailStore;
}

HTREEITEM CWizardPageSource::RootOf(MailItemKind kind) const {
    // The result may be null when the tree lacks that root; callers check it or go through
    // checkItem.
    return kind == MailItemKind::Outlook ? m_Tree.m_hMailRoot1 : m_Tree.m_hMailRoot2;
}

void CWizardPageSource::CheckRoot(MailItemKind kind, bool check) {
    checkItem(m_Tree, RootOf(kind), check ? CPretty2CheckTreeCtrl::kCheck : CPretty2CheckTreeCtrl::kUncheck);
}

void CWizardPageSource::SetBox(PrettyUI::CPrettyCheckBox& box, bool check) {
    box.checked = check;
    // The boxes are owner-drawn, so a new state only shows after a repaint.
    box.Invalidate(TRUE);
}

bool CWizardPageSource::ChooseFolders(MailItemKind kind) {
    // Collecting the ticks first brings the tree's entries up to date before the kind's entry is
    // looked up.
    m_Tree.CollectChecked(m_Tree.GetRootItem());
    // The reference is the tree's own entry, so the chosen folders and the tick land in the tree's
    // selection.
    MailItemEntry& entry = m_Tree.FindRootItem(kind);
    dialogs::COutlookFoldersDlg chooser(nullptr);
    // Mode 0 for Outlook and 1 for any other kind; the chooser opens with the entry's current
    // folders.
    chooser.m_nMode = kind == MailItemKind::Outlook ? 0 : 1;
    chooser.m_strSelection = entry.path;
    // A failure to read the folders has been shown by the chooser.
    if (!chooser.InitFoldersData() || chooser.DoModal() != IDOK) return false;
    entry.path = chooser.m_strList;
    entry.checked = 1;
    return true;
}

void CWizardPageSource::OnMailBox(MailItemKind kind) {
    PrettyUI::CPrettyCheckBox& box = BoxOf(kind);
    // An unticked box only clears its root.
    if (!box.checked) {
        CheckRoot(kind, false);
        return;
    }
    // A ticked box keeps its tick only when folders were chosen and CheckMailRoot succeeded;
    // otherwise the box is unticked and the root cleared, so box and root end up agreeing.
    if (ChooseFolders(kind) && m_Tree.CheckMailRoot(kind)) {
        CheckRoot(kind, true);
        return;
    }
    SetBox(box, false);
    CheckRoot(kind, false);
}

LRESULT CWizardPageSource::OnTreeChanged(int state, HTREEITEM item) {
    if (!item) return 0;
    // A click on My Documents or on something in it moves the box with the
    // tree's item.
    const bool documents = m_Tree.IsChecked(m_Tree.m_hSpareItem);
    if (m_MyDocuments.checked != documents) SetBox(m_MyDocuments, documents);
    // Only Outlook and the mail store have roots, and a kind whose root is missing is skipped.
    for (MailItemKind kind : {MailItemKind::Outlook, MailItemKind::MailStore}) {
        const HTREEITEM root = RootOf(kind);
        if (!root) continue;
        PrettyUI::CPrettyCheckBox& box = BoxOf(kind);
        // When a direct child of a mail root is ticked, the box and its root are ticked and
        // handling ends; unticking a child changes neither.
        if (state == CPretty2CheckTreeCtrl::kChecked && m_Tree.GetParentItem(item) == root) {
            SetBox(box, true);
            CheckRoot(kind, true);
            return 0;
        }
        // The remaining steps apply only when the item is the root itself.
        if (item != root) continue;
        if (state != CPretty2CheckTreeCtrl::kChecked) {
            CheckRoot(kind, false);
            box.checked = false;
        } else if (ChooseFolders(kind) && m_Tree.CheckMailRoot(kind)) {
            box.checked = true;
        } else {
            CheckRoot(kind, false);
        }
        // Each branch sets the box's flag directly, so it is repainted here once.
        box.Invalidate(TRUE);
        return 0;
    }
    return 0;
}

BOOL CWizardPageSource::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == PrettyUI::WM_CHECK_TREE_CHANGED) {
        *result = OnTreeChanged(static_cast<int>(wParam), reinterpret_cast<HTREEITEM>(lParam));
        return TRUE;
    }
    return CWizardPageBase::OnWndMsg(message, wParam, lParam, result);
}

BOOL CWizardPageSource::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Without a record, and for anything but a click, the base page handles the command.
    if (!m_Data || HIWORD(wParam) != BN_CLICKED) return CWizardPageBase::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
        case IDC_MY_DOCUMENTS:
            // The tree's My Documents root follows the box's state as the click left it.
            m_Tree.SetRootCheck(Tree::kMyDocumentsKind, m_MyDocuments.checked);
            return TRUE;
        case IDC_OUTLOOK:
            OnMailBox(MailItemKind::Outlook);
            return TRUE;
        case IDC_MAIL_STORE:
            OnMailBox(MailItemKind::MailStore);
            return TRUE;
        // Clicks on the database and mail server boxes are swallowed.
        case IDC_DATABASE:
        case IDC_MAIL_SERVER:
            return TRUE;
        default:
            return CWizardPageBase::OnCommand(wParam, lParam);
    }
}

}  // namespace Wizard
