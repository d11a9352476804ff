/*
 * Moves a set of child windows inside a rectangle of their parent's client area without changing
 * their sizes. Align first measures every existing window in the parent's client coordinates. If
 * the low byte of the flags is set, it lays them end to end along one axis in list order and moves
 * them. It then aligns each one across by the second byte and moves it again. Offset shifts each
 * measured window by a fixed amount, and all coordinates are worked out in 64 bits and then
 * wrapped back to 32.
 */
#include "prettyui/WindowAligner.h"

#include <cstdint>
#include <numeric>

namespace PrettyUI::Helpers {

namespace {

constexpr UINT kFromLeft = 1, kFromRight = 2, kFromTop = 3, kFromBottom = 4, kCentredAcross = 5, kCentredDown = 6;
constexpr UINT kLeftEdges = 0x100, kRightEdges = 0x200, kTopEdges = 0x300, kBottomEdges = 0x400,
               kCentredHorizontally = 0x500, kCentredVertically = 0x600;

// Positions are reckoned in 64 bits and wrap into the window layer's 32, as
// its rectangles do.
int wrap(int64_t value) {
    // For example, 2147483648 wraps to -2147483648.
    return static_cast<int>(static_cast<uint32_t>(value));
}

}  // namespace

std::vector<std::pair<CWnd*, CRect>> CWindowAligner::measure() const {
    std::vector<std::pair<CWnd*, CRect>> windows;
    for (CWnd* window : m_windows) {
        // Null entries and destroyed windows are skipped, so the later steps see only windows they
        // can move.
        if (!window || !::IsWindow(window->m_hWnd)) continue;
        CRect place;
        window->GetWindowRect(&place);
        ::MapWindowPoints(nullptr, m_pParent ? m_pParent->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(&place), 2);
        // Normalised so the Width and Height used below are not negative.
        place.NormalizeRect();
        windows.emplace_back(window, place);
    }
    return windows;
}

void CWindowAligner::Align(const CRect& rect, UINT flags) {
    std::vector<std::pair<CWnd*, CRect>> windows = measure();
    // Stops when no window exists; placeAlongMainAxis needs at least one, for windows.front() and
    // windows.size() - 1.
    if (windows.empty()) return;
    if (const UINT mode = flags & 0xFF) {
        placeAlongMainAxis(windows, rect, mode);
        // When both bytes are set, each window is moved here and again below, after aligning
        // across.
        for (auto& [window, place] : windows) window->MoveWindow(&place, TRUE);
    }
    for (auto& [window, place] : windows) {
        // A second byte of 0 or an unknown value leaves place unchanged, so the window is moved to
        // where it already is.
        alignAcross(place, rect, flags & 0xFF00);
        window->MoveWindow(&place, TRUE);
    }
}

void CWindowAligner::placeAlongMainAxis(std::vector<std::pair<CWnd*, CRect>>& windows, const CRect& rect,
                                        UINT mode) const {
    // Any non-zero mode other than 1 to 6 counts as horizontal and forwards, and starts from
    // position 0.
    const bool vertical = mode == kFromTop || mode == kFromBottom || mode == kCentredDown;
    const bool backwards = mode == kFromRight || mode == kFromBottom;
    const auto length = [vertical](const CRect& r) -> int64_t { return vertical ? r.Height() : r.Width(); };
    // Three windows 50, 60 and 70 wide, with spacing 10, give a total of 50 + 60 + 70 + 2 × 10 =
    // 200; only the centred modes use the total.
    const int64_t total =
        std::accumulate(windows.begin(), windows.end(), int64_t{0},
                        [&](int64_t sum, const auto& window) { return sum + length(window.second); }) +
        static_cast<int64_t>(windows.size() - 1) * m_nSpacing;
    const int64_t first = length(windows.front().second);
    int64_t position = 0;
    switch (mode) {
        case kFromLeft: position = int64_t{rect.left} + m_nMargin; break;
        // The backward modes start with the first window against the far edge; e.g. right 500,
        // margin 8 and a first width of 50 give 442.
        case kFromRight: position = int64_t{rect.right} - m_nMargin - first; break;
        case kFromTop: position = int64_t{rect.top} + m_nMargin; break;
        case kFromBottom: position = int64_t{rect.bottom} - m_nMargin - first; break;
        // Centred: left 0, right 400 and a total of 200 start the row at 100.
        case kCentredAcross: position = rect.left + (int64_t{rect.right} - rect.left - total) / 2; break;
        case kCentredDown: position = rect.top + (int64_t{rect.bottom} - rect.top - total) / 2; break;
        default: break;
    }
    for (size_t i = 0; i < windows.size(); ++i) {
        CRect& place = windows[i].second;
        if (vertical) {
            place.MoveToXY(place.left, wrap(position));
        } else {
            place.MoveToXY(wrap(position), place.top);
        }
        if (!backwards) {
            position += length(place) + m_nSpacing;
        } else if (i + 1 < windows.size()) {
            // Going backwards, each next window starts its own length plus the spacing before the
            // current start; e.g. from 442, a next window 60 wide with spacing 10 starts at 372.
            position -= length(windows[i + 1].second) + m_nSpacing;
        }
    }
}

void CWindowAligner::alignAcross(CRect& place, const CRect& rect, UINT mode) {
    switch (mode) {
        case kLeftEdges: place.MoveToXY(rect.left, place.top); break;
        case kRightEdges: place.MoveToXY(wrap(int64_t{rect.right} - place.Width()), place.top); break;
        case kTopEdges: place.MoveToXY(place.left, rect.top); break;
        case kBottomEdges: place.MoveToXY(place.left, wrap(int64_t{rect.bottom} - place.Height())); break;
        case kCentredHorizontally:
            place.MoveToXY(wrap(rect.left + (int64_t{rect.right} - rect.left) / 2 - place.Width() / 2), place.top);
            break;
        case kCentredVertically:
            place.MoveToXY(place.left, wrap(rect.top + (int64_t{rect.bottom} - rect.top) / 2 - place.Height() / 2));
            break;
        default: break;
    }
}

void CWindowAligner::Offset(int dx, int dy) {
    // Each measured window moves by dx and dy from its place in the parent's client coordinates,
    // wrapped to 32 bits, and is not activated.
    for (const auto& [window, place] : measure())
        window->SetWindowPos(nullptr, wrap(int64_t{place.left} + dx), wrap(int64_t{place.top} + dy), 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace PrettyUI::Helpers
