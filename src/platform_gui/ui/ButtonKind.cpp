// Push buttons: pressing, clicking and drawing.
#include "CWnd.h"
#include "ControlKinds.h"
#include "Controls.h"
#include "SystemMetrics.h"
#include "platform_gui/gdi/CDC.h"

namespace platform::gui {
namespace {

// Bits of buttonState. kPushed is only the look, while kMouseDown and kSpaceDown record which
// input started the press, so each release clears only its own bit.
constexpr UINT kPushed = 0x1;     // drawn pressed
constexpr UINT kMouseDown = 0x2;  // a left-button press on the button is being followed
constexpr UINT kSpaceDown = 0x4;  // the space key went down while it had the focus

DWORD buttonType(const WindowObject& window) {
    return window.style & BS_TYPEMASK;
}

// The state is stored and repainted only when the kPushed bit actually flips, so repeated mouse
// moves on the same side cause no redraws.
void setPushed(WindowObject& window, bool pushed) {
    const UINT state = pushed ? (window.buttonState | kPushed) : (window.buttonState & ~kPushed);
    if (state == window.buttonState) return;
    window.buttonState = state;
    // The new look shows at once, as the press happens.
    RedrawWindow(window.handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// The parent gets WM_COMMAND with the id in the low word, BN_CLICKED in the high word and the
// button's handle in lParam; a top-level or dying button tells no one.
void clicked(WindowObject& window) {
    if (window.destroying || !window.isChild()) return;
    SendMessageW(window.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(window.id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(window.handle));
}

// Turns the button's state into the ODS_ flags the parent of an owner-drawn button reads.
UINT drawState(const WindowObject& window) {
    UINT state = 0;
    if (window.buttonState & kPushed) state |= ODS_SELECTED;
    if (GetFocus() == window.handle) state |= ODS_FOCUS;
    if (window.style & WS_DISABLED) state |= ODS_DISABLED;
    return state;
}

// A default button gets an outer frame and shrinks by one pixel. A pushed button gets a single
// shadow frame, with its text moved one pixel right and down. A raised button gets two frames,
// light above and dark below. The CDC is detached at the end, so the DC is left for EndPaint.
void drawPushButton(WindowObject& window, HDC target, const RECT& client) {
    CDC dc;
    dc.Attach(target);
    CRect r(client);
    dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    if (buttonType(window) == BS_DEFPUSHBUTTON) {
        dc.Draw3dRect(&r, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
        r.DeflateRect(1, 1);
    }
    const bool pushed = (window.buttonState & kPushed) != 0;
    if (pushed) {
        dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
    } else {
        dc.Draw3dRect(&r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        CRect inner(r);
        inner.DeflateRect(1, 1);
        dc.Draw3dRect(&inner, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNSHADOW));
    }
    CRect text(r);
    if (pushed) text.OffsetRect(1, 1);
    const HGDIOBJ font = window.font ? static_cast<HGDIOBJ>(window.font) : GetStockObject(DEFAULT_GUI_FONT);
    // The previous font is selected back after the text is drawn, so the DC goes back to EndPaint
    // as it came.
    const HGDIOBJ previous = SelectObject(target, font);
    SetBkMode(target, TRANSPARENT);
    SetTextColor(target, GetSysColor((window.style & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    dc.DrawText(window.text, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(target, previous);
    dc.Detach();
}

void paint(WindowObject& window) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window.handle, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(window.handle, &client);
    // An owner-drawn button draws nothing itself. Its parent gets WM_DRAWITEM with the whole
    // client area and the current state, so a top-level one stays blank.
    if (buttonType(window) == BS_OWNERDRAW) {
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_BUTTON;
        item.CtlID = window.id;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = drawState(window);
        item.hwndItem = window.handle;
        item.hDC = dc;
        item.rcItem = client;
        if (window.isChild()) SendMessageW(window.parent, WM_DRAWITEM, window.id, reinterpret_cast<LPARAM>(&item));
    } else {
        drawPushButton(window, dc, client);
    }
    EndPaint(window.handle, &ps);
}

bool inside(const WindowObject& window, LPARAM lParam) {
    RECT client;
    GetClientRect(window.handle, &client);
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    // The test is half-open: for a 75x23 client, x 74 is inside and x 75 is outside.
    return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

}  // namespace

std::optional<LRESULT> buttonProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            paint(window);
            return 0;
        // A double click is taken as another press, so quick repeated clicks each count. Capture
        // keeps mouse messages coming while the pointer is outside.
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            window.buttonState |= kMouseDown;
            SetCapture(window.handle);
            if (GetFocus() != window.handle) SetFocus(window.handle);
            setPushed(window, true);
            return 0;
        case WM_MOUSEMOVE:
            // While the press is being followed, the look follows the pointer: raised when dragged
            // off, pressed again when it comes back.
            if (window.buttonState & kMouseDown) setPushed(window, inside(window, lParam));
            return 0;
        case WM_LBUTTONUP: {
            if (!(window.buttonState & kMouseDown)) return 0;
            // A click needs the button still drawn pushed and the release inside, so releasing
            // outside cancels it. The flag is cleared and the capture released before the parent
            // is told, so its handler sees the button at rest.
            const bool click = (window.buttonState & kPushed) && inside(window, lParam);
            window.buttonState &= ~kMouseDown;
            setPushed(window, false);
            ReleaseCapture();
            if (click) clicked(window);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Another window took the mouse: the press is abandoned.
            if (window.buttonState & kMouseDown) {
                window.buttonState &= ~kMouseDown;
                setPushed(window, false);
            }
            return 0;
        case WM_KEYDOWN:
            // Other keys go on to default handling.
            if (wParam != VK_SPACE) return std::nullopt;
            window.buttonState |= kSpaceDown;
            setPushed(window, true);
            return 0;
        case WM_KEYUP: {
            if (wParam != VK_SPACE || !(window.buttonState & kSpaceDown)) return std::nullopt;
            window.buttonState &= ~kSpaceDown;
            setPushed(window, false);
            clicked(window);
            return 0;
        }
        case WM_KILLFOCUS:
            window.buttonState &= ~kSpaceDown;
            // Losing the focus cancels a space press without a click. A mouse press keeps its
            // pushed look, since capture still follows it, and the repaint drops the focus state.
            if (!(window.buttonState & kMouseDown)) setPushed(window, false);
            InvalidateRect(window.handle, nullptr, FALSE);
            return 0;
        case WM_SETFOCUS:
        case WM_ENABLE:
            InvalidateRect(window.handle, nullptr, FALSE);
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace platform::gui
