/*
 * Draws and measures text on device contexts with Qt. Both drawing calls measure with QFontMetrics
 * bound to a fixed 96-dpi image. They work out the lines (line breaks, optional word wrap, '&'
 * prefixes, ellipsis), report the call to an optional watcher unless it only measures, and hand
 * each line to drawLine. drawLine renders the glyphs with QPainter into a coverage image the size
 * of the visible area, then blends that coverage into the DC's bitmap span by span through Canvas.
 * The Qt font is built lazily and cached on the selected FontObject. The watcher is set through
 * watchDrawnTexts and called from whichever thread draws.
 */
#include "Text.h"

#include "TextWatch.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <atomic>
#include <mutex>
#include <vector>

#include "DcObject.h"
#include "Fonts.h"
#include "LineBreaks.h"

using namespace platform::gui;

namespace {

// Lets drawing skip the mutex when no watcher is set; it is written only while watcherMutex is
// held.
std::atomic<bool> watching{false};
std::mutex watcherMutex;
std::function<void(const DrawnText&)> watcherOfTexts;

// The function is copied under the lock and called outside it. A watcher may therefore call
// watchDrawnTexts itself without deadlock, and a replacement made meanwhile does not destroy the
// copy being run.
void tellWatcher(const DrawnText& drawn) {
    if (!watching.load()) return;
    std::function<void(const DrawnText&)> watcher;
    {
        std::lock_guard lock(watcherMutex);
        watcher = watcherOfTexts;
    }
    if (watcher) watcher(drawn);
}

// Metrics as drawn into our bitmaps: a QImage of 96 dpi, whatever the screen.
QFontMetrics metricsOf(const QFont& font) {
    // A function-local static, so the image is built once on first use and shared by all calls.
    static const QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    return QFontMetrics(font, &device);
}

const QFont& selectedFont(DcState& s) {
    // The cached Qt font lives on the FontObject, so every DC that selects the same font reuses
    // it; the selected font object must be present, since it is dereferenced unchecked.
    FontObject& font = *s.font.object;
    if (!font.qt) font.qt = qtFont(font.font);
    return *font.qt;
}

QString textOf(LPCWSTR text, int count) {
    if (!text) return {};
    // A null pointer gives an empty string; a negative count reads up to the terminating zero.
    return count < 0 ? QString::fromUtf16(text) : QString::fromUtf16(text, count);
}

raster::Box intersect(const raster::Box& a, const raster::Box& b) {
    // Boxes that do not overlap come out inverted, with left past right or top past bottom.
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

int cellHeight(const QFontMetrics& metrics) {
    // External leading is not part of the cell, so stacked lines touch with no gap between them.
    return metrics.ascent() + metrics.descent();
}

// Mixes `color` into the pixel's colour bytes by coverage `alpha` (0-255).
uint32_t blend(uint32_t pixel, uint32_t color, int alpha) {
    // Only the three low bytes are mixed, with rounding: channel 0 under colour 255 at alpha 128
    // gives (0 + 255 * 128 + 127) / 255 = 128. The top byte of the result is zero, and the caller
    // restores it.
    uint32_t mixed = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t d = (pixel >> shift) & 0xFF, c = (color >> shift) & 0xFF;
        mixed |= ((d * (255 - alpha) + c * alpha + 127) / 255) << shift;
    }
    return mixed;
}

// One line with its cell's top-left at device (x, y), nothing outside
// `limit` (device coordinates).
void drawLine(Canvas& canvas, const DcState& s, const QFont& font, const QString& text, int64_t x, int64_t y,
              const raster::Box& limit) {
    const QFontMetrics metrics = metricsOf(font);
    const int64_t width = metrics.horizontalAdvance(text), height = cellHeight(metrics);
    const raster::Box cell{x, y, x + width, y + height};
    // The background fills the cell clipped only to limit, whether or not any ink later lands on
    // the canvas.
    if (s.bkMode == OPAQUE) canvas.fill(intersect(cell, limit), s.bkColor);
    // Ink may reach beyond the cell (overhangs, accents); one spare pixel
    // around it covers the anti-aliased edge.
    const QRect ink = metrics.boundingRect(text).translated(0, metrics.ascent()).adjusted(-1, -1, 1, 1);
    // boundingRect is relative to the baseline, hence the ascent shift above; QRect's right() and
    // bottom() are inclusive, hence the + 1. The box is the union of the cell and the ink.
    const raster::Box inkBox{std::min(x, x + ink.left()), std::min(y, y + ink.top()),
                             std::max(cell.right, x + ink.right() + 1), std::max(cell.bottom, y + ink.bottom() + 1)};
    const raster::Box area = intersect(intersect(inkBox, limit), canvas.box);
    // This check comes after the background fill, so an opaque cell is still painted when all the
    // ink is clipped away.
    if (area.empty() || text.isEmpty()) return;

    // The image covers only the visible area, so its origin is the area's top-left corner and
    // every drawing position is shifted by it.
    QImage coverage(static_cast<int>(area.right - area.left), static_cast<int>(area.bottom - area.top),
                    QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        QPainter painter(&coverage);
        painter.setFont(font);
        // The pen colour does not matter, because only the alpha channel is read back as coverage.
        painter.setPen(Qt::white);
        // QPainter draws at the baseline, which lies ascent below the cell's top.
        painter.drawText(QPointF(double(x - area.left), double(y - area.top + metrics.ascent())), text);
    }
    BitmapObject& out = canvas.bitmap();
    const uint32_t color = pixelOf(s.textColor);
    canvas.spans(area, [&](int64_t py, int64_t x0, int64_t x1) {
        // Each callback gives a row py and a run [x0, x1) inside area; subtracting area's corner
        // turns them into coverage-image coordinates.
        const auto* alphas = reinterpret_cast<const QRgb*>(coverage.constScanLine(static_cast<int>(py - area.top)));
        uint32_t* row = out.row(static_cast<int>(py));
        for (int64_t px = x0; px < x1; ++px) {
            const int alpha = qAlpha(alphas[px - area.left]);
            // Uncovered pixels are left untouched, which keeps the background and any earlier
            // drawing.
            if (alpha == 0) continue;
            const uint32_t mixed = blend(row[px], color, alpha);
            // A colour bitmap keeps its top byte, while a monochrome one gets monoPixel of the
            // blended colour.
            row[px] = out.mono ? monoPixel(colorOf(mixed)) : (row[px] & 0xFF000000u) | mixed;
        }
    });
}

// "&&" becomes "&", a lone "&" is dropped.
QString withoutPrefixes(const QString& text) {
    // Example: "a&&b&c&" becomes "a&bc"; the trailing lone '&' is dropped like any other.
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            result += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == u'&') {
            result += u'&';
            ++i;
        }
    }
    return result;
}

// CR LF counts as one break, and a lone CR or LF counts as one break each. The text after the last
// break is always added: "a", CR LF, "b", LF gives "a", "b" and an empty line, and empty text
// gives one empty line.
std::vector<QString> linesOf(const QString& text) {
    std::vector<QString> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        lines.push_back(text.mid(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    lines.push_back(text.mid(start));
    return lines;
}

// The line cut at the last break opportunity (Unicode's line-breaking
// rules, so Thai breaks between words) before each piece outgrows `width`,
// in Thai at the last break outside a phrase where the piece has one;
// trailing spaces hang past the edge as they do in an edit box. A word
// wider than `width` keeps a line of its own.
std::vector<QString> wrapped(const QString& line, const QFontMetrics& metrics, int64_t width) {
    std::vector<QString> pieces;
    // Boundaries are Qt's line-break positions. Each piece is measured trimmed, so spaces at a
    // break never count toward the width.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
    qsizetype start = 0, lastFit = 0, lastPhraseEnd = 0;
    for (qsizetype at = breaks.toNextBoundary(); at != -1; at = breaks.toNextBoundary()) {
        // The lastFit == start test accepts the first boundary of a piece even when it is too
        // wide; that is how an overlong word keeps a line of its own. Example: with room for "aa
        // bb" but not "aa bb cc", boundaries 3 and 6 fit, 8 does not, and the cut falls at 6.
        if (metrics.horizontalAdvance(line.mid(start, at - start).trimmed()) <= width || lastFit == start) {
            lastFit = at;
            if (!insideThaiPhrase(line, at)) lastPhraseEnd = at;
            continue;
        }
        // A break outside a Thai phrase is preferred when one lies after start; otherwise the last
        // fitting break is used.
        const qsizetype cut = lastPhraseEnd > start ? lastPhraseEnd : lastFit;
        pieces.push_back(line.mid(start, cut - start).trimmed());
        start = cut;
        // The text from the cut on is measured again from its start.
        lastFit = lastPhraseEnd = start;
        // Rewinding the finder makes the next boundary the first one after the cut, so the
        // boundary that overflowed is measured again for the new piece.
        breaks.setPosition(start);
    }
    // The tail is always added, so an empty line still yields one empty piece.
    pieces.push_back(line.mid(start).trimmed());
    return pieces;
}

std::vector<QString> wrappedLines(const QString& text, const QFontMetrics& metrics, int64_t width) {
    std::vector<QString> lines;
    for (const QString& line : linesOf(text)) {
        for (QString& piece : wrapped(line, metrics, width)) lines.push_back(std::move(piece));
    }
    return lines;
}

// The longest start of the line that fits with "..." after it; "..." alone
// when none does.
QString withEllipsis(const QString& line, const QFontMetrics& metrics, int64_t width) {
    // Binary search over prefix lengths. fits is a length known to fit with the dots (0 is taken
    // to fit), tooLong is one known not to, and the loop stops when the two are adjacent. For a
    // 10-character line the first trial is 5 characters plus "...".
    if (metrics.horizontalAdvance(line) <= width) return line;
    const QString dots = QStringLiteral("...");
    qsizetype fits = 0, tooLong = line.size();
    while (tooLong - fits > 1) {
        const qsizetype middle = fits + (tooLong - fits) / 2;
        if (metrics.horizontalAdvance(line.left(middle) + dots) <= width) {
            fits = middle;
        } else {
            tooLong = middle;
        }
    }
    // Stepping back from a high surrogate keeps the cut from splitting a surrogate pair.
    if (fits > 0 && line[fits - 1].isHighSurrogate()) --fits;
    return line.left(fits) + dots;
}

int64_t floorHalf(int64_t v) {
    // Rounds toward negative infinity: 3 gives 1 and -3 gives -2, so a line wider than its
    // rectangle is shifted left by the larger half.
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

}  // namespace

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
    // Unlike DrawTextW, this call refuses a negative count; null text is allowed only with a count
    // of 0.
    if (count < 0 || (!text && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const QString line = textOf(text, count);
    return withDc(dc, FALSE, [&](DcObject& o) {
        DcState& s = o.state;
        Canvas canvas(s);
        const raster::Point at = device(s, x, y);
        const QFontMetrics metrics = metricsOf(selectedFont(s));
        const int64_t lineHeight = cellHeight(metrics);
        // Alongside the measured width and height, the watcher gets format 0 and the distance from
        // the start point to the canvas's right and bottom edges.
        tellWatcher({std::u16string(reinterpret_cast<const char16_t*>(line.utf16()), static_cast<size_t>(line.size())),
                     0, canvas.box.right - at.x, canvas.box.bottom - at.y, metrics.horizontalAdvance(line), lineHeight,
                     true});
        // TextOutW clips only to the canvas.
        drawLine(canvas, s, selectedFont(s), line, at.x, at.y, canvas.box);
        return TRUE;
    });
}

int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    // A count of -1 is accepted here and reads up to the terminating zero; null text needs a count
    // of 0.
    if (!rect || (!text && count != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    QString all = textOf(text, count);
    // Prefixes are removed before layout, so the dropped '&' characters take no width.
    if (!(format & DT_NOPREFIX)) all = withoutPrefixes(all);
    const bool single = format & DT_SINGLELINE;
    return withDc(dc, 0, [&](DcObject& o) {
        DcState& s = o.state;
        const QFont& font = selectedFont(s);
        const QFontMetrics metrics = metricsOf(font);
        const int64_t lineHeight = cellHeight(metrics);
        const int64_t rectWidth = int64_t{rect->right} - rect->left, rectHeight = int64_t{rect->bottom} - rect->top;
        // DT_SINGLELINE takes the whole text, line breaks included, as one line and wins over
        // DT_WORDBREAK.
        std::vector<QString> lines = single                    ? std::vector<QString>{all}
                                     : (format & DT_WORDBREAK) ? wrappedLines(all, metrics, rectWidth)
                                                               : linesOf(all);
        int64_t widest = 0;
        int64_t needed = 0;
        for (QString& line : lines) {
            // needed records the widest line before any ellipsis and goes to the watcher; widest
            // is measured after the ellipsis and sizes the DT_CALCRECT result.
            needed = std::max<int64_t>(needed, metrics.horizontalAdvance(line));
            if (format & DT_END_ELLIPSIS) line = withEllipsis(line, metrics, rectWidth);
            widest = std::max<int64_t>(widest, metrics.horizontalAdvance(line));
        }
        const int64_t textHeight = lineHeight * static_cast<int64_t>(lines.size());
        if (format & DT_CALCRECT) {
            // Only right and bottom change, and nothing is drawn or reported: three lines of
            // height 16 set bottom to top + 48 and return 48.
            rect->right = static_cast<LONG>(rect->left + widest);
            rect->bottom = static_cast<LONG>(rect->top + textHeight);
            return static_cast<int>(textHeight);
        }
        // The watcher gets the text as passed, '&' prefixes included, not the laid-out lines.
        const std::u16string given = !text       ? std::u16string()
                                     : count < 0 ? std::u16string(text)
                                                 : std::u16string(text, static_cast<size_t>(count));
        tellWatcher({given, format, rectWidth, rectHeight, needed, textHeight});
        int64_t top = rect->top;
        // Example: in a 20-pixel rectangle a 16-pixel line moves down 2, while a 25-pixel line
        // moves up 3 through floorHalf(-5).
        if (single && (format & DT_VCENTER)) top += floorHalf(rectHeight - lineHeight);
        // This is applied after DT_VCENTER, so DT_BOTTOM wins when both are set.
        if (single && (format & DT_BOTTOM)) top = rect->bottom - lineHeight;

        Canvas canvas(s);
        const raster::Point a = device(s, rect->left, rect->top), b = device(s, rect->right, rect->bottom);
        // The clip box is the rectangle's corners mapped to device coordinates; DT_NOCLIP widens
        // it to the whole canvas.
        const raster::Box limit = (format & DT_NOCLIP) ? canvas.box : raster::Box{a.x, a.y, b.x, b.y};
        int64_t y = top;
        for (const QString& line : lines) {
            const int64_t width = metrics.horizontalAdvance(line);
            int64_t x = rect->left;
            if (format & DT_CENTER) x += floorHalf(rectWidth - width);
            // DT_RIGHT is applied after DT_CENTER and so wins when both are set.
            if (format & DT_RIGHT) x = rect->right - width;
            // Each line's logical position is mapped to device coordinates separately.
            const raster::Point at = device(s, x, y);
            drawLine(canvas, s, font, line, at.x, at.y, limit);
            y += lineHeight;
        }
        const bool placed = single && (format & (DT_VCENTER | DT_BOTTOM));
        // With DT_VCENTER or DT_BOTTOM the result is the line's bottom offset from the rectangle's
        // top: the 20-pixel case above returns 2 + 16 = 18.
        return static_cast<int>(placed ? top - rect->top + lineHeight : textHeight);
    });
}

void platform::gui::watchDrawnTexts(std::function<void(const DrawnText&)> watcher) {
    std::lock_guard lock(watcherMutex);
    // An empty function clears the flag, which lets drawing skip the lock again.
    watching.store(static_cast<bool>(watcher));
    watcherOfTexts = std::move(watcher);
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
    if (!size || count < 0 || (!text && count > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const QString line = textOf(text, count);
    return withDc(dc, FALSE, [&](DcObject& o) {
        const QFontMetrics metrics = metricsOf(selectedFont(o.state));
        // The height is the cell height without leading, the same as the drawn cell.
        size->cx = metrics.horizontalAdvance(line);
        size->cy = cellHeight(metrics);
        return TRUE;
    });
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* tm) {
    if (!tm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return withDc(dc, FALSE, [&](DcObject& o) {
        const QFont& font = selectedFont(o.state);
        const LOGFONTW& logFont = o.state.font.object->font;
        const QFontMetrics metrics = metricsOf(font);
        *tm = TEXTMETRICW{};
        tm->tmAscent = metrics.ascent();
        tm->tmDescent = metrics.descent();
        tm->tmHeight = cellHeight(metrics);
        // The internal leading is the part of the cell height above the font's pixel size, and is
        // never below 0.
        tm->tmInternalLeading = std::max(0, tm->tmHeight - font.pixelSize());
        tm->tmExternalLeading = std::max(0, metrics.leading());
        tm->tmAveCharWidth = metrics.averageCharWidth();
        tm->tmMaxCharWidth = metrics.maxWidth();
        // FW_DONTCARE is reported as FW_NORMAL; the style and charset fields come from the
        // selected LOGFONTW.
        tm->tmWeight = logFont.lfWeight == FW_DONTCARE ? FW_NORMAL : logFont.lfWeight;
        // 96 matches the fixed resolution used for all the metrics here.
        tm->tmDigitizedAspectX = 96;
        tm->tmDigitizedAspectY = 96;
        tm->tmFirstChar = u' ';
        tm->tmLastChar = 0xFFFC;
        tm->tmDefaultChar = u'?';
        tm->tmBreakChar = u' ';
        tm->tmItalic = logFont.lfItalic;
        tm->tmUnderlined = logFont.lfUnderline;
        tm->tmStruckOut = logFont.lfStrikeOut;
        tm->tmCharSet = logFont.lfCharSet;
        return TRUE;
    });
}
