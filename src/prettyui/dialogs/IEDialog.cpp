/*
 * Shows a web page in a skinned dialog whose own scroll bars take the place of the page's. The
 * dialog's template is registered on the first construction. OnInitDialog creates a scroll parent
 * that holds both scroll ranges and positions, plus two bars updated from it, loads the URL and
 * lays the browser and bars out in the inner panel area. Once the page reports it is complete, key
 * presses, wheel turns and bar moves all go through OnScroll to the scroll parent. ScrollDocument
 * then applies the parent's positions to the page. Ranges are taken again from the page's content
 * size after layout, wheel turns and mouse presses in the browser.
 */
#include "prettyui/dialogs/IEDialog.h"

#include <algorithm>

#include "platform_gui/ui/DialogTemplate.h"
#include "shared/Assertion.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

constexpr int kBarWidth = 14;
// The OK button's top, the same as in the template.
constexpr int kButtonTop = 404;
// Lines of one pixel a key press or a wheel notch scrolls.
constexpr int kSteps = 30;

void registerTemplate() {
    using platform::gui::DialogItem;
    // A function-local static is initialised once per process and thread-safely, so only the first
    // construction registers the template.
    static const bool registered = [] {
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            IEDialog::IDD,
            {639, 435},
            WS_POPUP,
            {DialogItem{IEDialog::IDC_BROWSER, WC_HTMLVIEW, {0, 0, 639, 390}, WS_VISIBLE | WS_TABSTOP, 0, u""},
             DialogItem{IDOK, WC_BUTTON, {280, 404, 360, 428}, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, u"OK"}}});
        return true;
    }();
    (void)registered;
}

}  // namespace

// 0x1F is top band, bottom band, body, title and logo, without the inner panel.
IEDialog::IEDialog(CWnd* parent) : CCustomSkinDialog(IDD, CSize(639, 435), 0x1F, parent) {
    registerTemplate();
}

void IEDialog::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BROWSER, m_Browser);
}

BOOL IEDialog::OnInitDialog() {
    CCustomSkinDialog::OnInitDialog();
    // Child clipping keeps the dialog's painting off the browser and the bars.
    ModifyStyle(0, WS_CLIPCHILDREN | WS_CLIPSIBLINGS);

    BRIMVEL_ASSERT(m_ScrollParent.Create(IDC_SCROLL_PARENT));
    // The bars are created on the scroll parent, whose ranges and positions OnScroll and
    // ScrollDocument use.
    m_ScrollH.Create(&m_ScrollParent);
    m_ScrollV.Create(&m_ScrollParent, false);

    CRect client;
    GetClientRect(&client);
    // The browser fills the client area at first; Layout below fits it to the inner panel once the
    // bars exist.
    m_Browser.MoveWindow(&client);
    m_Browser.Navigate(m_strURL.IsEmpty() ? CString(u"about:blank") : m_strURL);

    m_ScrollH.SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    m_ScrollV.SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    BRIMVEL_ASSERT(m_BtnOk.SubclassDlgItem(IDOK, this));
    m_BtnOk.SetWindowText(CLangDictionary::Instance().GetText(u"OkButton"));
    CRect window;
    GetWindowRect(&window);
    CRect button;
    m_BtnOk.GetWindowRect(&button);
    // Centred across the window at y 404; a window 639 wide and a button 80 wide put it at x 279.
    m_BtnOk.SetWindowPos(nullptr, window.Width() / 2 - button.Width() / 2, kButtonTop, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    Layout();
    SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Refused under Wayland; the dialog shows all the same.
    ::SetForegroundWindow(m_hWnd);
    return TRUE;
}

bool IEDialog::CreateWindowRegion(CRgn& region) {
    CRect window;
    GetWindowRect(&window);
    return region.CreateRoundRectRgn(0, 0, window.Width() + 1, window.Height(), 23, 23);
}

bool IEDialog::GetCaptionButtons(std::vector<CaptionButton>& list) {
    // A fixed rectangle, unlike the base class's, which follows the top band's height.
    list.push_back(CaptionButton{CRect(620, 59, 634, 72), FALSE, IDCANCEL});
    return true;
}

BOOL IEDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_SIZE:
            // After laying out, the base class still gets WM_SIZE, through the break rather than a
            // return; WM_MOUSEWHEEL goes the same way.
            Layout();
            break;
        case WM_MOUSEWHEEL:
            OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam));
            break;
        case WM_PARENTNOTIFY: {
            const UINT event = LOWORD(wParam);
            const bool press = event == WM_LBUTTONDOWN || event == WM_RBUTTONDOWN || event == WM_MBUTTONDOWN;
            if (!press) break;
            const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            // The press is handled by the base class, or by default handling, first; the ranges
            // are then refreshed when it fell on the browser, and the message counts as handled.
            if (!CCustomSkinDialog::OnWndMsg(message, wParam, lParam, result)) *result = Default();
            if (IsInBrowser(point)) UpdateScrollRanges();
            return TRUE;
        }
        case WM_PAINT:
            // The skin is drawn when erasing.
            ValidateRect(nullptr);
            *result = 0;
            return TRUE;
        default:
            break;
    }
    return CCustomSkinDialog::OnWndMsg(message, wParam, lParam, result);
}

BOOL IEDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    // Only the browser's document-complete notice is taken here; every other notification goes to
    // the base class.
    if (header->code == HVN_DOCUMENTCOMPLETE && header->hwndFrom == m_Browser.m_hWnd) {
        OnDocumentComplete();
        *result = 0;
        return TRUE;
    }
    return CCustomSkinDialog::OnNotify(wParam, lParam, result);
}

void IEDialog::Layout() {
    // WM_SIZE can arrive before OnInitDialog has created the browser and the bars, so nothing
    // happens until all four windows exist.
    if (!::IsWindow(m_hWnd) || !::IsWindow(m_Browser.m_hWnd) || !::IsWindow(m_ScrollV.m_hWnd) ||
        !::IsWindow(m_ScrollH.m_hWnd))
        return;
    CRect area = GetAreaRect(1);
    // The browser gives kBarWidth on its right and bottom to the bars; the vertical bar also
    // covers the corner below.
    area.right -= kBarWidth;
    area.bottom -= kBarWidth;
    m_Browser.MoveWindow(&area);
    m_ScrollV.MoveWindow(area.right, area.top, kBarWidth, area.Height() + kBarWidth);
    m_ScrollH.MoveWindow(area.left, area.bottom, area.Width(), kBarWidth);
    m_ScrollV.UpdateFromMaster();
    m_ScrollH.UpdateFromMaster();
    UpdateScrollRanges();
}

void IEDialog::UpdateScrollRanges() {
    // Until the page is complete the ranges are left as they are.
    if (!m_bHasDocument) return;
    const CSize content = m_Browser.GetContentSize();
    const CSize client = m_Browser.GetClientSize();
    struct Direction {
        int bar;
        int content;
        int page;
    };
    for (const Direction& d : {Direction{SB_VERT, content.cy, client.cy}, Direction{SB_HORZ, content.cx, client.cx}}) {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        m_ScrollParent.GetScrollInfo(d.bar, &info);
        info.fMask = SIF_ALL;
        info.nPos += info.nMax - d.content;
        info.nMin = 0;
        info.nMax = d.content;
        // A negative client size counts as a page of 0.
        info.nPage = static_cast<UINT>(std::max(0, d.page));
        m_ScrollParent.SetScrollInfo(d.bar, &info);
        FollowMaster(d.bar);
    }
    // The range may have moved the positions: the page goes with them.
    ScrollDocument();
}

void IEDialog::OnScroll(int bar, UINT code, int position) {
    if (!m_bHasDocument) return;
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    m_ScrollParent.GetScrollInfo(bar, &info);
    // Line and page steps stop at nMin and at limit; position 10 with page 300 and limit 500 gives
    // 310 on a page down and 0 on a page up.
    const int limit = m_ScrollParent.GetScrollLimit(bar);
    const int page = static_cast<int>(info.nPage);
    int target = info.nPos;
    switch (code) {
        case SB_LINEUP:
            if (target > info.nMin) --target;
            break;
        case SB_LINEDOWN:
            if (target < limit) ++target;
            break;
        case SB_PAGEUP:
            target = std::max(info.nMin, target - page);
            break;
        case SB_PAGEDOWN:
            target = std::min(limit, target + page);
            break;
        case SB_TOP:
            target = info.nMin;
            break;
        case SB_BOTTOM:
            target = limit;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            target = position;
            break;
        default:
            // Any other code, such as SB_ENDSCROLL, changes nothing.
            return;
    }
    SetScrollPosition(bar, target);
}

void IEDialog::SetScrollPosition(int bar, int position) {
    // Each new position first updates its bar, then moves the page to both stored positions.
    m_ScrollParent.SetScrollPos(bar, position);
    FollowMaster(bar);
    ScrollDocument();
}

void IEDialog::FollowMaster(int bar) {
    if (bar == SB_VERT) {
        m_ScrollV.UpdateFromMaster();
    } else {
        m_ScrollH.UpdateFromMaster();
    }
}

void IEDialog::ScrollDocument() {
    // The scroll positions are used as the page's scroll offsets.
    m_Browser.ScrollTo(m_ScrollParent.GetScrollPos(SB_HORZ), m_ScrollParent.GetScrollPos(SB_VERT));
}

void IEDialog::OnDocumentComplete() {
    m_bHasDocument = true;
    m_Browser.SetBodyScroll(u"no");
    // From here on, keys pressed in the page go to OnKeyDown.
    m_Browser.SetKeyDownHook([this](UINT key) { return OnKeyDown(key); });
    UpdateScrollRanges();
}

bool IEDialog::OnKeyDown(UINT key) {
    switch (key) {
        case VK_PRIOR:
            OnScroll(SB_VERT, SB_PAGEUP, 0);
            return true;
        case VK_NEXT:
            OnScroll(SB_VERT, SB_PAGEDOWN, 0);
            return true;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            const int bar = key == VK_LEFT || key == VK_RIGHT ? SB_HORZ : SB_VERT;
            const UINT code = key == VK_LEFT || key == VK_UP ? SB_LINEUP : SB_LINEDOWN;
            // An arrow key makes 30 one-pixel steps, each through OnScroll, so every step stops at
            // the ends.
            for (int step = 0; step < kSteps; ++step) OnScroll(bar, code, 0);
            return true;
        }
        default:
            // Other keys are left to the page.
            return false;
    }
}

void IEDialog::OnMouseWheel(short delta) {
    if (delta != 0) {
        // A turn towards the user (negative) moves down.
        for (int step = 0; step < kSteps; ++step) OnScroll(SB_VERT, delta < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
    }
    // The ranges are refreshed after every wheel message, even one with no turn.
    UpdateScrollRanges();
}

bool IEDialog::IsInBrowser(CPoint point) const {
    CRect browser;
    m_Browser.GetWindowRect(&browser);
    // The browser's rectangle is converted to this dialog's client coordinates, which are those of
    // the press point from WM_PARENTNOTIFY.
    ScreenToClient(&browser);
    return browser.PtInRect(point) != FALSE;
}

}  // namespace dialogs
