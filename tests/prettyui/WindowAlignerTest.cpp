// Rows and columns of child windows laid out and aligned in a rectangle of
// their parent.
#include "prettyui/WindowAligner.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using PrettyUI::Helpers::CWindowAligner;

// A bordered popup away from the screen's corner, so that client, window and
// screen coordinates all differ, with children of the given sizes at (3, 4).
class Row {
public:
    // Children start at (3, 4). Any axis that Align leaves alone keeps those coordinates. Ids
    // count up from 1.
    explicit Row(const std::vector<SIZE>& sizes) {
        parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_BORDER, CRect(100, 50, 600, 450), nullptr, 0);
        UINT id = 1;
        for (const SIZE& s : sizes) {
            auto child = std::make_unique<CWnd>();
            child->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(3, 4, 3 + s.cx, 4 + s.cy), &parent, id++);
            children.push_back(std::move(child));
        }
    }
    // The aligner receives the children in creation order; this is the order in which Align lays
    // them out.
    CWindowAligner aligner(int margin, int spacing) {
        CWindowAligner result(&parent, margin, spacing);
        for (const auto& child : children) result.m_windows.push_back(child.get());
        return result;
    }
    // Each child's rectangle in the parent's client coordinates.
    std::vector<CRect> places() const {
        std::vector<CRect> result;
        for (const auto& child : children) {
            CRect r;
            child->GetWindowRect(&r);
            // The window rectangle is converted from screen to the parent's client coordinates.
            // The border makes these differ from window coordinates.
            parent.ScreenToClient(&r);
            result.push_back(r);
        }
        return result;
    }

    CWnd parent;
    // Declared after parent and therefore destroyed first, so each child is gone before its
    // parent.
    std::vector<std::unique_ptr<CWnd>> children;
};

std::vector<CPoint> topLefts(const std::vector<CRect>& places) {
    std::vector<CPoint> result;
    for (const CRect& r : places) result.push_back(r.TopLeft());
    return result;
}

TEST(WindowAligner, AlignPlacesAlongAndAcross) {
    struct Case {
        const char* name;
        std::vector<SIZE> sizes;
        int margin, spacing;
        CRect rect;
        // The low byte picks how the windows run along the main axis. The second byte picks how
        // each window is aligned across it, so 0x605 is 0x600 with mode 5.
        UINT flags;
        std::vector<CPoint> expected;
    };
    // Mode 1 runs from rect.left + margin: 25, then 25 + 50 + 10 = 85. Mode 2 runs leftward from
    // 300 - 5: 245, 175, 95. Mode 3 runs down from 35, then 35 + 20 + 10 = 65. Mode 4 runs up from
    // 200 - 5 - 20 = 175. Mode 5 centres the whole run: 40 + 20 + 60 = 120 inside 10..310 starts
    // at 10 + 90 = 100. Mode 6 does the same downward, giving 30. Mode 9 starts at x = 0 but still
    // keeps the spacing.
    const Case cases[] = {
        {"1 from the left", {{50, 10}, {60, 10}}, 5, 10, {20, 30, 300, 200}, 1, {{25, 4}, {85, 4}}},
        {"2 from the right", {{50, 10}, {60, 10}, {70, 10}}, 5, 10, {0, 0, 300, 100}, 2,
         {{245, 4}, {175, 4}, {95, 4}}},
        {"3 from the top", {{10, 20}, {10, 30}}, 5, 10, {20, 30, 300, 200}, 3, {{3, 35}, {3, 65}}},
        {"4 from the bottom", {{10, 20}, {10, 30}}, 5, 10, {0, 0, 300, 200}, 4, {{3, 175}, {3, 135}}},
        {"5 centred across", {{100, 10}}, 5, 10, {0, 0, 300, 100}, 5, {{100, 4}}},
        {"5 centres the whole row", {{40, 10}, {60, 10}}, 0, 20, {10, 0, 310, 100}, 5, {{100, 4}, {160, 4}}},
        {"6 centred down", {{10, 20}, {10, 30}}, 5, 10, {0, 10, 300, 110}, 6, {{3, 30}, {3, 60}}},
        {"another mode starts at x = 0", {{50, 10}, {60, 10}}, 5, 10, {20, 30, 300, 200}, 9, {{0, 4}, {60, 4}}},
        {"0 leaves the main axis", {{50, 10}}, 5, 10, {20, 30, 300, 200}, 0, {{3, 4}}},
        {"0x100 left edges", {{50, 10}}, 5, 10, {20, 30, 300, 200}, 0x100, {{20, 4}}},
        {"0x200 right edges", {{50, 10}}, 5, 10, {20, 30, 300, 200}, 0x200, {{250, 4}}},
        {"0x300 top edges", {{50, 10}}, 5, 10, {20, 30, 300, 200}, 0x300, {{3, 30}}},
        {"0x400 bottom edges", {{50, 10}}, 5, 10, {20, 30, 300, 200}, 0x400, {{3, 190}}},
        {"0x500 centred horizontally", {{51, 10}}, 5, 10, {20, 30, 301, 200}, 0x500, {{135, 4}}},
        {"0x600 centred vertically", {{10, 20}, {10, 31}}, 5, 10, {0, 10, 300, 110}, 0x600, {{3, 50}, {3, 45}}},
        {"0x700 leaves the position", {{10, 20}}, 5, 10, {0, 10, 300, 110}, 0x700, {{3, 4}}},
        {"0x605: three buttons in a band", {{80, 24}, {80, 24}, {80, 24}}, 0, 20, {0, 200, 400, 250}, 0x605,
         {{60, 213}, {160, 213}, {260, 213}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Row row(c.sizes);
        // Cross flags use edges without the margin: left 20, right 300 - 50 = 250, top 30, bottom
        // 200 - 10 = 190. Centring takes the midpoint minus half the size, each with integer
        // division. For a 31-high child in 10..110 that is 60 - 15 = 45, not 10 + 69 / 2 = 44. In
        // 0x605, 80 + 20 + 80 + 20 + 80 = 280 starts at 60 across 400, and 225 - 12 = 213 down.
        row.aligner(c.margin, c.spacing).Align(c.rect, c.flags);
        const std::vector<CRect> places = row.places();
        EXPECT_EQ(topLefts(places), c.expected);
        for (size_t i = 0; i < places.size(); ++i) {
            // Align only moves windows; each keeps its own width and height.
            EXPECT_EQ(places[i].Width(), c.sizes[i].cx) << "sizes are kept";
            EXPECT_EQ(places[i].Height(), c.sizes[i].cy);
        }
    }
}

TEST(WindowAligner, AnEmptyListMovesNothing) {
    Row row({{50, 10}});
    CWindowAligner empty(&row.parent, 5, 10);
    empty.Align(CRect(0, 0, 300, 100), 0x605);
    CWnd noWindow;
    CWindowAligner onlyInvalid(&row.parent, 5, 10);
    // Both a null entry and a never-created window are passed over by Align and Offset alike.
    onlyInvalid.m_windows = {nullptr, &noWindow};
    onlyInvalid.Align(CRect(0, 0, 300, 100), 0x605);
    onlyInvalid.Offset(5, 5);
    // The single real child, never given to either aligner, stays at (3, 4).
    EXPECT_EQ(topLefts(row.places()), (std::vector<CPoint>{{3, 4}}));
}

TEST(WindowAligner, SetAlignmentChangesMarginAndSpacing) {
    Row row({{50, 10}, {60, 10}});
    CWindowAligner aligner = row.aligner(0, 0);
    aligner.SetAlignment(7, 3);
    // SetAlignment(7, 3) replaces the margin and spacing of (0, 0): x = 7, then 7 + 50 + 3 = 60.
    aligner.Align(CRect(0, 0, 300, 100), 1);
    EXPECT_EQ(topLefts(row.places()), (std::vector<CPoint>{{7, 4}, {60, 4}}));
}

TEST(WindowAligner, OffsetMovesEveryWindowKeepingSizeAndOrder) {
    Row row({{50, 10}, {60, 20}});
    // The second child is placed at (30, 40) so the two windows start at different offsets.
    row.children[1]->MoveWindow(30, 40, 60, 20);
    row.aligner(0, 0).Offset(-2, 7);
    const std::vector<CRect> places = row.places();
    // Offset(-2, 7) shifts each window by the same amount: (3, 4) becomes (1, 11) and (30, 40)
    // becomes (28, 47).
    EXPECT_EQ(places[0], CRect(1, 11, 51, 21));
    EXPECT_EQ(places[1], CRect(28, 47, 88, 67));
    // The first child is still first among the parent's children and the second follows it, so the
    // z-order is kept.
    EXPECT_EQ(row.parent.GetWindow(GW_CHILD)->m_hWnd, row.children[0]->m_hWnd);
    EXPECT_EQ(row.children[0]->GetWindow(GW_HWNDNEXT)->m_hWnd, row.children[1]->m_hWnd);
}

}  // namespace
