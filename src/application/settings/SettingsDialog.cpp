/*
 * Hosts the settings pages as child dialogs of one window and switches between them through a
 * combo whose item index maps to a page's dialog id. The chosen index is written to the current
 * user's profile and read back when the combo is filled and the dialog starts. A page is shown
 * only while the dialog itself is visible, so WM_SHOWWINDOW and SelectPage together decide what
 * appears. The background is painted once per client size into a cached picture, which erasing
 * copies to screen and from which pages copy their part through CopyBackground. While alive, the
 * dialog is installed as the main window's page access and uninstalls itself on destruction or
 * WM_DESTROY.
 */
#include "application/settings/SettingsDialog.h"

#include <initializer_list>
#include <utility>

#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/BorrowedDC.h"
#include "prettyui/GradientBackground.h"
#include "prettyui/ToolkitMessages.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/Assertion.h"
#include "shared/Trace.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

using Dialog = CSettingsDialog;

// Pages get the client deflated by this on each side, then their top and bottom replaced: a client
// 507 wide gives pages from x 14 to 493, 479 wide.
constexpr int kPageMargin = 14;
constexpr int kPageBottomMargin = 7;
// The etched frame's distance from the client edges.
constexpr int kFrameLeft = 5;
// The outer etched line is drawn this far in from the client edges, the inner line one pixel
// further in.
constexpr int kFrameTop = 11;
constexpr int kFrameRight = 5;
constexpr int kFrameBottom = 5;

// The combo items in their order: text key and page.
struct PageEntry {
    const char16_t* key;
    int pageId;
};
// The combo adds items in this order without sorting, so an item's index is its place here; the
// profile stores that index, so reordering entries changes which page a stored value opens.
constexpr PageEntry kPages[] = {{u"PathSettingsPage", Dialog::IDD_SETTINGS_PATH},
                                {u"ChooseUserAccountPage", Dialog::IDD_SETTINGS_CHOOSE_USER_ACCOUNT},
                                {u"BackupGeneralSettingsPage", Dialog::IDD_SETTINGS_BACKUP_GENERAL},
                                {u"BackupAdvancedSettingsPage", Dialog::IDD_SETTINGS_BACKUP_ADVANCED},
                                {u"LangSettingsPage", Dialog::IDD_SETTINGS_LANGUAGE_DLG}};

// The size of the main window's settings tab: pages of 479 x 236 below the
// page list, inside the etched frame.
void registerTemplate() {
    using platform::gui::DialogItem;
    // The lambda runs once per process, on the first dialog constructed; later constructors find
    // the template registered.
    static const bool registered = [] {
        constexpr DWORD combo = WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            Dialog::IDD,
            {507, 289},
            WS_CHILD,
            {DialogItem{Dialog::IDC_PAGE_COMBO, WC_COMBOBOX, {24, 16, 284, 216}, combo, 0, u""}}});
        return true;
    }();
    (void)registered;
}

// A combo index, not a page id: callers look it up in m_PageMap or pass it to SetCurSel.
int storedPageIndex() {
    return settings::get<int>(settings::keys::CurrentSettingsPage, settings::kCurrentUserProfile);
}

}  // namespace

// The combo's coordinates are the dialog's own, so it asks m_ownArea rather than the dialog's
// CopyBackground, which expects page coordinates.
PrettyUI::Controls::IBackground* CSettingsDialog::PageCombo::GetParentBackground() {
    return &m_owner.m_ownArea;
}

CSettingsDialog::CSettingsDialog(CWnd* parent) : CDialog(IDD, parent) {
    registerTemplate();
}

CSettingsDialog::~CSettingsDialog() {
    Uninstall();
}

// The global access is cleared only if it is still this dialog, so one installed by a test stays;
// calling this twice does nothing more.
void CSettingsDialog::Uninstall() {
    if (installedSettingsPagesAccess() == this) installSettingsPagesAccess(nullptr);
    m_SettingsLanguage.sink = nullptr;
}

void CSettingsDialog::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_PAGE_COMBO, m_PageCombo);
}

// Pages must exist and m_bInitialized be set before OnSize, which returns early otherwise and
// moves each page window.
BOOL CSettingsDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    BRIMVEL_ASSERT(m_PageCombo.GetSafeHwnd() != nullptr);
    BRIMVEL_ASSERT(m_BackupSettingsGeneral.Create(IDD_SETTINGS_BACKUP_GENERAL, this));
    BRIMVEL_ASSERT(m_BackupSettingsAdvanced.Create(IDD_SETTINGS_BACKUP_ADVANCED, this));
    BRIMVEL_ASSERT(m_SettingsLanguage.Create(IDD_SETTINGS_LANGUAGE_DLG, this));
    BRIMVEL_ASSERT(m_PathSettings.Create(IDD_SETTINGS_PATH, this));
    BRIMVEL_ASSERT(m_ChooseUserAccountSettings.Create(IDD_SETTINGS_CHOOSE_USER_ACCOUNT, this));
    m_PageCombo.SetTextColor(kSettingsTextColour);
    m_bInitialized = true;
    // A dialog made at the size it keeps gets no size message: the pages
    // take their place now.
    CRect client;
    GetClientRect(&client);
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
    FillPageCombo();
    // Shown with the dialog itself (WM_SHOWWINDOW).
    const auto stored = m_PageMap.find(storedPageIndex());
    // A stored index with no item gives 0, which PageOf maps to no page, so nothing shows.
    m_nCurrentPage = stored == m_PageMap.end() ? 0 : stored->second;
    // A stand-in installed before (a test's) keeps the main window's calls.
    if (!installedSettingsPagesAccess()) installSettingsPagesAccess(this);
    return TRUE;
}

void CSettingsDialog::FillPageCombo() {
    m_PageCombo.ResetContent();
    m_PageMap.clear();
    for (const PageEntry& page : kPages) {
        const int index = m_PageCombo.AddString(CLangDictionary::Translate(page.key));
        m_PageMap[index] = page.pageId;
    }
    // An index that names no item leaves the list without a selection.
    const int stored = storedPageIndex();
    // A stored index of 7 with five items gives -1, no selection.
    m_PageCombo.SetCurSel(m_PageMap.count(stored) ? stored : -1);
}

CDialog* CSettingsDialog::PageOf(int pageId) {
    const std::pair<int, CDialog*> pages[] = {{IDD_SETTINGS_PATH, &m_PathSettings},
                                              {IDD_SETTINGS_CHOOSE_USER_ACCOUNT, &m_ChooseUserAccountSettings},
                                              {IDD_SETTINGS_BACKUP_GENERAL, &m_BackupSettingsGeneral},
                                              {IDD_SETTINGS_BACKUP_ADVANCED, &m_BackupSettingsAdvanced},
                                              {IDD_SETTINGS_LANGUAGE_DLG, &m_SettingsLanguage}};
    for (const auto& [id, page] : pages)
        if (id == pageId) return page;
    return nullptr;
}

void CSettingsDialog::ShowPage(int pageId, int show) {
    CDialog* page = PageOf(pageId);
    // Before the page windows exist, or for 0 or -1, nothing happens.
    if (page && page->GetSafeHwnd()) page->ShowWindow(show);
}

void CSettingsDialog::SelectPage(int pageId) {
    // Choosing the page already current neither hides nor re-shows it.
    if (pageId == m_nCurrentPage) return;
    ShowPage(m_nCurrentPage, SW_HIDE);
    // A page shows with the dialog (WM_SHOWWINDOW), and re-reads its
    // settings then: one shown under the hidden dialog would stay shown, and
    // the dialog's showing would leave it with what it read before.
    if (GetStyle() & WS_VISIBLE) ShowPage(pageId, SW_SHOW);
    // Set even while hidden, so WM_SHOWWINDOW later shows this page.
    m_nCurrentPage = pageId;
}

void CSettingsDialog::OnPageComboSelChange() {
    const int index = m_PageCombo.GetCurSel();
    // With no selection GetCurSel gives -1; that is stored, and the lookup falls to 0, hiding
    // every page.
    settings::set<int>(settings::keys::CurrentSettingsPage, index, settings::kCurrentUserProfile);
    const auto page = m_PageMap.find(index);
    SelectPage(page == m_PageMap.end() ? 0 : page->second);
}

void CSettingsDialog::UpdateTexts() {
    FillPageCombo();
    m_BackupSettingsGeneral.UpdateTexts();
    m_BackupSettingsAdvanced.UpdateTexts();
    m_SettingsLanguage.UpdateTexts();
    m_PathSettings.UpdateTexts();
    m_ChooseUserAccountSettings.UpdateTexts();
}

void CSettingsDialog::OnSize(UINT type, int width, int height) {
    // Minimizing and zero sizes leave the pages where they are; before initialization the page
    // windows do not exist yet.
    if (!m_bInitialized || type != SIZE_RESTORED || width == 0 || height == 0) return;
    CRect client;
    GetClientRect(&client);
    CRect pages = client;
    pages.DeflateRect(kPageMargin, kPageMargin);
    CRect combo;
    m_PageCombo.GetWindowRect(&combo);
    ScreenToClient(&combo);
    // Pages start one pixel below the combo's window rectangle, converted into client coordinates.
    pages.top = combo.bottom + 1;
    pages.bottom = client.bottom - kPageBottomMargin;
    for (CDialog* page :
         std::initializer_list<CDialog*>{&m_BackupSettingsGeneral, &m_BackupSettingsAdvanced, &m_SettingsLanguage,
                                         &m_PathSettings, &m_ChooseUserAccountSettings})
        page->MoveWindow(&pages);
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
}

void CSettingsDialog::PaintBackground(CDC* dc, const CRect& client) {
    PrettyUI::Helpers::IGradientBackground::DrawDialogBackground(dc, client.left, client.top, client.right,
                                                                 client.bottom);
    CRect frame(client.left + kFrameLeft, client.top + kFrameTop, client.right - kFrameRight,
                client.bottom - kFrameBottom);
    dc->Draw3dRect(&frame, kFrameShadow, kFrameLight);
    frame.DeflateRect(1, 1);
    dc->Draw3dRect(&frame, kFrameLight, kFrameShadow);
}

// The cached picture is replaced only after the new one is made and painted, so a failure keeps
// the old one.
bool CSettingsDialog::RepaintBackground(CSize size) {
    auto picture = std::make_unique<PrettyUI::CDIB>();
    if (!picture->Create(size)) return false;
    {
        // The inner scope ends the painter before the picture is moved into the cache.
        PrettyUI::BitmapDC painter(nullptr, picture->GetHandle());
        if (!painter.IsValid()) return false;
        PaintBackground(painter.GetDC(), CRect(CPoint(0, 0), size));
    }
    m_spBackgroundImage = std::move(picture);
    return true;
}

BOOL CSettingsDialog::OnEraseBkgnd(CDC* dc) {
    CRect client;
    GetClientRect(&client);
    // The cache is reused while the size matches; growing from 507 to 600 wide repaints it.
    const bool cached = m_spBackgroundImage && m_spBackgroundImage->GetWidth() == client.Width() &&
                        m_spBackgroundImage->GetHeight() == client.Height();
    // A window of no size has nothing to show and gets no picture.
    if (!cached && !RepaintBackground(client.Size())) return TRUE;
    PrettyUI::BitmapDC memory(dc->m_hDC, m_spBackgroundImage->GetHandle());
    if (!memory.IsValid()) {
        trace(u"[ CSettingsDialog::OnEraseBkgnd ] <error> can't create memory DC for pDC pointer: 0x%x ",
              reinterpret_cast<uintptr_t>(dc));
        return TRUE;
    }
    dc->BitBlt(0, 0, client.Width(), client.Height(), memory.GetDC(), 0, 0, SRCCOPY);
    return TRUE;
}

// Every page covers the same rectangle, so the path page's position converts any page's
// coordinates; false before a picture exists or that page has its window.
bool CSettingsDialog::CopyBackground(PrettyUI::CDIB* target, const CRect& rect) {
    if (!m_spBackgroundImage || !m_PathSettings.GetSafeHwnd()) return false;
    CRect own = rect;
    m_PathSettings.ClientToScreen(&own);
    ScreenToClient(&own);
    return CBackground::CopyBackground(target, own);
}

BOOL CSettingsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Before initialization, selection changes go to the base class and switch no page.
    if (m_bInitialized && LOWORD(wParam) == IDC_PAGE_COMBO && HIWORD(wParam) == CBN_SELCHANGE) {
        OnPageComboSelChange();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CSettingsDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        // Default runs first so the dialog's own visibility changes before the current page
        // follows it; nonzero wParam means shown.
        case WM_SHOWWINDOW:
            *result = Default();
            ShowPage(m_nCurrentPage, wParam ? SW_SHOW : SW_HIDE);
            return TRUE;
        case WM_SIZE:
            *result = Default();
            OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            return TRUE;
        case WM_ERASEBKGND: {
            // The device context of WM_ERASEBKGND arrives in wParam and is wrapped for this call
            // only.
            PrettyUI::Helpers::BorrowedDC dc(reinterpret_cast<HDC>(wParam));
            *result = OnEraseBkgnd(&dc);
            return TRUE;
        }
        // Children asking for their background get the dialog's CBackground side.
        case PrettyUI::UWM_GET_BACKGROUND:
            *result = PrettyUI::Controls::AnswerGetBackground(static_cast<CBackground*>(this), lParam);
            return TRUE;
        // After Uninstall, break lets the base class handle the destruction as well.
        case WM_DESTROY:
            // The pages' windows go with this one: nobody calls them after.
            Uninstall();
            break;
        default:
            break;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

// The main window's calls.

void CSettingsDialog::ReloadGeneralPage() {
    m_BackupSettingsGeneral.LoadSettings();
}

void CSettingsDialog::MarkUserListOutdated() {
    // The flag only marks the list; no reading starts here.
    m_ChooseUserAccountSettings.m_refreshUsersOnShow = true;
}

void CSettingsDialog::ReloadPages() {
    m_PathSettings.LoadSettings(false);
    m_BackupSettingsGeneral.LoadSettings();
    m_BackupSettingsAdvanced.LoadSettings(false);
    m_SettingsLanguage.LoadSettings();
}

void CSettingsDialog::SaveProcessOnlyNewFiles() {
    settings::set<bool>(settings::keys::ProcessOnlyNewFiles, m_BackupSettingsGeneral.OnlyNewFilesChosen(),
                        settings::kCurrentUserProfile);
}

void CSettingsDialog::ShowFirstPage() {
    // The combo's first item, whose page id the page map gives.
    m_PageCombo.SetCurSel(0);
    OnPageComboSelChange();
}

void CSettingsDialog::MarkBackupSizeOutdated() {
    // The next scan's result sets this again.
    m_ChooseUserAccountSettings.m_sizesKnown = false;
}

void CSettingsDialog::SetLanguageListener(ILangSettingsEvents* listener) {
    m_SettingsLanguage.sink = listener;
}

void CSettingsDialog::UpdateEncryptionControls() {
    m_BackupSettingsAdvanced.UpdateEncryptionControls();
}

void CSettingsDialog::ShowStorageUsers(const std::vector<std::pair<CString, bool>>& users) {
    // Users arriving before the page has its window are dropped, not kept for later.
    if (!m_ChooseUserAccountSettings.GetSafeHwnd()) return;
    m_ChooseUserAccountSettings.FillUserList(users);
    m_ChooseUserAccountSettings.ShowStorageLocation();
}

}  // namespace dialogs
