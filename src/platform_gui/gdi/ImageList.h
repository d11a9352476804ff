#pragma once
// Image lists: numbered images of one size (each a colour image and a mask,
// as icons are), drawn into DCs by index, with up to 15 of them named as
// overlay images that a draw can put over another image. A list is a handle
// in the platform's handle table and may be used from any thread.
#include "CDC.h"
#include "CGdiObject.h"
#include "Icons.h"

inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR = 0x0000;
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILC_COLOR32 = 0x0020;

inline constexpr UINT ILD_NORMAL = 0x0000;
inline constexpr UINT ILD_TRANSPARENT = 0x0001;
inline constexpr UINT ILD_OVERLAYMASK = 0x0F00;
constexpr UINT INDEXTOOVERLAYMASK(UINT overlay) {
    return overlay << 8;
}
// The state image index in a list or tree item's state (bits 12 to 15).
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT image) {
    return image << 12;
}

inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// A list of cx x cy images. Only ILC_COLOR32 keeps the colour bitmaps'
// fourth byte; without ILC_MASK every image is opaque. `initial` and `grow`
// are accepted for their meaning on Windows (memory to reserve).
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Appends the images of a bitmap cut into cells of cx from the left (a rest
// narrower than cx is dropped); `mask` (optional) gives the transparent
// pixels in white. The index of the first new image, or -1.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// As ImageList_Add, with the pixels of colour `mask` transparent (and made
// black in the image, so that drawing leaves what is under them).
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// Replaces image i with the icon at the list's size (-1 appends); the index
// of the image, or -1.
int ImageList_ReplaceIcon(HIMAGELIST list, int i, HICON icon);
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) {
    return ImageList_ReplaceIcon(list, -1, icon);
}
// Replaces image i with the first cell of the bitmap.
BOOL ImageList_Replace(HIMAGELIST list, int i, HBITMAP image, HBITMAP mask);
// Removes image i (-1: all images); later images move down one index and
// overlay images that named it are forgotten.
BOOL ImageList_Remove(HIMAGELIST list, int i);
// The colour masked pixels take when drawn ILD_NORMAL; CLR_NONE (the
// default) draws them transparently. Returns the previous one.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
// Names image `image` as overlay 1 to 15.
BOOL ImageList_SetOverlayImage(HIMAGELIST list, int image, int overlay);
// Draws image i at (x, y): ILD_TRANSPARENT always through its mask,
// ILD_NORMAL over the list's background colour unless that is CLR_NONE.
// INDEXTOOVERLAYMASK(n) in `style` then draws overlay n transparently on it.
BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dc, int x, int y, UINT style);
// As ImageList_Draw, limited to the top-left dx x dy of the image (0: all of
// it), with `background` in place of the list's (CLR_DEFAULT: the list's,
// CLR_NONE: transparent). `foreground` (the blend colour) is not used.
BOOL ImageList_DrawEx(HIMAGELIST list, int i, HDC dc, int x, int y, int dx, int dy, COLORREF background,
                      COLORREF foreground, UINT style);
// A new icon of image i, which the caller destroys.
HICON ImageList_GetIcon(HIMAGELIST list, int i, UINT flags);

namespace platform::gui {
// The image i of a list, as icons hold it.
bool imageListImage(HIMAGELIST list, int i, IconImage& image);
}  // namespace platform::gui

// MFC's wrapper; the list it holds is destroyed with it.
class CImageList {
public:
    CImageList() = default;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;
    ~CImageList() { DeleteImageList(); }

    HIMAGELIST m_hImageList = nullptr;

    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL DeleteImageList();
    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
    int Add(CBitmap* image, COLORREF mask) { return ImageList_AddMasked(m_hImageList, handleOf(image), mask); }
    int Add(CBitmap* image, CBitmap* mask) { return ImageList_Add(m_hImageList, handleOf(image), handleOf(mask)); }
    int Replace(int i, HICON icon) { return ImageList_ReplaceIcon(m_hImageList, i, icon); }
    BOOL Replace(int i, CBitmap* image, CBitmap* mask) {
        return ImageList_Replace(m_hImageList, i, handleOf(image), handleOf(mask));
    }
    BOOL Remove(int i) { return ImageList_Remove(m_hImageList, i); }
    COLORREF SetBkColor(COLORREF color) { return ImageList_SetBkColor(m_hImageList, color); }
    COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
    BOOL SetOverlayImage(int image, int overlay) { return ImageList_SetOverlayImage(m_hImageList, image, overlay); }
    BOOL Draw(CDC* dc, int i, POINT at, UINT style) {
        return ImageList_Draw(m_hImageList, i, dc ? dc->m_hDC : nullptr, at.x, at.y, style);
    }
    BOOL DrawEx(CDC* dc, int i, POINT at, SIZE size, COLORREF background, COLORREF foreground, UINT style) {
        return ImageList_DrawEx(m_hImageList, i, dc ? dc->m_hDC : nullptr, at.x, at.y, size.cx, size.cy, background,
                                foreground, style);
    }
    HICON ExtractIcon(int i) { return ImageList_GetIcon(m_hImageList, i, ILD_NORMAL); }

private:
    static HBITMAP handleOf(CBitmap* bitmap) { return bitmap ? static_cast<HBITMAP>(*bitmap) : nullptr; }
};
