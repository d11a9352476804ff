// Scroll information of the standard scroll bars, kept for every window.
#include <algorithm>

#include "HostWidget.h"
#include "WindowObject.h"
#include "platform/errors/LastError.h"

namespace platform::gui {
namespace {

// Bars are indexed by their value (SB_HORZ 0, SB_VERT 1). SB_CTL and SB_BOTH fail with
// ERROR_INVALID_PARAMETER.
SCROLLINFO* barOf(WindowObject& window, int bar) {
    if (bar != SB_HORZ && bar != SB_VERT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return &window.scroll[bar];
}

// The page fits in the range and the position lies in [min, max - page + 1]
// (in [min, max] for a page of 0).
void normalise(SCROLLINFO& info) {
    // Done in 64 bits so nMax - nMin + 1 cannot overflow, for example nMin INT_MIN and nMax
    // INT_MAX give 2^32. A reversed range gives 0.
    const int64_t range = std::max<int64_t>(0, int64_t{info.nMax} - info.nMin + 1);
    info.nPage = static_cast<UINT>(std::min<int64_t>(info.nPage, range));
    const int64_t last =
        std::max<int64_t>(info.nMin, int64_t{info.nMax} - std::max<int64_t>(int64_t{info.nPage} - 1, 0));
    info.nPos = static_cast<int>(std::clamp<int64_t>(info.nPos, info.nMin, last));
    info.nTrackPos = info.nPos;
}

void redrawBar(WindowObject& window, int bar) {
    const DWORD style = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    // A hidden bar or window has nothing to redraw. framePending marks the frame for repainting
    // with the widget's next update.
    if (!(window.style & style) || !isVisible(window)) return;
    window.framePending = true;
    if (window.widget) window.widget->update();
}

}  // namespace
}  // namespace platform::gui

using namespace platform::gui;

// Fields not in fMask keep their stored values. Normalising applies to the combination, and the
// result is the position after clamping.
int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw) {
    const auto object = windowObject(window);
    SCROLLINFO* target = object ? barOf(*object, bar) : nullptr;
    if (!target || !info) return 0;
    if (info->fMask & SIF_RANGE) {
        target->nMin = info->nMin;
        target->nMax = info->nMax;
    }
    if (info->fMask & SIF_PAGE) target->nPage = info->nPage;
    if (info->fMask & SIF_POS) target->nPos = info->nPos;
    normalise(*target);
    // The program's own bitmap bars stand in for the system's while the thumb
    // is dragged: they leave the full track position here, beyond the 16
    // bits a scroll message carries. Any other change ends the tracking.
    if (info->fMask & SIF_TRACKPOS)
        target->nTrackPos = std::clamp(info->nTrackPos, target->nMin, std::max(target->nMin, target->nMax));
    if (redraw) redrawBar(*object, bar);
    return target->nPos;
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) {
    const auto object = windowObject(window);
    SCROLLINFO* source = object ? barOf(*object, bar) : nullptr;
    if (!source || !info) return FALSE;
    std::optional<SCROLLINFO> widgetInfo;
    // A native control that reports its own scroll state overrides the stored one for reading.
    if (object->native && (widgetInfo = object->native->scrollInfo(bar))) source = &*widgetInfo;
    if (info->fMask & SIF_RANGE) {
        info->nMin = source->nMin;
        info->nMax = source->nMax;
    }
    if (info->fMask & SIF_PAGE) info->nPage = source->nPage;
    if (info->fMask & SIF_POS) info->nPos = source->nPos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = source->nTrackPos;
    // A mask with no known flag returns FALSE even for a valid window and bar.
    return (info->fMask & SIF_ALL) ? TRUE : FALSE;
}

int SetScrollPos(HWND window, int bar, int position, BOOL redraw) {
    SCROLLINFO info;
    info.fMask = SIF_POS;
    if (!GetScrollInfo(window, bar, &info)) return 0;
    const int previous = info.nPos;
    info.nPos = position;
    // The previous position is returned. The new one may have been clamped by normalising.
    SetScrollInfo(window, bar, &info, redraw);
    return previous;
}

int GetScrollPos(HWND window, int bar) {
    SCROLLINFO info;
    info.fMask = SIF_POS;
    return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    info.nMin = minimum;
    info.nMax = maximum;
    const auto object = windowObject(window);
    // The bar is checked here because SetScrollInfo's result is a position, where 0 cannot signal
    // failure.
    if (!object || !barOf(*object, bar)) return FALSE;
    SetScrollInfo(window, bar, &info, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, int* minimum, int* maximum) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE;
    if (!GetScrollInfo(window, bar, &info)) return FALSE;
    if (minimum) *minimum = info.nMin;
    if (maximum) *maximum = info.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
    const auto object = windowObject(window);
    if (!object) return FALSE;
    DWORD bits = 0;
    if (bar == SB_HORZ || bar == SB_BOTH) bits |= WS_HSCROLL;
    if (bar == SB_VERT || bar == SB_BOTH) bits |= WS_VSCROLL;
    // Any other bar value, such as SB_CTL, sets no bits.
    if (!bits) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD style = show ? (object->style | bits) : (object->style & ~bits);
    // An unchanged style returns TRUE without recalculating the frame.
    if (style == object->style) return TRUE;
    object->style = style;
    // SWP_FRAMECHANGED makes the frame be laid out again, so the bar's space is added or removed.
    return SetWindowPos(window, nullptr, 0, 0, 0, 0,
                        SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
