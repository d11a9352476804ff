#pragma once
// The grey gradients, frames and panels of the skin, for the dialogs, pages
// and lists that derive from this mixin. Colours are 0x00BBGGRR. A gradient
// keeps red, green and blue as floating values, adds (second - first) /
// steps per step and draws each channel rounded down.
#include "platform_gui/gdi/CDC.h"

namespace PrettyUI::Helpers {

class IGradientBackground {
public:
    // floor(from + (to - from) * position / range); `from` for a range of 0
    // or less, where there is nothing to spread over.
    static int Interpolate(int from, int to, int range, int position);

    // |y2 - y1| pixels of column x from row y1 downwards.
    static void DrawVerticalGradient(CDC* dc, int x, int y1, int y2, COLORREF first, COLORREF second);
    // Both end points included.
    static void DrawLine(CDC* dc, int x1, int y1, int x2, int y2, COLORREF colour);
    // Rows top to bottom - 1, each from left to right inclusive.
    static void DrawGradientRows(CDC* dc, int left, int top, int right, int bottom, COLORREF first,
                                 COLORREF second);

    static void DrawLeftFrameLine(CDC* dc, int left, int top, int right, int bottom);
    static void DrawFrameLine(CDC* dc, int left, int top, int right, int bottom);
    // 28 rows (the short ramp 8) from the top; the bottom is not used.
    static void DrawGreyRamp(CDC* dc, int left, int top, int right, int bottom);
    static void DrawShortGreyRamp(CDC* dc, int left, int top, int right, int bottom);

    static void DrawPanelFrame(CDC* dc, int left, int top, int right, int bottom, bool leftSideOnly);
    static void DrawPanelBody(CDC* dc, int left, int top, int right, int bottom);
    // The main window's panels, the settings pages and the backup items list.
    static void DrawPanel(CDC* dc, int left, int top, int right, int bottom);
    // The settings dialog's body.
    static void DrawDialogBackground(CDC* dc, int left, int top, int right, int bottom);
};

}  // namespace PrettyUI::Helpers
