#pragma once
// Icons and the program's cursors as GDI draws them: a colour image and a
// 1-bit mask behind an HICON (the toolkit-free platform::IconImage of
// platform/shell/IconProvider.h, so the layers below the UI can hold and store
// icons too). Drawing follows GDI: the destination is ANDed with the mask
// (a set bit keeps the pixel), then XORed with the colour image, so a pixel
// whose mask bit is set and whose colour is black stays as it was.
#include <optional>
#include <vector>

#include "GdiTypes.h"
#include "platform/shell/IconProvider.h"

struct ICONINFO {
    BOOL fIcon = TRUE;
    DWORD xHotspot = 0;
    DWORD yHotspot = 0;
    HBITMAP hbmMask = nullptr;
    HBITMAP hbmColor = nullptr;
};
using PICONINFO = ICONINFO*;

inline constexpr UINT DI_MASK = 0x1;
inline constexpr UINT DI_IMAGE = 0x2;
inline constexpr UINT DI_NORMAL = 0x3;
inline constexpr UINT DI_DEFAULTSIZE = 0x8;

// An icon from a colour bitmap and a mask bitmap of the same size (the mask
// may be of either kind: white is transparent). The colour bitmap's fourth
// byte is kept with the pixels. Null with ERROR_INVALID_PARAMETER when a
// bitmap is missing or the sizes differ, ERROR_INVALID_HANDLE for a handle
// that is no bitmap.
HICON CreateIconIndirect(const ICONINFO* info);
// Fills `info` with the icon's flag and hot spot and new copies of both
// bitmaps (a 32-bit colour bitmap and a monochrome mask), which the caller
// deletes.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
// A new icon with the same images, which the caller destroys.
HICON CopyIcon(HICON icon);
// Draws the icon at (x, y), stretched to width x height by pixel replication
// (0 means the icon's own size, or 32 with DI_DEFAULTSIZE). DI_MASK alone
// ANDs the mask, DI_IMAGE alone copies the colour image. A brush, when
// given, fills the rectangle first. `step` (animated cursors) is not used.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFreeBrush,
                UINT flags);
// DrawIconEx at the icon's own size with DI_NORMAL.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

namespace platform::gui {

// How an icon image meets the pixels under it.
struct IconDrawing {
    bool mask = true;   // AND the mask
    bool image = true;  // XOR (with the mask) or copy (without) the colours
    // Masked pixels take this colour instead (an image list's background).
    std::optional<COLORREF> background;
};

// Draws `image` at (x, y) logical, stretched to width x height by pixel
// replication, within the DC's clip region and bitmap. Pixels left as they
// were keep their fourth byte; written ones get 0.
BOOL drawIconImage(HDC dc, int x, int y, int width, int height, const IconImage& image, const IconDrawing& how = {});

// A resource icon's images of other sizes, kept with the (shared) handle so
// that drawing it or adding it to an image list at such a size uses that
// image rather than a stretched one.
void setIconSizes(HICON icon, std::vector<IconImage> images);
// The icon's image at width x height: its own when it has that size, else
// one kept by setIconSizes, else its own stretched by pixel replication.
bool iconImageAt(HICON icon, int width, int height, IconImage& image);
// The image stretched (or shrunk) by pixel replication.
IconImage scaledIconImage(const IconImage& image, int width, int height);
// Whether pixel (x, y) of the image is masked (transparent).
bool isMasked(const IconImage& image, int x, int y);

}  // namespace platform::gui
