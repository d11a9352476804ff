/*
 * Builds a monochrome mask from the key colour and its inverse, and combines an off-screen copy of
 * the target area with the bitmap. The result goes back to the target in one blit. The bitmap
 * itself is masked in place, so it is saved first and restored at the end.
 */
#include "prettyui/TransparentBitmap.h"

#include "prettyui/BitmapDC.h"

using PrettyUI::BitmapDC;

void DrawTransparentBitmap(HDC target, HBITMAP bitmap, int x, int y, COLORREF key) {
    BITMAP size;
    if (!target || ::GetObjectW(bitmap, sizeof size, &size) != int(sizeof size)) return;
    const int width = size.bmWidth, height = size.bmHeight;
    // Masks: 1 where the bitmap shows `key` (object), and the opposite (back).
    CBitmap objectBits, backBits, memoryBits, saveBits;
    objectBits.CreateBitmap(width, height, 1, 1, nullptr);
    backBits.CreateBitmap(width, height, 1, 1, nullptr);
    memoryBits.Attach(::CreateCompatibleBitmap(target, width, height));
    saveBits.Attach(::CreateCompatibleBitmap(target, width, height));
    BitmapDC source(target, bitmap), object(target, objectBits), back(target, backBits),
        memory(target, memoryBits), save(target, saveBits);
    if (!source.IsValid() || !object.IsValid() || !back.IsValid() || !memory.IsValid() || !save.IsValid()) return;

    save.GetDC()->BitBlt(0, 0, width, height, source.GetDC(), 0, 0, SRCCOPY);
    const COLORREF background = source.GetDC()->SetBkColor(key);
    // A colour-to-monochrome blit gives 1 where a pixel equals the source DC's background colour,
    // so setting that colour to key makes the mask.
    object.GetDC()->BitBlt(0, 0, width, height, source.GetDC(), 0, 0, SRCCOPY);
    source.GetDC()->SetBkColor(background);
    back.GetDC()->BitBlt(0, 0, width, height, object.GetDC(), 0, 0, NOTSRCCOPY);

    // The target's pixels where the key is, the bitmap's everywhere else.
    ::BitBlt(*memory.GetDC(), 0, 0, width, height, target, x, y, SRCCOPY);
    // Keeps the target's pixels only where the mask is 1, the key pixels.
    memory.GetDC()->BitBlt(0, 0, width, height, object.GetDC(), 0, 0, SRCAND);
    // Zeroes the bitmap's key pixels so that the OR below adds only its other pixels.
    source.GetDC()->BitBlt(0, 0, width, height, back.GetDC(), 0, 0, SRCAND);
    memory.GetDC()->BitBlt(0, 0, width, height, source.GetDC(), 0, 0, SRCPAINT);
    ::BitBlt(target, x, y, width, height, *memory.GetDC(), 0, 0, SRCCOPY);

    // Restores the bitmap's own pixels from the saved copy.
    source.GetDC()->BitBlt(0, 0, width, height, save.GetDC(), 0, 0, SRCCOPY);
}
