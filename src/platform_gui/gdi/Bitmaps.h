#pragma once
// Bitmaps of GDI's two kinds, 32-bit colour and 1-bit monochrome, and their
// bits. Device-dependent bits (GetBitmapBits, SetBitmapBits, CreateBitmap)
// run top row first: colour rows are width x 4 bytes (blue, green, red, fourth
// byte), monochrome rows 1 bit per pixel, most significant bit leftmost,
// 1 = white, padded to a multiple of 2 bytes. DIB calls take 32-bit BI_RGB
// only. Sides above kMaxBitmapSide are refused, so no byte count overflows.
#include "GdiTypes.h"

// One plane of 1 or 32 bits per pixel; `bits` (optional) holds the initial
// device-dependent bits. A zero width or height gives the stock 1x1
// monochrome bitmap. Null with ERROR_INVALID_PARAMETER otherwise.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// CreateBitmap of bmWidth, bmHeight, bmPlanes, bmBitsPixel and bmBits (the
// bits laid out as above, whatever bmWidthBytes says).
HBITMAP CreateBitmapIndirect(const BITMAP* bitmap);
// A bitmap of the kind of the one selected into the DC: monochrome from a
// fresh memory DC (which holds the default 1x1 monochrome bitmap), colour from
// the screen DC or a DC holding a colour bitmap.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A 32-bit BI_RGB bitmap whose pixels the program addresses directly through
// `*bits`: rows bottom-up for a positive height, top-down for a negative one,
// each width x 4 bytes; all 0 at first. `section` must be null.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);

// Copies up to `count` bytes of the bitmap's device-dependent bits; returns
// the bytes copied (with null `bits`: the bitmap's byte count).
LONG GetBitmapBits(HBITMAP bitmap, LONG count, void* bits);
// Replaces up to `count` bytes of them; returns the bytes used.
LONG SetBitmapBits(HBITMAP bitmap, DWORD count, const void* bits);

// 32-bit pixels of scan lines [start, start + lines) of the bitmap as a DIB
// described by `info` (width and |height| the bitmap's, top-down for a
// negative height, bottom-up otherwise; scan line 0 is the first in memory).
// Monochrome pixels read as black and white. Returns the lines copied. With
// null `bits` only the header is completed: biSizeImage (and with a bit count
// of 0 also the size, plane and bit count of the bitmap).
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
// The reverse: stores the pixels (monochrome: the nearer of black and white).
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage);
