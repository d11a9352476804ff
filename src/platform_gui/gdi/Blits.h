#pragma once
// Block transfers between DCs with GDI's raster operations and its rules for
// converting between the two bitmap kinds:
// - colour source to monochrome destination: a pixel equal to the source
//   DC's background colour becomes 1 (white), every other pixel 0;
// - monochrome source to colour destination: 1 becomes the destination DC's
//   background colour, 0 its text colour;
// - the brush (the pattern) drawn into a monochrome bitmap becomes the nearer
//   of black and white.
// The source's fourth byte never takes part; the destination's becomes 0.
// The transfer is clipped to the source bitmap and to the destination's clip
// region and bitmap. A DC without a bitmap of the program's (a fresh memory
// DC, the screen as source) or holding a deleted bitmap transfers nothing and
// gives FALSE; drawing into the screen DC is discarded (TRUE). A zero size
// draws nothing; negative sizes (mirroring) are refused with
// ERROR_INVALID_PARAMETER.
#include "GdiTypes.h"

// Any ternary raster operation (bits 16-23 of `rop` are its truth table).
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
// A raster operation that uses no source (PATCOPY, PATINVERT, DSTINVERT,
// BLACKNESS, WHITENESS ...).
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// As BitBlt, the source rectangle scaled to the destination's size by pixel
// replication: each destination pixel takes the source pixel nearest to its
// centre.
BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, DWORD rop);
// Copies (scaled as StretchBlt) the source pixels whose colour is not `key`.
BOOL TransparentBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                    int sourceWidth, int sourceHeight, UINT key);
