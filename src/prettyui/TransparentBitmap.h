#pragma once
// A plain bitmap drawn over a DC with one colour left out, built from mask
// blits so that it works for any bitmap a control holds.
#include "platform_gui/gdi/CDC.h"

// Draws the whole bitmap at (x, y) of `target`, leaving out the pixels of
// colour `key`; what falls outside the target is clipped. The bitmap's
// pixels are the same afterwards. Nothing is drawn for a bitmap or target
// the drawing layer does not know.
void DrawTransparentBitmap(HDC target, HBITMAP bitmap, int x, int y, COLORREF key);
