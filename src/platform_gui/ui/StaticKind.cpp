// Statics: aligned text on the parent's brush, clicks for SS_NOTIFY.
#include "ControlKinds.h"
#include "Controls.h"
#include "platform_gui/gdi/CDC.h"

namespace platform::gui {
namespace {

// Reads only the SS_TYPEMASK field: SS_CENTER gives DT_CENTER, SS_RIGHT gives DT_RIGHT, and every
// other static type falls back to DT_LEFT.
UINT alignment(DWORD style) {
    switch (style & SS_TYPEMASK) {
        case SS_CENTER:
            return DT_CENTER;
        case SS_RIGHT:
            return DT_RIGHT;
        default:
            return DT_LEFT;
    }
}

void paint(WindowObject& window) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window.handle, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(window.handle, &client);
    // The parent chooses the colours (its default: the dialog face).
    const HWND colours = window.isChild() ? window.parent : window.handle;
    const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(colours, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                             reinterpret_cast<LPARAM>(window.handle)));
    // When the answer is a null brush, the background is not filled, but the text is still drawn
    // over whatever is there.
    if (brush) FillRect(dc, &client, brush);
    const HGDIOBJ font = window.font ? static_cast<HGDIOBJ>(window.font) : GetStockObject(DEFAULT_GUI_FONT);
    // The previous font is selected back before EndPaint, so the DC is returned as it came.
    const HGDIOBJ previous = SelectObject(dc, font);
    UINT format = alignment(window.style);
    if (window.style & SS_NOPREFIX) format |= DT_NOPREFIX;
    DrawTextW(dc, window.text.GetString(), window.text.GetLength(), &client, format);
    SelectObject(dc, previous);
    EndPaint(window.handle, &ps);
}

void notify(WindowObject& window, WORD code) {
    // Only child statics with SS_NOTIFY report clicks; MAKEWPARAM keeps only the low 16 bits of
    // the id.
    if (!(window.style & SS_NOTIFY) || !window.isChild()) return;
    SendMessageW(window.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(window.id), code),
                 reinterpret_cast<LPARAM>(window.handle));
}

}  // namespace

// Handles painting, clicks and enabling; std::nullopt hands every other message back to the
// caller's default handling.
std::optional<LRESULT> staticProc(WindowObject& window, UINT message) {
    switch (message) {
        case WM_PAINT:
            paint(window);
            return 0;
        case WM_LBUTTONDOWN:
            notify(window, STN_CLICKED);
            return 0;
        case WM_LBUTTONDBLCLK:
            notify(window, STN_DBLCLK);
            return 0;
        case WM_ENABLE:
            // Marks the whole client area, with erase, so the next WM_PAINT draws the control
            // afresh after it is enabled or disabled.
            InvalidateRect(window.handle, nullptr, TRUE);
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace platform::gui
