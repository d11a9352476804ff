#include "prettyui/DisabledLook.h"

namespace PrettyUI {

void MatchLabel(CWnd& label, const CWnd& control) {
    label.EnableWindow(control.IsWindowEnabled());
}

void GreyOut(CDC& dc, const CRect& area) {
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const COLORREF pixel = dc.GetPixel(x, y);
            const int brightness = (GetRValue(pixel) * 30 + GetGValue(pixel) * 59 + GetBValue(pixel) * 11) / 100;
            // Half way to white: dark pixels stay visible, none stays dark.
            const int grey = (brightness + 255) / 2;
            dc.SetPixelV(x, y, RGB(grey, grey, grey));
        }
    }
}

}  // namespace PrettyUI
