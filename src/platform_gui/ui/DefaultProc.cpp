// DefWindowProc: what a window does with a message its handlers leave.
#include <QWindow>
#include <algorithm>

#include "ControlKinds.h"
#include "Cursors.h"
#include "HostWidget.h"
#include "SystemMetrics.h"
#include "SystemMove.h"
#include "WindowDC.h"
#include "WindowObject.h"
#include "platform_gui/gdi/CDC.h"

namespace platform::gui {
namespace {

// The frame's thickness that the styles ask for (the layer draws no
// captions: top-level windows are frameless).
int edgeOf(const WindowObject& window) {
    // These are the pixels paintFrame draws inward from the outer edge: WS_BORDER plus
    // WS_EX_CLIENTEDGE gives 1 + 2 = 3.
    int edge = 0;
    if (window.style & WS_BORDER) edge += 1;
    if (window.exStyle & WS_EX_CLIENTEDGE) edge += 2;
    if (window.exStyle & WS_EX_STATICEDGE) edge += 1;
    return edge;
}

// The standard scroll bars' rectangles in window coordinates.
QRect verticalBar(const WindowObject& window) {
    // The bar sits just right of the client area and is as tall as it, so it relies on clientArea
    // already being shrunk by WM_NCCALCSIZE; the empty rectangle without the style is drawn
    // nowhere and hit by no point.
    if (!(window.style & WS_VSCROLL)) return {};
    const QRect client = window.clientArea();
    return QRect(client.right() + 1, client.top(), GetSystemMetrics(SM_CXVSCROLL), client.height());
}

QRect horizontalBar(const WindowObject& window) {
    if (!(window.style & WS_HSCROLL)) return {};
    const QRect client = window.clientArea();
    return QRect(client.left(), client.bottom() + 1, client.width(), GetSystemMetrics(SM_CYHSCROLL));
}

RECT toRECT(const QRect& r) {
    // QRect's right() is x + width - 1, so the exclusive RECT edges are built from width and
    // height.
    return RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

void drawScrollBar(CDC& dc, const QRect& track, const SCROLLINFO& info, bool vertical) {
    if (track.isEmpty()) return;
    const RECT whole = toRECT(track);
    dc.FillSolidRect(&whole, GetSysColor(COLOR_SCROLLBAR));
    // Worked example: nMin 0, nMax 99, nPage 10 on a 200-pixel track gives range 100, thumb 10 *
    // 200 / 100 = 20 (kept between 8 pixels and the whole track), travel 90, and at nPos 45 an
    // offset of 45 * 180 / 90 = 90; 64-bit arithmetic keeps the products of large ranges from
    // overflowing.
    const int64_t range = int64_t{info.nMax} - info.nMin + 1;
    const int length = vertical ? track.height() : track.width();
    if (range <= 0 || length <= 0) return;
    const int64_t page = std::max<int64_t>(info.nPage, 1);
    const int thumb = static_cast<int>(std::clamp<int64_t>(page * length / range, 8, length));
    // At least 1, so a page that covers the whole range does not divide by zero.
    const int64_t travel = std::max<int64_t>(range - page, 1);
    const int offset = static_cast<int>((int64_t{info.nPos} - info.nMin) * (length - thumb) / travel);
    QRect box = vertical ? QRect(track.x(), track.y() + offset, track.width(), thumb)
                         : QRect(track.x() + offset, track.y(), thumb, track.height());
    const RECT r = toRECT(box);
    dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    dc.Draw3dRect(&r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DDKSHADOW));
}

void paintFrame(WindowObject& window) {
    CDC dc;
    dc.Attach(GetWindowDC(window.handle));
    // Without a window DC nothing is drawn.
    if (!dc.m_hDC) return;
    CRect r(0, 0, window.width(), window.height());
    if (window.style & WS_BORDER) {
        dc.Draw3dRect(&r, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
        r.DeflateRect(1, 1);
    }
    if (window.exStyle & WS_EX_CLIENTEDGE) {
        dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        r.DeflateRect(1, 1);
        dc.Draw3dRect(&r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
        r.DeflateRect(1, 1);
    }
    if (window.exStyle & WS_EX_STATICEDGE)
        dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    drawScrollBar(dc, verticalBar(window), window.scroll[SB_VERT], true);
    drawScrollBar(dc, horizontalBar(window), window.scroll[SB_HORZ], false);
    const QRect v = verticalBar(window), h = horizontalBar(window);
    // With both bars, the square where they meet belongs to neither, so it is filled separately.
    if (!v.isEmpty() && !h.isEmpty()) {
        const RECT corner{v.x(), h.y(), v.x() + v.width(), h.y() + h.height()};
        dc.FillSolidRect(&corner, GetSysColor(COLOR_BTNFACE));
    }
    releaseWindowDC(window.handle, dc.Detach());
}

LRESULT hitTest(const WindowObject& window, LPARAM lParam) {
    // The window's top-left in screen coordinates is the client origin minus the client area's
    // offset; the screen point in lParam is then made relative to it.
    const QPoint origin = clientOrigin(window) - QPoint(window.client.left, window.client.top);
    const QPoint at = QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) - origin;
    // A window shape excludes points before any other test; after it, the client area is tested
    // first, then the bars, and anything else inside the window counts as border.
    if (window.shape && !window.shape->contains(at)) return HTNOWHERE;
    if (window.clientArea().contains(at)) return HTCLIENT;
    if (verticalBar(window).contains(at)) return HTVSCROLL;
    if (horizontalBar(window).contains(at)) return HTHSCROLL;
    return QRect(0, 0, window.width(), window.height()).contains(at) ? HTBORDER : HTNOWHERE;
}

LRESULT copyText(const WindowObject& window, WPARAM count, LPARAM buffer) {
    auto* out = reinterpret_cast<char16_t*>(buffer);
    if (!out || count == 0) return 0;
    // count includes the terminator: with count 5 and the text "hello world", 4 characters and a
    // null are written and 4 is returned; a null buffer or zero count writes nothing.
    const size_t n = std::min<size_t>(count - 1, static_cast<size_t>(window.text.GetLength()));
    std::copy_n(window.text.GetString(), n, out);
    out[n] = u'\0';
    return static_cast<LRESULT>(n);
}

LRESULT controlColor(UINT message, WPARAM wParam) {
    const HDC dc = reinterpret_cast<HDC>(wParam);
    // Edit and list box fields get the window colour, every other control the button face; the
    // text is always the window-text colour, and the returned brush is the one the caller fills
    // with.
    const bool field = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    const int background = field ? COLOR_WINDOW : COLOR_BTNFACE;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(background));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
}

}  // namespace

// The kind's own procedure runs first and, when it returns a value, that value is the result; only
// when it returns none does the shared switch below handle the message.
LRESULT defaultProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::optional<LRESULT> handled;
    if (window.windowClass.kind == WindowKind::Button) handled = buttonProc(window, message, wParam, lParam);
    if (window.windowClass.kind == WindowKind::Static) handled = staticProc(window, message);
    if (window.windowClass.kind == WindowKind::ListView) handled = listViewProc(window, message, wParam, lParam);
    if (window.windowClass.kind == WindowKind::Header) handled = headerProc(window, message, wParam, lParam);
    if (window.windowClass.kind == WindowKind::TreeView) handled = treeViewProc(window, message, wParam, lParam);
    if (window.windowClass.kind == WindowKind::ListBox) handled = listBoxProc(window, message, wParam, lParam);
    if (window.windowClass.kind == WindowKind::ComboBox) handled = comboBoxProc(window, message, wParam, lParam);
    if (window.windowClass.kind == WindowKind::Edit) handled = editProc(window, message, wParam, lParam);
    if (window.windowClass.kind == WindowKind::HtmlView) handled = htmlViewProc(window, message, wParam, lParam);
    if (window.windowClass.kind == WindowKind::MonthCal) handled = monthCalProc(window, message, wParam, lParam);
    if (handled) return *handled;
    switch (message) {
        case WM_NCCREATE:
            // Creation goes ahead.
            return TRUE;
        // The activation goes ahead.
        case WM_NCACTIVATE:
            return TRUE;
        case WM_NCCALCSIZE: {
            // rgrc[0] comes in as the window rectangle and leaves as the client rectangle: a
            // 100-pixel-wide window with a 3-pixel edge gets a client from 3 to 97, then loses the
            // bar's width on the right; the max calls keep a tiny window's client empty rather
            // than inverted.
            RECT& r = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
            const int edge = edgeOf(window);
            r = RECT{r.left + edge, r.top + edge, std::max(r.left + edge, r.right - edge),
                     std::max(r.top + edge, r.bottom - edge)};
            if (window.style & WS_VSCROLL) r.right = std::max(r.left, r.right - GetSystemMetrics(SM_CXVSCROLL));
            if (window.style & WS_HSCROLL) r.bottom = std::max(r.top, r.bottom - GetSystemMetrics(SM_CYHSCROLL));
            return 0;
        }
        case WM_NCHITTEST:
            return hitTest(window, lParam);
        case WM_NCPAINT:
            paintFrame(window);
            return 0;
        case WM_ERASEBKGND: {
            // Without a class background brush nothing is erased and 0 reports that.
            if (!window.windowClass.background) return 0;
            const HDC dc = reinterpret_cast<HDC>(wParam);
            RECT box;
            // Only the clip box, the area being repainted, is filled.
            if (GetClipBox(dc, &box) == ERROR) return 0;
            fillSolidRect(dc, box, *window.windowClass.background);
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // The BeginPaint/EndPaint pair validates the update region, so a window that draws
            // nothing is not asked to paint again.
            BeginPaint(window.handle, &paint);
            EndPaint(window.handle, &paint);
            return 0;
        }
        case WM_SETTEXT:
            // A null lParam clears the text.
            window.text = CString(lParam ? reinterpret_cast<const char16_t*>(lParam) : u"");
            // Controls show their text: a new one is drawn.
            if (window.windowClass.kind == WindowKind::Button || window.windowClass.kind == WindowKind::Static) {
                InvalidateRect(window.handle, nullptr, TRUE);
            }
            return TRUE;
        case WM_GETTEXT:
            return copyText(window, wParam, lParam);
        case WM_GETTEXTLENGTH:
            return window.text.GetLength();
        case WM_SETFONT:
            window.font = reinterpret_cast<HFONT>(wParam);
            // A nonzero low word of lParam asks for a redraw with the new font.
            if (LOWORD(static_cast<uintptr_t>(lParam))) InvalidateRect(window.handle, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(window.font);
        case WM_SETICON: {
            // Any wParam other than ICON_BIG selects the small icon; the icon it held before is
            // returned.
            HICON& slot = wParam == ICON_BIG ? window.bigIcon : window.smallIcon;
            const HICON before = slot;
            slot = reinterpret_cast<HICON>(lParam);
            return reinterpret_cast<LRESULT>(before);
        }
        case WM_GETICON:
            return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? window.bigIcon : window.smallIcon);
        case WM_CLOSE:
            DestroyWindow(window.handle);
            return 0;
        case WM_QUERYENDSESSION:
            // Nothing holds the session back.
            return TRUE;
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            const QRect client = window.clientArea();
            // A child reports its client's top-left in its parent's coordinates (window position
            // plus client offset), a top-level window in screen coordinates; each coordinate is
            // cut to 16 bits to fit the lParam.
            if (!(pos->flags & SWP_NOCLIENTMOVE)) {
                const QPoint at = window.isChild() ? QPoint(window.rect.left, window.rect.top) + client.topLeft()
                                                   : clientOrigin(window);
                dispatch(window, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(at.x()), static_cast<WORD>(at.y())));
            }
            if (!(pos->flags & SWP_NOCLIENTSIZE)) {
                // WM_SIZE carries the client size, and SIZE_MINIMIZED while the window is iconic.
                dispatch(window, WM_SIZE, window.iconic ? SIZE_MINIMIZED : SIZE_RESTORED,
                         MAKELPARAM(static_cast<WORD>(client.width()), static_cast<WORD>(client.height())));
            }
            return 0;
        }
        case WM_NCLBUTTONDOWN:
            // Dragging by the caption moves the window, by the bottom edge
            // sizes it: the window manager does it where there is one, the
            // layer otherwise.
            if (wParam == static_cast<WPARAM>(HTCAPTION) && !window.isChild() && window.widget) {
                QWindow* native = window.widget->windowHandle();
                if (!native || !startSystemMove(*native)) {
                    startManualMove(window, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
                }
            }
            if (wParam == static_cast<WPARAM>(HTBOTTOM) && !window.isChild() && window.widget) {
                QWindow* native = window.widget->windowHandle();
                if (!native || !native->startSystemResize(Qt::BottomEdge)) {
                    startManualBottomSizing(window, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
                }
            }
            return 0;
        case WM_SETCURSOR:
            // The parent may choose the cursor for its children.
            if (window.isChild() && SendMessageW(window.parent, message, wParam, lParam)) return TRUE;
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
            return FALSE;
        case WM_MOUSEWHEEL:
            // The wheel passes up the parent chain until some window handles it; a top-level
            // window returns 0.
            if (window.isChild()) return SendMessageW(window.parent, message, wParam, lParam);
            return 0;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return controlColor(message, wParam);
        default:
            // Any other message is ignored with 0.
            return 0;
    }
}

}  // namespace platform::gui
