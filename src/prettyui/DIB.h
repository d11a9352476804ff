#pragma once
// One picture as a 32-bit DIB section whose pixels the toolkit addresses
// directly. Memory row r is picture row height - 1 - r (the section is
// bottom-up), a row is width x 4 bytes: blue, green, red and a fourth byte.
// Blits ignore the fourth byte and write it as 0; Copy, Fill, ScaleDIB and
// Brighten carry it like the other three.
#include <cstdint>
#include <memory>

#include "platform_gui/gdi/CDC.h"

namespace PrettyUI {

class CDIB {
public:
    // A fixed underlying type, so that any value read from a caller is valid.
    enum ImageSourceType : int { SIT_BITMAP = 0, SIT_PNG = 1 };

    CDIB() = default;
    // Ends the process (exit code 255) when the section cannot be made: the
    // callers draw into it unconditionally.
    explicit CDIB(CSize szImage);
    CDIB(const CDIB&) = delete;
    CDIB& operator=(const CDIB&) = delete;
    virtual ~CDIB();

    // Releases any earlier picture first; the image is empty when this fails.
    bool Create(int cx, int cy);
    bool Create(CSize size) { return Create(size.cx, size.cy); }
    // The header of the section for the present width and height.
    virtual BITMAPINFO* CreateBitmapInfo();

    // Replaces the picture by the program's resource `id` of that kind.
    bool LoadFromResource(UINT id, ImageSourceType type);

    bool Draw(CDC* dc, int x, int y);
    // Leaves out the pixels of colour `key`.
    bool DrawTransparent(CDC* dc, COLORREF key, int x, int y);
    // Copies `rect` (normalised and clipped to this picture) into `target`,
    // which takes its size; false when nothing of it lies inside.
    bool Copy(CDIB* target, CRect rect);
    void Fill(DWORD value);

    // Resamples `source` into this picture at its present size.
    bool ScaleDIB(const CDIB* source);
    void Brighten(int limit, int amount);
    // `pt` counts y from the top; `colour` is 0x00RRGGBB, a pixel in the
    // section's own byte order.
    void BlendPixel(const POINT& pt, DWORD colour, double intensity);
    void DrawAntialiasedLine(int x1, int y1, int x2, int y2, DWORD colour);

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    // The section, for drawing into it through a memory DC; null while the
    // picture is empty.
    HBITMAP GetBitmap() const { return m_hBitmap; }
    // Null while the picture is empty.
    BYTE* GetBits() { return m_pBits; }
    const BYTE* GetBits() const { return m_pBits; }

private:
    void Release();
    bool LoadBitmapResource(UINT id);
    bool LoadPngResource(UINT id);
    // Blends a pixel given in coordinates that may lie far outside any image.
    void BlendAt(int64_t x, int64_t y, DWORD colour, double intensity);

    HBITMAP m_hBitmap = nullptr;
    BYTE* m_pBits = nullptr;
    std::unique_ptr<BITMAPINFO> m_pBitmapInfo;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

}  // namespace PrettyUI
