// The skinned header over a skinned list: columns that cannot be resized, the
// sort mark in the column the list's user data names, and the two styles with
// their fonts and heights.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SkinListWindows.h"
#include "platform_gui/gdi/ImageList.h"

namespace {

using prettytest::artworkImage;
using prettytest::Image;
using prettytest::windowImage;

// A COLORREF keeps red in its low byte, so this is pure red. The mark's 32-bit value 0x00FF0000 is
// the same red when stored in blue, green, red byte order.
constexpr COLORREF kRed = 0x0000FF;

class SkinHeaderCtrlTest : public prettytest::SkinListFixture {
protected:
    CRect columnRect(int column) {
        CRect rect;
        EXPECT_TRUE(list.m_Header.GetItemRect(column, &rect));
        return rect;
    }
    CString fontFace() {
        LOGFONTW font{};
        CFont* current = list.m_Header.GetFont();
        EXPECT_TRUE(current);
        if (current) current->GetLogFont(&font);
        return CString(font.lfFaceName);
    }
    int headerHeight() {
        CRect rect;
        list.m_Header.GetWindowRect(&rect);
        // A hidden header counts as height 0, whatever its window rectangle says.
        return list.m_Header.IsWindowVisible() ? rect.Height() : 0;
    }
    Image header() {
        list.m_Header.UpdateWindow();
        return windowImage(list.m_Header);
    }
};

TEST_F(SkinHeaderCtrlTest, DraggingADividerLeavesTheColumnWidths) {
    make();
    const CPoint divider(columnRect(0).right, 10);
    // Pressing on the right edge of column 0 and dragging 30 pixels right must leave the widths at
    // 150 and 100.
    testsupport::input::press(list.m_Header, divider);
    testsupport::input::move(list.m_Header, shifted(divider, 30, 0));
    testsupport::input::release(list.m_Header, shifted(divider, 30, 0));
    EXPECT_EQ(list.GetColumnWidth(0), 150);
    EXPECT_EQ(list.GetColumnWidth(1), 100);
}

TEST_F(SkinHeaderCtrlTest, SortMarkShowsOnlyInTheColumnOfTheListsUserData) {
    make();
    CImageList marks;
    ASSERT_TRUE(marks.Create(9, 5, ILC_COLOR32, 1, 1));
    const std::vector<uint32_t> red(9 * 5, 0x00FF0000);
    CBitmap mark;
    ASSERT_TRUE(mark.CreateBitmap(9, 5, 1, 32, red.data()));
    ASSERT_EQ(marks.Add(&mark, nullptr), 0);
    // The image list holds one 9 x 5 red image, and both columns point at image 0. Any red seen
    // therefore comes from the sort mark alone.
    list.m_Header.SetImageList(marks.GetSafeHandle());
    for (int column = 0; column < 2; ++column) {
        LVCOLUMNW description;
        description.mask = LVCF_IMAGE;
        description.iImage = 0;
        list.SetColumn(column, &description);
    }
    // The value 5 names no column, so neither column may show the mark.
    for (int sorted : {0, 1, 5}) {
        SCOPED_TRACE(sorted);
        ::SetWindowLongW(list, GWL_USERDATA, sorted);
        list.m_Header.Invalidate();
        const Image shown = header();
        for (int column = 0; column < 2; ++column) {
            const CRect rect = columnRect(column);
            // The mark's middle: (right - 15 + 4, 28 / 2 - 2 + 2).
            EXPECT_EQ(shown.at(rect.right - 11, 14) == kRed, column == sorted) << column;
        }
    }
    // `marks` is destroyed at the end of the test, so the header lets go of its handle first.
    list.m_Header.SetImageList(nullptr);
}

TEST_F(SkinHeaderCtrlTest, GradientStyleIsTahomaWithSeparatorsBetweenColumns) {
    make();
    // By default the header is 28 high and the first row starts right below it.
    EXPECT_EQ(headerHeight(), 28);
    EXPECT_EQ(rowRect(0).top, 28);
    EXPECT_EQ(fontFace(), CString(u"Tahoma"));
    const Image shown = header();
    const int second = columnRect(1).left;
    for (int y = 4; y <= 20; ++y) {
        // The separator is a dark column at the second column's left edge with a light column
        // beside it. It runs only from rows 4 to 20, as the checks at rows 3 and 21 confirm.
        EXPECT_EQ(shown.at(second, y), 0x939393u) << y;
        EXPECT_EQ(shown.at(second + 1, y), 0xEEEEEEu) << y;
    }
    EXPECT_NE(shown.at(second, 3), 0x939393u);
    EXPECT_NE(shown.at(second, 21), 0x939393u);
    // None before the first column: only the frame line's two pixels.
    EXPECT_NE(shown.at(2, 10), 0x939393u);
}

TEST_F(SkinHeaderCtrlTest, OtherHeightsDrawTheBitmapsInArial) {
    // With a header height of 29 the header is drawn from the artwork bitmaps in Arial. The
    // separator starts at x = 0, the body follows from x = 5, and the two-column right piece ends
    // each column.
    make(12, 29);
    EXPECT_EQ(headerHeight(), 29);
    EXPECT_EQ(rowRect(0).top, 29);
    EXPECT_EQ(fontFace(), CString(u"Arial"));
    const Image shown = header();
    const Image body = artworkImage(4035), separator = artworkImage(4036), right = artworkImage(4037);
    EXPECT_EQ(shown.at(0, 0), separator.at(0, 0));
    EXPECT_EQ(shown.at(5, 0), body.at(0, 0));
    EXPECT_EQ(shown.at(columnRect(0).right - 2, 0), right.at(0, 0));
    EXPECT_EQ(shown.at(columnRect(0).right - 1, 0), right.at(1, 0));
    EXPECT_EQ(shown.at(columnRect(1).left, 0), body.at(0, 0));
}

TEST_F(SkinHeaderCtrlTest, HeightZeroHidesTheHeader) {
    // Height 0 hides the header, and the rows start at the top of the list.
    make(12, 0);
    EXPECT_EQ(headerHeight(), 0);
    EXPECT_EQ(rowRect(0).top, 0);
}

}  // namespace
