/*
 * Helpers shared by the bitmap scroll bars: reading a bitmap's size, making the bar's static
 * window, composing the channel bitmap from three resource pieces, and converting between the
 * master's position and the thumb's offset. ComposeChannel draws each piece through CopyPiece into
 * a memory DC, then hands the finished bitmap to the caller's CBitmap. ThumbOffset and
 * DragPosition scale in opposite directions between 0 ... limit and 0 ... range.
 */
#include "prettyui/ScrollBarParts.h"

#include <algorithm>

#include "platform_gui/ui/PaintDC.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/StretchBitmap.h"
#include "shared/Assertion.h"

namespace PrettyUI::ScrollBars {
namespace {

void CopyPiece(CDC& target, const CBitmap& piece, int x, int y) {
    BitmapDC source(nullptr, piece);
    BRIMVEL_ASSERT(source.IsValid());
    const CSize size = BitmapSize(piece);
    // The whole piece is copied at its own size; GDI clips whatever falls outside the target.
    target.BitBlt(x, y, size.cx, size.cy, source.GetDC(), 0, 0, SRCCOPY);
}

}  // namespace

CSize BitmapSize(const CBitmap& bitmap) {
    BITMAP info;
    // GetBitmap answers the number of bytes it filled, so anything short of the full struct counts
    // as unreadable.
    if (!bitmap.GetSafeHandle() || bitmap.GetBitmap(&info) != int(sizeof info)) return CSize(0, 0);
    return CSize(info.bmWidth, info.bmHeight);
}

bool CreateBarWindow(CStatic& bar, CWnd* master, bool insideMaster) {
    const HWND masterWindow = master ? master->GetSafeHwnd() : nullptr;
    if (!::IsWindow(masterWindow)) return false;
    // GetParent answers null for a top-level master, which leads to the owned-window branch.
    const HWND parent = insideMaster ? masterWindow : ::GetParent(masterWindow);
    if (parent) {
        // The window starts at zero size until the owner moves it.
        return bar.CreateEx(WS_EX_TOOLWINDOW, WC_STATIC, u"", WS_VISIBLE | WS_CHILD | SS_NOTIFY, 0, 0, 0, 0, parent,
                            nullptr);
    }
    return bar.CreateEx(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, WC_STATIC, u"", WS_VISIBLE | SS_NOTIFY, 0, 0, 0, 0,
                        masterWindow, nullptr);
}

void ComposeChannel(CBitmap& background, const ChannelPieces& pieces, CSize size, bool vertical) {
    CBitmap start, middle, end;
    BRIMVEL_ASSERT(start.LoadBitmap(pieces.start));
    BRIMVEL_ASSERT(middle.LoadBitmap(pieces.middle));
    BRIMVEL_ASSERT(end.LoadBitmap(pieces.end));
    CBitmap composed;
    {
        // The screen DC lives only for the bitmap's creation and is released before drawing.
        CClientDC screen(nullptr);
        BRIMVEL_ASSERT(composed.CreateCompatibleBitmap(&screen, size.cx, size.cy));
    }
    const CSize startSize = BitmapSize(start), endSize = BitmapSize(end), middleSize = BitmapSize(middle);
    const int length = vertical ? size.cy : size.cx;
    const int startLength = vertical ? startSize.cy : startSize.cx;
    // For a vertical track 169 long with 6-pixel caps, endAt is 163 and the middle's gap is 157.
    const int endAt = length - (vertical ? endSize.cy : endSize.cx);
    {
        BitmapDC target(nullptr, composed);
        BRIMVEL_ASSERT(target.IsValid());
        CDC& dc = *target.GetDC();
        CopyPiece(dc, start, 0, 0);
        CopyPiece(dc, end, vertical ? 0 : endAt, vertical ? endAt : 0);
        // A track shorter than its two caps has no middle; the one-pixel
        // piece would cover a cap.
        const int gap = endAt - startLength;
        if (gap > 0) {
            StretchBitmap(&middle, vertical ? middleSize.cx : gap, vertical ? gap : middleSize.cy);
            CopyPiece(dc, middle, vertical ? 0 : startLength, vertical ? startLength : 0);
        }
    }
    // The old background is deleted first. Detaching keeps `composed`'s destructor from deleting
    // the handle that `background` now holds.
    background.DeleteObject();
    background.Attach(composed.Detach());
}

int ThumbOffset(int position, int limit, int range) {
    // A zero limit would divide by zero, and without room the thumb has nowhere to move.
    if (limit == 0 || range <= 0) return 0;
    const double scale = static_cast<double>(range) / limit;
    // Clamped before the conversion: a position far outside the limit
    // would not fit an int once scaled.
    return static_cast<int>(std::clamp(position * scale, 0.0, static_cast<double>(range)));
}

int DragPosition(int offset, int range, int limit) {
    // Offset 77 with range 154 and limit 100 gives 50, with the fraction truncated.
    return static_cast<int>(static_cast<double>(offset) / range * limit);
}

}  // namespace PrettyUI::ScrollBars
