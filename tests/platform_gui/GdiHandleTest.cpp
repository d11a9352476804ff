// GDI handles are ids in the platform's handle table: a deleted object's
// handle is unknown from then on, an object stays alive while a DC has it
// selected, stock objects cannot be deleted, and no call accepts a handle of
// another kind. GDI objects and DCs may be used from any thread.
#include <thread>
#include <vector>

#include "Surface.h"
#include "platform/errors/LastError.h"

namespace {

using guitest::kRed;
using guitest::rows;
using guitest::Surface;

// The pen, brush and region are each deleted once, and every later use of their handles must fail.
// The two calls after the loop check that FillRect and SelectClipRgn also refuse handles that are
// already deleted.
TEST(GdiHandles, DeletedHandleIsUnknownEverywhere) {
    Surface s(3, 2);
    const HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    const HBRUSH brush = CreateSolidBrush(kRed);
    const HRGN region = CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
    EXPECT_EQ(GetObjectType(brush), OBJ_BRUSH);
    EXPECT_EQ(GetObjectType(region), OBJ_REGION);
    // A device context has its own type in the same handle table that GetObjectType reads, so a DC
    // handle can be told apart from a pen, brush or region handle.
    EXPECT_EQ(GetObjectType(s.dc.GetSafeHdc()), OBJ_DC);
    for (HGDIOBJ object : {HGDIOBJ(pen), HGDIOBJ(brush), HGDIOBJ(region)}) {
        EXPECT_TRUE(DeleteObject(object));
        // A second delete of the same handle fails because the handle is no longer known.
        EXPECT_FALSE(DeleteObject(object));
        EXPECT_EQ(GetObjectType(object), 0u);
        // The last error is cleared first so that ERROR_INVALID_HANDLE can only come from this
        // SelectObject call.
        SetLastError(0);
        EXPECT_EQ(SelectObject(s.dc, object), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    const CRect all(0, 0, 3, 2);
    EXPECT_EQ(FillRect(s.dc, &all, brush), 0);
    EXPECT_EQ(SelectClipRgn(s.dc, region), ERROR);
    // Neither the fill nor the clip took effect, so no red from the deleted brush reaches the 3x2
    // surface.
    EXPECT_EQ(s.picture(), rows({"...", "..."}));
}

TEST(GdiHandles, SelectedObjectOutlivesItsDeletedHandle) {
    Surface s(4, 2);
    const HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    // The pen is selected before it is deleted, so the DC still holds the pen object.
    const HGDIOBJ previous = SelectObject(s.dc, pen);
    ASSERT_TRUE(DeleteObject(pen));
    s.dc.MoveTo(0, 0);
    // The line from (0,0) to (4,0) covers x = 0..3 on the top row. It is drawn in red through the
    // selected pen even though its handle was deleted.
    s.dc.LineTo(4, 0);
    EXPECT_EQ(s.picture(), rows({"rrrr", "...."}));
    // Putting the previous object back returns the pen's old handle value, but GetObjectType then
    // reports the handle as unknown.
    EXPECT_EQ(SelectObject(s.dc, previous), pen) << "the old id comes back, but it reaches nothing";
    EXPECT_EQ(GetObjectType(pen), 0u);
}

TEST(GdiHandles, StockObjectsSurviveDeletion) {
    const HGDIOBJ white = GetStockObject(WHITE_BRUSH);
    // Deleting a stock object reports success, yet the object stays valid and keeps its brush
    // type.
    EXPECT_TRUE(DeleteObject(white));
    EXPECT_EQ(GetObjectType(white), OBJ_BRUSH);
    {
        CBrush stock;
        // The wrapper takes the stock brush and is destroyed at the end of this scope. The checks
        // below show the stock brush is still valid after that.
        stock.CreateStockObject(WHITE_BRUSH);
    }
    EXPECT_EQ(GetObjectType(white), OBJ_BRUSH);
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), white);
    // A stock index that does not exist yields no handle.
    EXPECT_EQ(GetStockObject(99), nullptr);
}

TEST(GdiHandles, NoCallAcceptsAnotherKind) {
    Surface s(3, 2);
    CPen pen(PS_SOLID, 1, kRed);
    CRgn region;
    region.CreateRectRgn(0, 0, 2, 2);
    const CRect all(0, 0, 3, 2);
    // Each call gets a handle of the wrong kind and must fail. The real region handle is checked
    // again at the end to show that none of the failed calls harmed it.
    EXPECT_EQ(FillRect(s.dc, &all, reinterpret_cast<HBRUSH>(pen.GetSafeHandle())), 0);
    EXPECT_EQ(PtInRegion(reinterpret_cast<HRGN>(pen.GetSafeHandle()), 0, 0), FALSE);
    EXPECT_EQ(platform::gui::createDC(reinterpret_cast<HBITMAP>(region.GetSafeHandle())), nullptr);
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(region.GetSafeHandle())));
    // A DC handle is refused by DeleteObject; only DeleteDC releases it.
    EXPECT_FALSE(DeleteObject(s.dc.GetSafeHdc())) << "a DC goes with DeleteDC";
    EXPECT_FALSE(CloseHandle(region.GetSafeHandle())) << "GDI objects are not kernel objects";
    EXPECT_EQ(region.PtInRegion(0, 0), TRUE);
}

TEST(GdiHandles, DescriptionsAndUnsupportedPens) {
    // Width 0 is accepted for a solid pen, while widths 2 and -1 are refused further down.
    CPen pen(PS_SOLID, 0, kRed);
    LOGPEN logPen;
    EXPECT_EQ(pen.GetObject(sizeof(logPen), &logPen), int(sizeof(LOGPEN)));
    EXPECT_EQ(logPen.lopnStyle, UINT(PS_SOLID));
    EXPECT_EQ(logPen.lopnColor, kRed);
    CBrush brush(guitest::kBlue);
    LOGBRUSH logBrush;
    EXPECT_EQ(brush.GetObject(sizeof(logBrush), &logBrush), int(sizeof(LOGBRUSH)));
    EXPECT_EQ(logBrush.lbColor, guitest::kBlue);
    // A 2-byte buffer is smaller than LOGBRUSH, so GetObject copies nothing and returns 0.
    EXPECT_EQ(brush.GetObject(2, &logBrush), 0) << "buffer too small";
    const HBITMAP bitmap = platform::gui::createBitmap(7, 3);
    BITMAP info;
    EXPECT_EQ(GetObjectW(bitmap, sizeof(info), &info), int(sizeof(BITMAP)));
    EXPECT_EQ(info.bmWidth, 7);
    EXPECT_EQ(info.bmHeight, 3);
    // Each row takes 28 bytes: 7 pixels at 32 bits (4 bytes) each.
    EXPECT_EQ(info.bmWidthBytes, 28);
    EXPECT_EQ(info.bmBitsPixel, 32);
    DeleteObject(bitmap);

    // A solid pen of width 2, a solid pen of width -1 and a pen whose style is not PS_SOLID are
    // all refused with a null handle.
    for (const auto& [style, width] : {std::pair{PS_SOLID, 2}, std::pair{PS_SOLID, -1}, std::pair{2, 1}}) {
        EXPECT_EQ(CreatePen(style, width, kRed), nullptr) << style << "/" << width;
    }
    EXPECT_EQ(platform::gui::createBitmap(0, 5), nullptr);
    // A bitmap with zero width, or with a height of 20000, is refused.
    EXPECT_EQ(platform::gui::createBitmap(5, 20000), nullptr);
}

TEST(GdiHandles, SelectObjectWrappersOnlyBorrow) {
    CPen red(PS_SOLID, 1, kRed);
    {
        Surface s(2, 2);
        // The DC wrapper selects the pen and returns a wrapper for the object that was selected
        // before.
        CPen* original = s.dc.SelectObject(&red);
        ASSERT_NE(original, nullptr);
        // Selecting the original back returns a wrapper whose handle is the red pen's handle.
        EXPECT_EQ(s.dc.SelectObject(original)->GetSafeHandle(), red.GetSafeHandle());
    }
    // Destroying the surface's DC at the end of the scope left the red pen alive, even though the
    // DC had it selected.
    EXPECT_EQ(GetObjectType(red.GetSafeHandle()), OBJ_PEN) << "destroying the DC deleted nothing it borrowed";
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), OBJ_PEN);
}

// Four threads draw with shared objects into bitmaps of their own while the
// shared region is read; each picture must come out exact.
TEST(GdiConcurrency, SharedObjectsFromSeveralThreads) {
    // All four threads select these three objects. The threads only read them, and the objects
    // outlive every thread because each thread is joined before this function returns.
    CPen pen(PS_SOLID, 1, kRed);
    CBrush brush(guitest::kBlue);
    CRgn clip;
    clip.CreateRectRgn(0, 0, 5, 4);
    // Each thread writes only its own slot, indexed by t, so no two threads write the same string.
    std::vector<std::string> pictures(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < pictures.size(); ++t) {
        threads.emplace_back([&, t] {
            Surface s(6, 5);
            for (int round = 0; round < 200; ++round) {
                s.dc.SelectObject(&pen);
                s.dc.SelectObject(&brush);
                // The clip region covers columns 0..4 and rows 0..3 of the 6x5 surface.
                s.dc.SelectClipRgn(&clip);
                s.dc.Rectangle(0, 0, 6, 5);
                s.dc.SelectStockObject(BLACK_PEN);
                // The shared pen and brush are replaced with stock objects before the next round
                // selects them again.
                s.dc.SelectStockObject(WHITE_BRUSH);
            }
            pictures[t] = s.picture();
        });
    }
    for (auto& thread : threads) thread.join();
    for (const std::string& picture : pictures) {
        // The 6x5 rectangle outline has its right edge at column 5 and its bottom edge at row 4,
        // and both fall outside the clip. What remains is a red top row, a red left column and a
        // blue inside, clipped at column 4 and row 3.
        EXPECT_EQ(picture, rows({"rrrrr.", "rbbbb.", "rbbbb.", "rbbbb.", "......"}));
    }
}

}  // namespace
