// Selecting through the selector and putting the DC's own objects back.
#include "prettyui/GdiObjectSelector.h"

#include <gtest/gtest.h>

namespace {

using PrettyUI::Helpers::CGdiObjectSelector;

// The object of `probe`'s kind that the DC holds now.
HGDIOBJ selectedLike(CDC& dc, HGDIOBJ probe) {
    const HGDIOBJ now = ::SelectObject(dc, probe);
    ::SelectObject(dc, now);
    return now;
}

// Two objects of each kind, and a memory DC holding none of them.
struct Objects {
    Objects() {
        dc.CreateCompatibleDC(nullptr);
        for (CBitmap* b : {&bitmapA, &bitmapB}) {
            b->CreateBitmap(4, 4, 1, 32, nullptr);
        }
        fontA.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
        fontB.CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Arial");
        brushA.CreateSolidBrush(RGB(1, 2, 3));
        brushB.CreateSolidBrush(RGB(4, 5, 6));
        penA.CreatePen(PS_SOLID, 1, RGB(7, 8, 9));
        penB.CreatePen(PS_SOLID, 1, RGB(10, 11, 12));
    }
    // The DC's bitmap, font, brush and pen.
    std::vector<HGDIOBJ> selected() {
        return {selectedLike(dc, bitmapB), selectedLike(dc, fontB), selectedLike(dc, brushB), selectedLike(dc, penB)};
    }
    CBitmap bitmapA, bitmapB;
    CFont fontA, fontB;
    CBrush brushA, brushB;
    CPen penA, penB;
    CDC dc;
};

TEST(GdiObjectSelector, RestorePutsBackWhatTheFirstSelectOfEachKindReplaced) {
    Objects o;
    const std::vector<HGDIOBJ> original = o.selected();
    CGdiObjectSelector selector(&o.dc);
    selector.SelectBitmap(&o.bitmapA);
    EXPECT_EQ(selector.SelectFont(&o.fontA)->m_hObject, original[1]) << "the DC's font comes back";
    selector.SelectBrush(o.brushA);
    EXPECT_EQ(selector.SelectPen(&o.penA)->m_hObject, original[3]);
    EXPECT_EQ(o.selected(), (std::vector<HGDIOBJ>{o.bitmapA, o.fontA, o.brushA, o.penA}));

    // Later selects replace the selector's own objects, which are not kept.
    selector.SelectBitmap(static_cast<HBITMAP>(o.bitmapB));
    EXPECT_EQ(selector.SelectFont(static_cast<HFONT>(o.fontB)), o.fontA);
    selector.SelectBrush(o.brushB);
    selector.SelectPen(static_cast<HPEN>(o.penB));
    EXPECT_EQ(o.selected(), (std::vector<HGDIOBJ>{o.bitmapB, o.fontB, o.brushB, o.penB}));

    selector.Restore();
    EXPECT_EQ(o.selected(), original);
    // Forgotten: a second Restore leaves what the caller selected since.
    ::SelectObject(o.dc, o.fontA);
    selector.Restore();
    EXPECT_EQ(o.selected()[1], o.fontA);
}

TEST(GdiObjectSelector, DestructorRestoresAndNullSelectsNothing) {
    Objects o;
    const std::vector<HGDIOBJ> original = o.selected();
    {
        CGdiObjectSelector selector(&o.dc);
        selector.SelectFont(static_cast<HFONT>(nullptr));
        selector.SelectPen(static_cast<CPen*>(nullptr));
        selector.SelectBrush(nullptr);
        EXPECT_EQ(o.selected(), original) << "null selects nothing";
        // Selected outside the selector: the selector remembers this one.
        ::SelectObject(o.dc, o.penA);
        selector.SelectPen(&o.penB);
        selector.SelectBrush(o.brushA);
    }
    EXPECT_EQ(o.selected(), (std::vector<HGDIOBJ>{original[0], original[1], original[2], o.penA}));

    CGdiObjectSelector withoutDC(nullptr);
    EXPECT_EQ(withoutDC.SelectFont(&o.fontA), nullptr);
    withoutDC.SelectBitmap(&o.bitmapA);
    withoutDC.Restore();
}

}  // namespace
