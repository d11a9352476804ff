/*
 * Stretches a bitmap into a new bitmap compatible with its DC and swaps it into the caller's
 * CBitmap object. Any failure returns before the original is touched.
 */
#include "prettyui/StretchBitmap.h"

#include "prettyui/BitmapDC.h"

void StretchBitmap(CBitmap* bitmap, int cx, int cy) {
    BITMAP size;
    if (!bitmap || cx <= 0 || cy <= 0 || bitmap->GetBitmap(&size) != int(sizeof size)) return;
    CBitmap stretched;
    {
        PrettyUI::BitmapDC source(nullptr, *bitmap);
        // Compatible with the DC that holds the bitmap: of the same kind.
        if (!source.IsValid() || !stretched.Attach(::CreateCompatibleBitmap(*source.GetDC(), cx, cy))) return;
        PrettyUI::BitmapDC target(nullptr, stretched);
        if (!target.IsValid() ||
            !target.GetDC()->StretchBlt(0, 0, cx, cy, source.GetDC(), 0, 0, size.bmWidth, size.bmHeight, SRCCOPY))
            return;
    }
    // The inner scope has closed both DCs by now, so neither bitmap is still selected when the old
    // one is deleted.
    bitmap->DeleteObject();
    bitmap->Attach(stretched.Detach());
}
