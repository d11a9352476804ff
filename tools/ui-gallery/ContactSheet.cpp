/*
 * Draws every entry of the artwork table onto one mid-grey sheet and returns it as an image.
 * layout sizes a cell per entry and returns their places, indexed like the table. Each cell then
 * gets a label, and below it the picture or icon twice: at natural size and at kZoom times. Keyed
 * pictures are drawn transparently so their key colour shows the grey.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <vector>

#include "platform_gui/gdi/CDC.h"
#include "platform_gui/gdi/Fonts.h"
#include "platform_gui/gdi/GdiObjects.h"
#include "platform_gui/resources/Resources.h"
#include "prettyui/Artwork.h"

namespace {

constexpr int kZoom = 4;
constexpr int kGap = 10;
constexpr int kLabel = 16;
constexpr int kLabelWidth = 90;
constexpr int kSheetWidth = 1600;
constexpr COLORREF kMidGrey = RGB(0x80, 0x80, 0x80);

// A PNG or BITMAP picture as a colour bitmap (the registry decodes bitmaps;
// PNG bytes are decoded here, as the toolkit's image class will).
HBITMAP pictureBitmap(const PrettyUI::ArtworkEntry& entry) {
    // Bitmap entries come decoded from the resource module. PNG bytes are decoded here and made
    // Format_RGB32, whose rows are four bytes a pixel with no padding, matching the 32-bit
    // bitmap's layout. Any failure gives nullptr.
    if (entry.kind == PrettyUI::ArtworkKind::Bitmap) return LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(entry.id));
    QByteArray bytes;
    if (!platform::gui::resourceBytes(u"PNG", entry.id, bytes)) return nullptr;
    const QImage image = QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_RGB32);
    return image.isNull() ? nullptr : CreateBitmap(image.width(), image.height(), 1, 32, image.constBits());
}

void drawPicture(CDC& sheet, const PrettyUI::ArtworkEntry& entry, int x, int y) {
    CBitmap bitmap;
    // An entry whose bitmap cannot be made is left blank, with only its label.
    if (!bitmap.Attach(pictureBitmap(entry))) return;
    CDC source;
    source.CreateCompatibleDC(&sheet);
    CBitmap* old = source.SelectObject(&bitmap);
    const int w = entry.width, h = entry.height;
    // The zoomed copy starts half a gap right of the natural one, e.g. w = 16 puts a 64-pixel-wide
    // copy at x + 21.
    for (const auto& [at, zoom] : {std::pair{x, 1}, std::pair{x + w + kGap / 2, kZoom}}) {
        if (entry.key)
            sheet.TransparentBlt(at, y, w * zoom, h * zoom, &source, 0, 0, w, h, *entry.key);
        else
            sheet.StretchBlt(at, y, w * zoom, h * zoom, &source, 0, 0, w, h, SRCCOPY);
    }
    source.SelectObject(old);
}

void drawIcon(CDC& sheet, const PrettyUI::ArtworkEntry& entry, int x, int y) {
    for (const int size : {PrettyUI::kIconSmall, PrettyUI::kIconLarge}) {
        // A missing size is skipped without advancing x, so the other size takes its place.
        const HANDLE icon = LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(entry.id), IMAGE_ICON, size, size, 0);
        if (!icon) continue;
        DrawIconEx(sheet.m_hDC, x, y, static_cast<HICON>(icon), size, size, 0, nullptr, DI_NORMAL);
        DrawIconEx(sheet.m_hDC, x + size + kGap / 2, y, static_cast<HICON>(icon), size * kZoom, size * kZoom, 0,
                   nullptr, DI_NORMAL);
        DestroyIcon(static_cast<HICON>(icon));
        x += size + kGap / 2 + size * kZoom + kGap;
    }
}

// Heights are the zoomed large size plus the label. Picture cells are at least kLabelWidth wide,
// e.g. w = 16 gives 16 * 5 + 5 = 85, widened to 90.
CSize cellSize(const PrettyUI::ArtworkEntry& entry) {
    if (entry.kind == PrettyUI::ArtworkKind::Icon) {
        const int small = PrettyUI::kIconSmall, large = PrettyUI::kIconLarge;
        return CSize(small * (1 + kZoom) + large * (1 + kZoom) + 2 * kGap, large * kZoom + kLabel);
    }
    return CSize(std::max(kLabelWidth, entry.width * (1 + kZoom) + kGap / 2), entry.height * kZoom + kLabel);
}

// Cells placed left to right in rows as wide as the sheet.
std::vector<CPoint> layout(int& width, int& height) {
    std::vector<CPoint> places;
    width = kSheetWidth;
    // The sheet is widened until the widest cell fits in a row with its margins, so no cell
    // overflows.
    for (const auto& entry : PrettyUI::kArtwork) width = std::max<int>(width, cellSize(entry).cx + 2 * kGap);
    int x = kGap, y = kGap, rowHeight = 0;
    for (const auto& entry : PrettyUI::kArtwork) {
        const CSize size = cellSize(entry);
        // A cell that would pass the right margin starts a new row below the tallest cell of the
        // current one.
        if (x + size.cx + kGap > width) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        places.emplace_back(x, y);
        x += size.cx + kGap;
        rowHeight = std::max<int>(rowHeight, size.cy);
    }
    height = y + rowHeight + kGap;
    return places;
}

}  // namespace

QImage artworkContactSheet() {
    int width = 0, height = 0;
    const std::vector<CPoint> places = layout(width, height);
    CDC sheet;
    sheet.CreateCompatibleDC(nullptr);
    CBitmap canvas;
    canvas.CreateBitmap(width, height, 1, 32, nullptr);
    CBitmap* old = sheet.SelectObject(&canvas);
    sheet.FillSolidRect(0, 0, width, height, kMidGrey);
    CFont font;
    // Point size in tenths, i.e. 8 point.
    font.CreatePointFont(80, u"Tahoma");
    CFont* oldFont = sheet.SelectObject(&font);
    sheet.SetBkMode(TRANSPARENT);
    sheet.SetTextColor(RGB(0xFF, 0xFF, 0xFF));
    for (size_t i = 0; i < places.size(); ++i) {
        const PrettyUI::ArtworkEntry& entry = PrettyUI::kArtwork[i];
        const CPoint at = places[i];
        CString label;
        label.Format(u"%s %u", PrettyUI::artworkKindName(entry.kind), entry.id);
        sheet.TextOut(at.x, at.y, label);
        if (entry.kind == PrettyUI::ArtworkKind::Icon)
            drawIcon(sheet, entry, at.x, at.y + kLabel);
        else
            drawPicture(sheet, entry, at.x, at.y + kLabel);
    }
    // The sheet's original font and bitmap are put back before the canvas is read out.
    sheet.SelectObject(oldFont);
    sheet.SelectObject(old);
    // The layer keeps 0 in a bitmap's fourth byte, which is no alpha.
    QImage image = platform::gui::bitmapImage(canvas);
    // Changes the format in place without converting pixels, so each reads as opaque.
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}
