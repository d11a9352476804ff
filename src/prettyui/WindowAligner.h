#pragma once
// Lays child windows out in a row or a column inside a rectangle of their
// parent's client area, then aligns each across. The low byte of the flags
// places along the main axis: 1 from the left, 2 from the right, 3 from the
// top, 4 from the bottom, 5 centred horizontally, 6 centred vertically, any
// other non-zero value from x = 0 rightwards, 0 not at all. The second byte
// aligns across: 0x100 left, 0x200 right, 0x300 top, 0x400 bottom edges to
// the rectangle's, 0x500 centred horizontally, 0x600 vertically, any other
// value leaves the position. Windows keep their sizes.
#include <vector>

#include "platform_gui/ui/CWnd.h"

namespace PrettyUI::Helpers {

class CWindowAligner {
public:
    CWindowAligner(CWnd* parent, int margin, int spacing)
        : m_pParent(parent), m_nMargin(margin), m_nSpacing(spacing) {}

    void SetAlignment(int margin, int spacing) {
        m_nMargin = margin;
        m_nSpacing = spacing;
    }
    // `rect` is in the parent's client coordinates; the margin keeps the
    // edge placements off the rectangle's edges, the spacing apart.
    void Align(const CRect& rect, UINT flags);
    // Keeps sizes and z-order.
    void Offset(int dx, int dy);

    // Not owned; owners append to it directly.
    std::vector<CWnd*> m_windows;

private:
    // The windows that exist, with their rectangles in the parent's client
    // coordinates.
    std::vector<std::pair<CWnd*, CRect>> measure() const;
    void placeAlongMainAxis(std::vector<std::pair<CWnd*, CRect>>& windows, const CRect& rect, UINT mode) const;
    static void alignAcross(CRect& place, const CRect& rect, UINT mode);

    CWnd* m_pParent;
    int m_nMargin;
    int m_nSpacing;
};

}  // namespace PrettyUI::Helpers
