#pragma once
// Regions: sets of pixels over QRegion with GDI's edges (right and bottom
// excluded). Results are the region kinds ERROR, NULLREGION, SIMPLEREGION,
// COMPLEXREGION. Corners are clamped to +-2^27 (kCoordinateLimit).
#include <QRegion>

#include <vector>

#include "GdiTypes.h"
#include "Raster.h"

namespace platform::gui {
// The pixels of a region (an empty region for an unknown handle).
QRegion regionOf(HRGN region);
HRGN createRegion(QRegion region);
// The pixels inside the closed figures (ALTERNATE or WINDING; right and
// bottom edges excluded); null with ERROR_NOT_ENOUGH_MEMORY when the figures are too tall
// to compute (kMaxRegionRows).
HRGN regionFromFigures(const std::vector<std::vector<raster::Point>>& figures, int mode);
}  // namespace platform::gui

// The corners may come in any order.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// A rectangle whose corners are quarter ellipses of width x height (see
// docs/architecture.md for the exact corner shape).
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
// The pixels inside the polygon (right and bottom edges excluded); mode
// ALTERNATE or WINDING.
HRGN CreatePolygonRgn(const POINT* points, int count, int mode);
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
BOOL PtInRegion(HRGN region, int x, int y);
int GetRgnBox(HRGN region, LPRECT box);
BOOL EqualRgn(HRGN a, HRGN b);
// Fills `data` with a header and the region's rectangles, top to bottom and
// left to right; returns the bytes needed (with a null `data`: only that).
DWORD GetRegionData(HRGN region, DWORD size, LPRGNDATA data);
