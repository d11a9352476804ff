// Edits: text, characters and keys, focus notifications and colours.
#include <algorithm>
#include <climits>

#include "ControlKinds.h"
#include "Controls.h"
#include "EditControl.h"
#include "platform_gui/gdi/DeviceContext.h"

namespace platform::gui {
namespace {

LRESULT copyText(const QString& text, WPARAM count, LPARAM buffer) {
    auto* out = reinterpret_cast<char16_t*>(buffer);
    if (!out || count == 0) return 0;
    const auto n = std::min<qsizetype>(static_cast<qsizetype>(std::min<WPARAM>(count - 1, INT_MAX)), text.size());
    std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), n, out);
    out[n] = u'\0';
    return static_cast<LRESULT>(n);
}

// EM_SETSEL: the caret goes to the end given; -1 as the end means the end
// of the text, -1 as the start removes the selection.
void select(QLineEdit& field, int start, int end) {
    const int length = static_cast<int>(field.text().size());
    if (start == -1) {
        field.deselect();
        return;
    }
    if (end < 0) end = length;
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    field.setSelection(start, end - start);
}

void paint(EditControl& edit, WPARAM wParam) {
    if (const auto given = reinterpret_cast<HDC>(wParam)) {
        edit.paint(given);
        return;
    }
    PAINTSTRUCT ps;
    if (!BeginPaint(edit.window.handle, &ps)) return;
    edit.paint(ps.hdc);
    EndPaint(edit.window.handle, &ps);
}

}  // namespace

std::optional<LRESULT> editProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam) {
    EditControl* edit = editOf(window);
    if (!edit || !edit->field) return std::nullopt;
    if (const auto taken = comboEditProc(window, message, wParam)) return taken;
    EditField& field = *edit->field;
    switch (message) {
        case WM_PAINT:
            paint(*edit, wParam);
            return 0;
        case WM_ERASEBKGND:
            // The paint fills the whole field with the parent's brush.
            return 1;
        case WM_SETTEXT:
            field.setText(lParam ? QString::fromUtf16(reinterpret_cast<const char16_t*>(lParam)) : QString());
            // The caret at the start, as a new text has it in Windows: a text
            // longer than the field shows its beginning, not a scrolled end.
            field.setCursorPosition(0);
            return TRUE;
        case WM_GETTEXT:
            return copyText(field.text(), wParam, lParam);
        case WM_GETTEXTLENGTH:
            return field.text().size();
        case WM_SETFONT:
            window.font = reinterpret_cast<HFONT>(wParam);
            edit->applyFont();
            if (LOWORD(static_cast<uintptr_t>(lParam))) InvalidateRect(window.handle, nullptr, TRUE);
            return 0;
        case WM_CHAR:
            edit->type(static_cast<char16_t>(wParam));
            return 0;
        case WM_KEYDOWN:
            field.navigate(static_cast<UINT>(wParam));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (GetFocus() != window.handle) SetFocus(window.handle);
            if (!edit->field || window.destroying) return 0;
            [[fallthrough]];
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            field.mouse(message, wParam, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            return 0;
        case WM_SETFOCUS:
            edit->notify(EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            edit->notify(EN_KILLFOCUS);
            return 0;
        case WM_ENABLE:
            InvalidateRect(window.handle, nullptr, TRUE);
            return 0;
        case WM_STYLECHANGED:
            if (wParam == static_cast<WPARAM>(GWL_STYLE)) {
                edit->applyStyle();
                InvalidateRect(window.handle, nullptr, TRUE);
            }
            return 0;
        case EM_SETSEL:
            select(field, static_cast<int>(static_cast<intptr_t>(wParam)), static_cast<int>(lParam));
            return 0;
        case EM_LIMITTEXT: {
            const WPARAM limit = wParam ? std::min<WPARAM>(wParam, INT_MAX) : 0x7FFFFFFE;
            // The text and the caret stay as they are, as in Windows.
            const int caret = field.cursorPosition();
            field.setMaxLength(static_cast<int>(limit));
            field.setCursorPosition(caret);
            return 0;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace platform::gui
