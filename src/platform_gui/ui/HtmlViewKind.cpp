// HTML views: painting the document, the completion, keys, wheel and focus.
#include "CHtmlView.h"
#include "ControlKinds.h"
#include "HtmlViewControl.h"
#include "platform_gui/gdi/DeviceContext.h"
#include "platform_gui/gdi/Fonts.h"

namespace platform::gui {
namespace {

// A WM_PAINT whose wParam carries a device context is drawn straight into that context and leaves
// the update region alone; otherwise BeginPaint and EndPaint bracket the paint so the region is
// validated, and nothing is drawn when BeginPaint fails.
void paint(HtmlViewControl& view, WPARAM wParam) {
    if (const auto given = reinterpret_cast<HDC>(wParam)) {
        view.paint(given);
        return;
    }
    PAINTSTRUCT ps;
    if (!BeginPaint(view.window.handle, &ps)) return;
    view.paint(ps.hdc);
    EndPaint(view.window.handle, &ps);
}

// A child view reports to its parent and any other view to its owner. The header lives on the
// stack, which holds because SendMessageW returns only after the receiver has handled WM_NOTIFY.
void complete(WindowObject& window) {
    const HWND parent = window.isChild() ? window.parent : window.owner;
    if (!parent) return;
    NMHDR header;
    header.hwndFrom = window.handle;
    header.idFrom = window.id;
    header.code = HVN_DOCUMENTCOMPLETE;
    SendMessageW(parent, WM_NOTIFY, window.id, reinterpret_cast<LPARAM>(&header));
}

}  // namespace

// No answer hands the message on to further handling. Only HTML views whose browser still exists
// are served, since the QPointer empties once the browser is deleted.
std::optional<LRESULT> htmlViewProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM) {
    HtmlViewControl* view = htmlViewOf(window);
    if (!view || !view->browser) return std::nullopt;
    switch (message) {
        case WM_PAINT:
            paint(*view, wParam);
            return 0;
        case WM_ERASEBKGND:
            // The paint covers the whole client area.
            return 1;
        case kHtmlViewComplete:
            // Navigations that follow each other quickly post numbers 1 and 2, but navigation is
            // already 2 when the first message arrives, so only the second is reported.
            if (wParam == view->navigation) complete(window);
            return 0;
        case WM_KEYDOWN: {
            // The hook may end the view; it is kept alive while it runs.
            const std::function<bool(UINT)> hook = view->keyHook;
            if (hook && hook(static_cast<UINT>(wParam))) return 0;
            // The hook may have destroyed the window or deleted the browser, so both are checked
            // again before scrolling.
            if (!window.destroying && view->browser) view->scrollByKey(static_cast<UINT>(wParam));
            return 0;
        }
        case WM_MOUSEWHEEL:
            // A body that does not scroll leaves the wheel to the parent.
            if (!view->scrolls) return std::nullopt;
            view->scrollByWheel(GET_WHEEL_DELTA_WPARAM(wParam));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (GetFocus() != window.handle) SetFocus(window.handle);
            return 0;
        case WM_SETFONT: {
            LOGFONTW description;
            const auto font = reinterpret_cast<HFONT>(wParam);
            if (font && GetObjectW(font, sizeof description, &description) == sizeof description) {
                view->browser->document()->setDefaultFont(qtFont(description));
            }
            // No answer is returned, so the font also goes on to the rest of the handling.
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace platform::gui
