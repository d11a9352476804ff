#pragma once
// Device contexts: GDI drawing state over a 32-bit bitmap, and the primitives
// that write its pixels directly (never anti-aliased). Coordinates are logical;
// device = logical + viewport origin. Every primitive honours the clip region
// and the bitmap's bounds, whatever coordinates it is given; an empty or
// inverted rectangle draws nothing. The pixel rules are in
// docs/architecture.md ("GDI-style drawing").
#include <QRegion>
#include <memory>

#include "GdiTypes.h"
#include "platform/messages/WindowHook.h"

namespace platform::gui {
class BitmapObject;
// A DC drawing into `target` with the default state: BLACK_PEN, WHITE_BRUSH,
// SYSTEM_FONT, black text on an opaque white background, no clip region,
// origin and current position (0, 0). Null with ERROR_INVALID_HANDLE when
// `target` is not a bitmap.
HDC createDC(HBITMAP target);
// A DC drawing into a window's picture: device (0, 0) lies at `surface` of
// the picture, and only `visible` (picture coordinates) can be drawn on.
HDC createWindowDC(HWND window, std::shared_ptr<BitmapObject> picture, POINT surface, QRegion visible);
// The window of a window DC; null for other DCs.
HWND windowOfDC(HDC dc);
// Fills the rectangle with a colour (MFC's FillSolidRect without its change
// of the background colour).
BOOL fillSolidRect(HDC dc, const RECT& rect, COLORREF color);
}  // namespace platform::gui

BOOL DeleteDC(HDC dc);
// A memory DC holding GDI's default 1x1 monochrome bitmap (so that a
// compatible bitmap made from it is monochrome), whatever DC it is made
// compatible with (null: the screen).
HDC CreateCompatibleDC(HDC dc);
// The screen DC for a null window: 32-bit, and what is drawn into it is
// discarded. Each call gives a new DC, which ReleaseDC ends.
HDC GetDC(HWND window);
// 1 when the screen DC was released, else 0.
int ReleaseDC(HWND window, HDC dc);

// Selects a pen, brush, font or bitmap and returns the one it replaces; a
// region becomes the clip region (as SelectClipRgn) and its kind is returned.
// Bitmaps go only into memory DCs.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// The selected object of that type (OBJ_PEN, OBJ_BRUSH, OBJ_FONT,
// OBJ_BITMAP); null for another type or an unknown DC. Window DCs and the
// screen DC draw into no bitmap of the program's: their OBJ_BITMAP is null.
HGDIOBJ GetCurrentObject(HDC dc, UINT type);

// The colour written, or CLR_INVALID when the pixel lies outside the clip
// region or the bitmap.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF color);
// CLR_INVALID outside the clip region or the bitmap.
COLORREF GetPixel(HDC dc, int x, int y);

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
BOOL GetCurrentPositionEx(HDC dc, LPPOINT position);
// A line with the current pen from the current position to (x, y), which is
// not drawn and becomes the current position.
BOOL LineTo(HDC dc, int x, int y);
// Each segment as LineTo, so the last point stays blank; the current position
// is not used or changed.
BOOL Polyline(HDC dc, const POINT* points, int count);
// The inside filled with the brush (ALTERNATE), then the closed outline with
// the pen.
BOOL Polygon(HDC dc, const POINT* points, int count);
// The pen's border on the rectangle's outermost pixels, the brush inside it.
// With the null pen the brush fills the rectangle less its right column and
// bottom row.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
// As Rectangle, with corners that are quarter ellipses of width x height.
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// A one-pixel frame on the rectangle's outermost pixels, with the brush.
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
BOOL GetViewportOrgEx(HDC dc, LPPOINT origin);

// The whole state (objects, colours, modes, position, clip, origin, path).
int SaveDC(HDC dc);
// A level returned by SaveDC, or a negative count back from the latest.
BOOL RestoreDC(HDC dc, int savedDC);

// Clip regions are in device coordinates; a null region removes the clip.
// Results are the kind of the area left to draw on (clip and bitmap).
int SelectClipRgn(HDC dc, HRGN region);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int GetClipBox(HDC dc, LPRECT box);

// Paths of straight segments: between BeginPath and EndPath, MoveToEx,
// LineTo, Polyline, Polygon and Rectangle record figures instead of drawing.
BOOL BeginPath(HDC dc);
BOOL EndPath(HDC dc);
BOOL AbortPath(HDC dc);
BOOL CloseFigure(HDC dc);
// Draws the ended path's figures with the pen and discards the path.
BOOL StrokePath(HDC dc);
// The pixels inside the ended path's figures (each closed, ALTERNATE) in
// device coordinates; discards the path.
HRGN PathToRegion(HDC dc);
