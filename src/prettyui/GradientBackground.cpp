/*
 * Draws the skin's grey backgrounds from three primitives: a one-pixel column gradient, a
 * one-colour line, and rows of lines whose colour steps downwards. Shade carries the running
 * colour and a per-step increment fixed from the step count. The frame, ramp and panel routines
 * combine the primitives at fixed offsets. DrawPanel frames only the left side, draws the 28-row
 * ramp beside it, then a gradient from row 28. DrawDialogBackground frames both sides and fills
 * between them with the 8-row ramp and a gradient below it.
 */
#include "prettyui/GradientBackground.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "prettyui/GdiObjectSelector.h"

namespace PrettyUI::Helpers {

namespace {

// One colour of a gradient of `steps` steps, moved on step by step.
class Shade {
public:
    // Callers return before building a Shade for 0 steps. Example: red 0 to 255 over 4 steps adds
    // 63.75 per step and draws 0, 63, 127, 191; the second colour itself is never drawn.
    Shade(COLORREF first, COLORREF second, int64_t steps)
        : m_red(GetRValue(first)),
          m_green(GetGValue(first)),
          m_blue(GetBValue(first)),
          m_redStep((GetRValue(second) - m_red) / static_cast<double>(steps)),
          m_greenStep((GetGValue(second) - m_green) / static_cast<double>(steps)),
          m_blueStep((GetBValue(second) - m_blue) / static_cast<double>(steps)) {}

    COLORREF colour() const {
        return RGB(static_cast<BYTE>(std::floor(m_red)), static_cast<BYTE>(std::floor(m_green)),
                   static_cast<BYTE>(std::floor(m_blue)));
    }
    void next() {
        m_red += m_redStep;
        m_green += m_greenStep;
        m_blue += m_blueStep;
    }

private:
    double m_red, m_green, m_blue;
    double m_redStep, m_greenStep, m_blueStep;
};

// Each entry is the grey level of one row, from the top.
constexpr BYTE kGreyRamp[] = {115, 129, 142, 153, 164, 173, 176, 180, 183, 187, 191, 195, 199, 203,
                              207, 211, 215, 219, 223, 226, 230, 233, 235, 225, 139, 162, 183, 199};
constexpr BYTE kShortGreyRamp[] = {115, 128, 143, 156, 169, 182, 188, 193};

void drawRamp(CDC* dc, int left, int top, int right, std::span<const BYTE> greys) {
    for (size_t row = 0; row < greys.size(); ++row) {
        const int y = top + static_cast<int>(row);
        IGradientBackground::DrawLine(dc, left, y, right, y, RGB(greys[row], greys[row], greys[row]));
    }
}

}  // namespace

int IGradientBackground::Interpolate(int from, int to, int range, int position) {
    if (range <= 0) return from;
    // Computed in double so that (to - from) * position cannot overflow int. floor rounds towards
    // minus infinity. Example: 10 to 20, range 4, position 1 gives 12; 0 to -10 gives -3.
    const double value = std::floor(from + (static_cast<double>(to) - from) * position / range);
    return static_cast<int>(std::clamp<double>(value, INT_MIN, INT_MAX));
}

void IGradientBackground::DrawVerticalGradient(CDC* dc, int x, int y1, int y2, COLORREF first, COLORREF second) {
    // Widened to 64 bits so that the difference of two ints cannot overflow.
    const int64_t steps = std::llabs(static_cast<int64_t>(y2) - y1);
    if (!dc || steps == 0) return;
    Shade shade(first, second, steps);
    for (int64_t i = 0; i < steps; ++i, shade.next()) dc->SetPixelV(x, static_cast<int>(y1 + i), shade.colour());
}

void IGradientBackground::DrawLine(CDC* dc, int x1, int y1, int x2, int y2, COLORREF colour) {
    if (!dc) return;
    CPen pen(PS_SOLID, 1, colour);
    // Declared after the pen, so it is destroyed first and selects the old pen back before the pen
    // is deleted.
    CGdiObjectSelector selector(dc);
    selector.SelectPen(&pen);
    dc->MoveTo(x1, y1);
    dc->LineTo(x2, y2);
    // LineTo leaves out its end point, so that pixel is set separately.
    dc->SetPixelV(x2, y2, colour);
}

void IGradientBackground::DrawGradientRows(CDC* dc, int left, int top, int right, int bottom, COLORREF first,
                                           COLORREF second) {
    // Nothing is drawn when bottom is not below top.
    const int64_t steps = static_cast<int64_t>(bottom) - top;
    if (!dc || steps <= 0) return;
    Shade shade(first, second, steps);
    for (int64_t i = 0; i < steps; ++i, shade.next()) {
        const int y = static_cast<int>(top + i);
        DrawLine(dc, left, y, right, y, shade.colour());
    }
}

void IGradientBackground::DrawLeftFrameLine(CDC* dc, int left, int top, int, int bottom) {
    // The right edge is unused; two columns are drawn at left and left + 1.
    DrawVerticalGradient(dc, left, top, bottom, 0x636363, 0x868686);
    DrawVerticalGradient(dc, left + 1, top, bottom, 0x848484, 0x8F8F8F);
}

void IGradientBackground::DrawFrameLine(CDC* dc, int, int top, int right, int bottom) {
    // Mirrors the left frame line at right - 1 and right.
    DrawVerticalGradient(dc, right - 1, top, bottom, 0x848484, 0x8F8F8F);
    DrawVerticalGradient(dc, right, top, bottom, 0x636363, 0x868686);
}

void IGradientBackground::DrawGreyRamp(CDC* dc, int left, int top, int right, int) {
    drawRamp(dc, left, top, right, kGreyRamp);
}

void IGradientBackground::DrawShortGreyRamp(CDC* dc, int left, int top, int right, int) {
    drawRamp(dc, left, top, right, kShortGreyRamp);
}

void IGradientBackground::DrawPanelFrame(CDC* dc, int left, int top, int right, int bottom, bool leftSideOnly) {
    DrawVerticalGradient(dc, left, top, bottom, 0x636363, 0xB3B3B3);
    DrawVerticalGradient(dc, left + 1, top, bottom, 0x7D7D7D, 0xDBDBDB);
    if (!leftSideOnly) {
        DrawVerticalGradient(dc, right - 1, top, bottom, 0x7D7D7D, 0xDBDBDB);
        DrawVerticalGradient(dc, right, top, bottom, 0x636363, 0xB3B3B3);
    }
    // The bottom line stops short of both frames, from left + 3 to right - 2.
    DrawLine(dc, left + 3, bottom, right - 2, bottom, 0xE3E3E3);
}

void IGradientBackground::DrawPanelBody(CDC* dc, int left, int top, int right, int bottom) {
    DrawShortGreyRamp(dc, left, top, right, bottom);
    // The gradient starts where the 8-row ramp ends.
    DrawGradientRows(dc, left, top + 8, right, bottom, 0xC7C7C7, 0xFFFFFF);
}

void IGradientBackground::DrawPanel(CDC* dc, int left, int top, int right, int bottom) {
    DrawPanelFrame(dc, left, top, right, bottom, true);
    DrawGreyRamp(dc, left + 2, top, right, bottom);
    // The gradient starts below the 28 ramp rows, and both start right of the two frame columns.
    DrawGradientRows(dc, left + 2, top + 28, right, bottom, 0xC7C7C7, 0xFFFFFF);
}

void IGradientBackground::DrawDialogBackground(CDC* dc, int left, int top, int right, int bottom) {
    DrawPanelFrame(dc, left, top, right, bottom, false);
    // The body runs from left + 2 to right - 2, between the frame columns at left, left + 1, right
    // - 1 and right.
    DrawPanelBody(dc, left + 2, top, right - 2, bottom);
}

}  // namespace PrettyUI::Helpers
