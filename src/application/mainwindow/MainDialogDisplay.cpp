// The main window's texts, layout, painting, pages and idle display.
#include <atomic>
#include <optional>

#include "application/mainwindow/MainDialog.h"
#include "application/program/PrivateMessages.h"
#include "backup/IconStorage.h"
#include "operations/StorageInfoOperation.h"
#include "platform/messages/MessageBoxService.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/MemDC.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/Assertion.h"
#include "shared/EasyException.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

// Controls whose top lies at most this far down copy the header.
constexpr int kHeaderBandBottom = 92;
// The strip at the client's bottom that sizes the window instead of moving it.
constexpr int kSizingStrip = 12;
// The button row's top sits this far above the client's bottom edge: with a client 500 high,
// LayoutControls puts every button at y 468.
constexpr int kButtonRowFromBottom = 32;
// Space between neighbouring buttons and between the outer buttons and the client's left or right
// edge.
constexpr int kButtonGap = 10;
// The status line's left edge; its top is kProgressFromBottom above the client's bottom edge.
constexpr int kProgressLeft = 13;
constexpr int kProgressFromBottom = 37;
// The pages keep this margin on both sides, so their width is the header's width less twice this
// value.
constexpr int kTabsLeft = 5;
constexpr int kTabsBelowHeader = 7;
// Width and height of the ellipse that rounds the window region's corners in SetWindowShape.
constexpr int kCorner = 20;

// Once per process, whichever window object runs.
std::atomic<bool> firstTickDone{false};

// Invalidates and erases the whole window and paints it before returning, rather than waiting for
// a queued WM_PAINT.
constexpr UINT kRedrawNow = RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE;

// The logged-on user's language; none before a user logged on, when the
// dictionary keeps the language the start-up chose.
std::optional<CString> currentUserLanguage() {
    // Before a log-on the common profile is current and names no language.
    const CString user = settings::get<CString>(settings::keys::CurrentUser, settings::kCommonProfile);
    // An empty current user, or one equal to the common profile's name, means nobody has logged on
    // yet.
    if (user.IsEmpty() || user == settings::kCommonProfile) return std::nullopt;
    return settings::get<CString>(settings::keys::CurrentLanguage, settings::kCurrentUserProfile);
}

// Only the width is read, so the screen coordinates GetWindowRect returns need no conversion.
int windowWidth(const CWnd& control) {
    CRect rect;
    control.GetWindowRect(&rect);
    return rect.Width();
}

// Moves without resizing and skips a control whose window is not created yet, so layout can run
// before every control exists.
void placeAt(CWnd& control, int x, int y) {
    if (control.GetSafeHwnd()) control.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void showIf(CWnd& control, bool shown) {
    if (control.GetSafeHwnd()) control.ShowWindow(shown ? SW_SHOW : SW_HIDE);
}

// A plain box without the program's skin, as for a failure of the texts
// themselves.
void showPlainBox(const CString& text) {
    platform::MessageBoxRequest request;
    request.text = text;
    request.type = MB_OK;
    platform::showMessageBox(request);
}

}  // namespace

// The header picture is loaded as a PNG resource; copy requests from child controls are passed on
// to the owner dialog.
CMainBackground::CMainBackground(CMainDialog& owner)
    : CBackground(CMainDialog::IDB_BACKGROUND, PrettyUI::CDIB::SIT_PNG), owner_(owner) {}

bool CMainBackground::CopyBackground(PrettyUI::CDIB* target, const CRect& rect) {
    return owner_.CopyBackground(target, rect);
}

void EngineServices::dropCachedStorageInfo() {
    StorageInfoOperation::DropCached();
}

void EngineServices::saveIconCache() {
    iconStorage().save();
}

void CMainDialog::UpdateTexts() {
    CLangDictionary& dictionary = CLangDictionary::Instance();
    // The dictionary is reloaded only when the user's language differs from the loaded one, so
    // repeated calls do not reread it.
    if (const std::optional<CString> language = currentUserLanguage();
        language && *language != dictionary.GetLanguage()) {
        dictionary.SetLanguage(*language);
        dictionary.LoadLanguage();
    }
    RetextTrayIcon();
    SetWindowText(dictionary.GetText(u"MainWindowName"));
    ApplyControlText(m_btnStart, u"StartButton");
    ApplyControlText(m_btnDeleteItem, u"DeleteButton");
    ApplyControlText(m_btnAddItem, u"NewItemButton");
    ApplyControlText(m_btnHelp, u"HelpBtn");
    ApplyControlText(m_btnWizard, u"BackupWizardBtn");
    UpdateStartButtonText();
    // The buttons took the new language's sizes where they stood: the row is
    // laid out again, or a wider button would run into its neighbour or off
    // the window's edge.
    CRect client;
    GetClientRect(&client);
    LayoutControls(client.Width(), client.Height());
    Redraw();
    if (m_tabs.GetSafeHwnd()) m_tabs.UpdateTexts();
}

// Does nothing for an uncreated control or a key the dictionary lacks; otherwise sizes the control
// to the entry's cx and cy unless the entry sets noSize.
void CMainDialog::ApplyControlText(CWnd& control, const CString& key) {
    LangMessage entry;
    if (!control.GetSafeHwnd() || !CLangDictionary::Instance().FindControlInfo(key, entry)) return;
    control.SetWindowText(entry.text);
    if (!entry.noSize)
        control.SetWindowPos(nullptr, 0, 0, entry.cx, entry.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    control.RedrawWindow(nullptr, nullptr, kRedrawNow);
}

// Lays buttons right to left: width 600 with Start 100 wide gives Start at 490, Delete (80 wide)
// at 400 and Add (90 wide) at 300. Help takes Start's slot; OnTabSelected never shows both.
void CMainDialog::LayoutControls(int width, int height) {
    const int row = height - kButtonRowFromBottom;
    const int startLeft = width - windowWidth(m_btnStart) - kButtonGap;
    placeAt(m_btnStart, startLeft, row);
    const int deleteLeft = startLeft - windowWidth(m_btnDeleteItem) - kButtonGap;
    placeAt(m_btnDeleteItem, deleteLeft, row);
    placeAt(m_btnAddItem, deleteLeft - windowWidth(m_btnAddItem) - kButtonGap, row);
    placeAt(m_btnHelp, width - windowWidth(m_btnHelp) - kButtonGap, row);
    placeAt(m_btnWizard, kButtonGap, row);
    placeAt(m_ProgressEachItem, kProgressLeft, height - kProgressFromBottom);
    const PrettyUI::CDIB* header = m_background.Image();
    if (!m_tabs.GetSafeHwnd() || !header) return;
    // The pages overlap the header by the tab strip's height less 7: a header 120 high and tabs 25
    // high put the pages' top at 102, and their height runs down to the bottom picture.
    const int top = header->GetHeight() - m_tabs.m_tabControl.GetTabHeight() + kTabsBelowHeader;
    m_tabs.MoveWindow(kTabsLeft, top, header->GetWidth() - 2 * kTabsLeft, height - m_dibBottom.GetHeight() - top, TRUE);
}

int CMainDialog::GetFixedWindowWidth() const {
    const PrettyUI::CDIB* header = m_background.Image();
    // Before the window or its header picture exists the width falls back to kDefaultWidth.
    return GetSafeHwnd() && header ? header->GetWidth() : kDefaultWidth;
}

void CMainDialog::SetWindowShape() {
    CRect rect;
    GetWindowRect(&rect);
    // The window rectangle is moved to the origin so the region is given in window coordinates,
    // which SetWindowRgn expects.
    ScreenToClient(&rect);
    rect.OffsetRect(-rect.left, -rect.top);
    // Our windows have no sizing frame: its metrics count as 0.
    CRgn region;
    if (region.CreateRoundRectRgn(4, 3, rect.Width() - 3, rect.Height() - 2, kCorner, kCorner))
        SetWindowRgn(static_cast<HRGN>(region.Detach()), TRUE);
}

bool CMainDialog::CopyBackground(PrettyUI::CDIB* target, const CRect& rect) {
    CRect client;
    GetClientRect(&client);
    return CopyBackgroundFrom(m_background.Image(), m_dibBottom, client.Height(), target, rect);
}

bool CMainDialog::CopyBackgroundFrom(PrettyUI::CDIB* header, PrettyUI::CDIB& bottom, int clientHeight,
                                     PrettyUI::CDIB* target, const CRect& rect) {
    // A rectangle starting in the header band is copied from the header; if that copy fails it may
    // still lie in the bottom band. A rectangle between the bands yields false.
    if (!header) return false;
    if (rect.top <= kHeaderBandBottom && header->Copy(target, rect)) return true;
    const int bandTop = clientHeight - bottom.GetHeight();
    if (rect.top < bandTop) return false;
    CRect inBand = rect;
    // Shifts into the bottom picture's own coordinates: client height 500 and a picture 40 high
    // give bandTop 460, so a rectangle at top 470 copies from row 10.
    inBand.OffsetRect(0, -bandTop);
    return bottom.Copy(target, inBand);
}

void CMainDialog::OnLanguageChanged() {
    try {
        UpdateTexts();
    } catch (const CEasyException& e) {
        // The texts themselves failed, so a skinned, translated box could fail too; the program
        // closes after the plain box.
        showPlainBox(e.GetText(true));
        OnCloseProgram();
    }
}

void CMainDialog::OnDateFormatChanged() {
    // Only pages whose windows exist are refreshed.
    if (m_tabs.m_BackupTab.GetSafeHwnd()) m_tabs.m_BackupTab.RefreshDates();
    if (m_tabs.m_RestoreTab.GetSafeHwnd()) m_tabs.m_RestoreTab.RefreshDates();
}

void CMainDialog::OnFirstHousekeepingTick() {
    // The atomic flag makes this run once per process, and only once the window is initialised; a
    // tick before then leaves the flag clear for the next one.
    if (firstTickDone || !m_initialized) return;
    firstTickDone = true;
    CRect rect;
    GetWindowRect(&rect);
    if (rect.Height() < kMinimumHeight)
        SetWindowPos(nullptr, 0, 0, GetFixedWindowWidth(), kMinimumHeight, SWP_NOMOVE | SWP_NOZORDER);
    OnLanguageChanged();
    Redraw();
}

void CMainDialog::ForgetFirstTickForNextRun() {
    // Clears the once-per-process flag so the next window object's first tick runs again.
    firstTickDone = false;
}

void CMainDialog::ApplyInitialLook() {
    // The bottom picture must be loaded before UpdateTexts, whose layout sizes the pages from that
    // picture's height.
    m_dibBottom.LoadFromResource(IDB_BACK_BOTTOM, PrettyUI::CDIB::SIT_PNG);
    UpdateTexts();
    SetWindowPos(nullptr, 0, 0, GetFixedWindowWidth(), kMinimumHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CRect client;
    GetClientRect(&client);
    LayoutControls(client.Width(), client.Height());
    SetWindowShape();
}

void CMainDialog::Redraw() {
    RedrawWindow(nullptr, nullptr, kRedrawNow);
}

void CMainDialog::OnSizing(UINT edge, RECT& rect) {
    const int width = GetFixedWindowWidth();
    // The width stays fixed: dragging a left edge keeps the right edge and moves the left, any
    // other edge keeps the left.
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
        rect.left = rect.right - width;
    else
        rect.right = rect.left + width;
    // A height below kMinimumHeight is raised by moving the bottom edge, keeping the top where it
    // is.
    if (rect.bottom - rect.top < kMinimumHeight) rect.bottom = rect.top + kMinimumHeight;
}

void CMainDialog::OnSize(UINT type, int width, int height) {
    // Minimising hides the window instead and clears the row progress marks.
    if (type == SIZE_MINIMIZED) {
        // The program stays reachable in the tray or by starting it again.
        ClearProgressEntries();
        ShowWindow(SW_HIDE);
        return;
    }
    if (m_initialized && GetSafeHwnd()) {
        LayoutControls(width, height);
        SetWindowShape();
    }
    Redraw();
}

LRESULT CMainDialog::OnNcHitTest(LPARAM lParam) {
    // Non-client hits keep the default answer; any client point becomes the caption so a drag
    // anywhere moves the window, except the bottom strip, which sizes it vertically.
    const LRESULT hit = Default();
    if (hit != HTCLIENT) return hit;
    CRect strip;
    GetWindowRect(&strip);
    ScreenToClient(&strip);
    strip.top = strip.bottom - kSizingStrip;
    CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    ScreenToClient(&point);
    return strip.PtInRect(point) ? HTBOTTOM : HTCAPTION;
}

void CMainDialog::OnPaint() {
    CPaintDC paint(this);
    // A minimised window is not painted: nothing to draw an icon into.
    if (::IsIconic(m_hWnd)) return;
    CRect client;
    GetClientRect(&client);
    // Drawing goes to a memory DC covering the client area; the order is fill, header picture,
    // then the bottom picture anchored to the client's bottom.
    PrettyUI::Helpers::CMemDC dc(&paint, client, true);
    // The window's colour where neither picture reaches (beside the pages).
    dc.FillSolidRect(&client, kBackgroundColour);
    m_background.DrawBackground(&dc);
    if (m_dibBottom.GetHeight() > 0) m_dibBottom.Draw(&dc, 0, client.Height() - m_dibBottom.GetHeight());
}

bool CMainDialog::OnDisplayMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Returns true with *result set for each message it handles; false leaves the message to the
    // caller.
    switch (message) {
        case WM_SIZING:
            OnSizing(static_cast<UINT>(wParam), *reinterpret_cast<RECT*>(lParam));
            *result = TRUE;
            return true;
        case WM_SIZE:
            *result = Default();
            OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            return true;
        case WM_NCHITTEST:
            *result = OnNcHitTest(lParam);
            return true;
        case WM_PAINT:
            OnPaint();
            *result = 0;
            return true;
        case WM_CTLCOLORDLG:
            *result = reinterpret_cast<LRESULT>(static_cast<HBRUSH>(m_bkBrush));
            return true;
        case UWM_GET_BACKGROUND:
            *result = PrettyUI::Controls::AnswerGetBackground(&m_background, lParam);
            return true;
        // Both wake-up messages are answered with 0 and nothing else.
        case WM_WAKE_UP:
        case WM_WAKE_UP_OTHER:
            *result = 0;
            return true;
        default:
            return false;
    }
}

void CMainDialog::OnTabSelected(int index) {
    try {
        ClearProgressEntries();
        m_currentPage = index;
        showIf(m_ProgressEachItem, false);
        UpdateStartButtonText();
        // Button visibility by page: Start and Delete on 0 and 1, Add only on 0, Help on 2 and 3,
        // the wizard on 0 and 2.
        showIf(m_btnStart, index == 0 || index == 1);
        showIf(m_btnAddItem, index == 0);
        showIf(m_btnDeleteItem, index == 0 || index == 1);
        showIf(m_btnHelp, index == 2 || index == 3);
        showIf(m_btnWizard, index == 0 || index == 2);
        switch (index) {
            case 0:
                PostMessage(WM_WAKE_UP, 0, 0);
                m_tabs.m_BackupTab.SetFocus();
                m_btnDeleteItem.EnableWindow(TRUE);
                break;
            case 1:
                services_.refreshStoragePage();
                m_tabs.Page(1).SetFocus();
                services_.saveIconCache();
                // Page 1 returns here, so it neither drops the cached storage information nor sets
                // m_storageChanged.
                return;
            case 2:
            case 3:
                m_tabs.Page(index).SetFocus();
                break;
            default:
                // An index outside 0 to 3 fails the assertion; if CheckAssertion returns false the
                // process ends.
                if (!CheckAssertion(false, "Assertion condition (false) failed in the file \"" __FILE__ "\" at line ",
                                    __LINE__))
                    ExitProcess(static_cast<UINT>(-1));
        }
        services_.dropCachedStorageInfo();
        m_storageChanged = true;
        services_.saveIconCache();
    } catch (const CEasyException& e) {
        // Nothing of the switch may escape into the toolkit's loop.
        ShowMessage(e.GetText(true), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, nullptr);
    }
}

void CMainDialog::EndOperationDisplay() {
    // Undoes what BeginOperationDisplay hid, per page: Add, Delete and the wizard on page 0,
    // Delete alone on page 1.
    m_runDisplayShown = false;
    if (m_ProgressEachItem.GetSafeHwnd()) m_ProgressEachItem.ShowIdle();
    StopTrayAnimation();
    m_tabs.SetTabsLocked(false);
    UpdateStartButtonText();
    if (m_currentPage == 0) {
        showIf(m_btnAddItem, true);
        showIf(m_btnDeleteItem, true);
        // The running display hid it; the backup page shows it.
        showIf(m_btnWizard, true);
    } else if (m_currentPage == 1) {
        showIf(m_btnDeleteItem, true);
    }
}

// Trigger 1 is labelled scheduled, 2 realtime, and every other value manual, including 0 as the
// runs started by hand set it.
CString CMainDialog::GetRunTriggerLabel(int trigger) {
    switch (trigger) {
        case 1:
            return CLangDictionary::Translate(u"LabelScheduled");
        case 2:
            return CLangDictionary::Translate(u"LabelRealtime");
        default:
            return CLangDictionary::Translate(u"LabelManual");
    }
}

}  // namespace dialogs
