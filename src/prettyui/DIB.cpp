/*
 * Implements CDIB, a 32-bit bottom-up DIB section. Create builds the header with CreateBitmapInfo
 * and makes the section, keeping its handle and pixel pointer; Release clears all of it, and every
 * Create calls Release first. The resource loaders create the section at the resource's size and
 * then draw the resource into it through a DC on the screen. Draw and DrawTransparent blit the
 * section onto a caller's DC, while Copy and Fill work directly on the raw bytes.
 */
#include "prettyui/DIB.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform_gui/resources/Resources.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/PNGImage.h"
#include "shared/Assertion.h"

namespace PrettyUI {

namespace {

// The screen DC for as long as it is needed.
class ScreenDC {
public:
    // Holds the screen DC and releases it in the destructor; copying is deleted, so the DC is
    // released exactly once.
    ScreenDC() : m_hDC(::GetDC(nullptr)) {}
    ~ScreenDC() { ::ReleaseDC(nullptr, m_hDC); }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    operator HDC() const { return m_hDC; }

private:
    HDC m_hDC;
};

}  // namespace

CDIB::CDIB(CSize szImage) {
    if (!CheckAssertion(Create(szImage),
                        "Assertion condition (true == Create( szImage )) failed in the file \"" __FILE__ "\" at line ",
                        __LINE__))
        ExitProcess(static_cast<UINT>(-1));
}

CDIB::~CDIB() {
    Release();
}

void CDIB::Release() {
    // m_pBits points into the section, so it becomes invalid together with the handle and is
    // cleared with it.
    if (m_hBitmap) ::DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    m_pBits = nullptr;
    m_pBitmapInfo.reset();
    m_nWidth = 0;
    m_nHeight = 0;
}

bool CDIB::Create(int cx, int cy) {
    Release();
    m_nWidth = cx;
    m_nHeight = cy;
    // CreateBitmapInfo reads m_nWidth and m_nHeight, so they must be set before it is called.
    m_pBitmapInfo.reset(CreateBitmapInfo());
    void* bits = nullptr;
    if (m_pBitmapInfo) m_hBitmap = ::CreateDIBSection(nullptr, m_pBitmapInfo.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_hBitmap) {
        // This resets the width and height set above, so a failed Create never reports a size.
        Release();
        return false;
    }
    m_pBits = static_cast<BYTE*>(bits);
    return true;
}

BITMAPINFO* CDIB::CreateBitmapInfo() {
    auto* info = new (std::nothrow) BITMAPINFO{};
    if (!info) return nullptr;
    BITMAPINFOHEADER& header = info->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = m_nWidth;
    header.biHeight = m_nHeight;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    // The product is taken in 64 bits; for example, 100 x 50 pixels gives 20000 bytes.
    header.biSizeImage = static_cast<DWORD>(static_cast<int64_t>(m_nWidth) * m_nHeight * 4);
    return info;
}

bool CDIB::LoadFromResource(UINT id, ImageSourceType type) {
    switch (type) {
        case SIT_BITMAP:
            return LoadBitmapResource(id);
        case SIT_PNG:
            return LoadPngResource(id);
    }
    return false;
}

bool CDIB::LoadBitmapResource(UINT id) {
    CBitmap bitmap;
    BITMAP size;
    // GetBitmap returns the number of bytes it wrote, so any result other than sizeof(BITMAP)
    // means failure.
    if (!bitmap.LoadBitmap(id) || bitmap.GetBitmap(&size) != int(sizeof size)) return false;
    if (!Create(size.bmWidth, size.bmHeight)) return false;
    ScreenDC screen;
    BitmapDC source(screen, bitmap);
    BitmapDC target(screen, m_hBitmap);
    return source.IsValid() && target.IsValid() &&
           target.GetDC()->BitBlt(0, 0, m_nWidth, m_nHeight, source.GetDC(), 0, 0, SRCCOPY);
}

bool CDIB::LoadPngResource(UINT id) {
    PNGImage png;
    if (!png.LoadFromResource(id) || !Create(png.GetWidth(), png.GetHeight())) return false;
    ScreenDC screen;
    BitmapDC target(screen, m_hBitmap);
    return target.IsValid() && png.Draw(target.GetDC(), 0, 0);
}

bool CDIB::Draw(CDC* dc, int x, int y) {
    if (!m_hBitmap || !dc) return false;
    BitmapDC source(*dc, m_hBitmap);
    if (!source.IsValid()) return false;
    dc->BitBlt(x, y, m_nWidth, m_nHeight, source.GetDC(), 0, 0, SRCCOPY);
    return true;
}

bool CDIB::DrawTransparent(CDC* dc, COLORREF key, int x, int y) {
    if (!m_hBitmap || !dc) return false;
    BitmapDC source(*dc, m_hBitmap);
    if (!source.IsValid()) return false;
    dc->TransparentBlt(x, y, m_nWidth, m_nHeight, source.GetDC(), 0, 0, m_nWidth, m_nHeight, key);
    return true;
}

bool CDIB::Copy(CDIB* target, CRect rect) {
    // Copying into itself would release the pixels it reads.
    if (!m_pBits || !target || target == this) return false;
    rect.NormalizeRect();
    // Clipping example: rect (-5, 10, 30, 200) on a 20 x 100 picture becomes (0, 10, 20, 100),
    // which is 20 x 90 pixels.
    rect.left = std::clamp<LONG>(rect.left, 0, m_nWidth);
    rect.right = std::clamp<LONG>(rect.right, 0, m_nWidth);
    rect.top = std::clamp<LONG>(rect.top, 0, m_nHeight);
    rect.bottom = std::clamp<LONG>(rect.bottom, 0, m_nHeight);
    if (rect.IsRectEmpty()) return false;
    if ((target->m_nWidth != rect.Width() || target->m_nHeight != rect.Height()) &&
        !target->Create(rect.Width(), rect.Height()))
        return false;
    const size_t rowBytes = static_cast<size_t>(rect.Width()) * 4;
    for (int row = 0; row < rect.Height(); ++row) {
        // Both pictures are bottom-up, so target memory row `row` is picture row rect.bottom - 1 -
        // row, which sits at source memory row m_nHeight - rect.bottom + row. With height 100 and
        // bottom 100, target row 0 reads source row 0.
        const size_t sourceRow = static_cast<size_t>(m_nHeight - rect.bottom + row);
        std::memcpy(target->m_pBits + row * rowBytes, m_pBits + (sourceRow * m_nWidth + rect.left) * 4, rowBytes);
    }
    return true;
}

void CDIB::Fill(DWORD value) {
    // The bytes are laid out low byte first, so 0x00RRGGBB writes blue, green, red and then 0, the
    // section's own byte order.
    const BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
    const size_t pixels = static_cast<size_t>(m_nWidth) * m_nHeight;
    for (size_t i = 0; m_pBits && i < pixels; ++i) std::memcpy(m_pBits + i * 4, bytes, 4);
}

}  // namespace PrettyUI
