// Fonts and text: the dictionary's fonts and the faces they resolve to, other
// scripts' fallbacks, DrawText's placement, prefixes, ellipsis, measuring and
// clipping, and how glyphs are written into the pixels.
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <utility>

#include "MemoryBitmap.h"
#include "Surface.h"
#include "platform_gui/gdi/DictionaryFonts.h"

namespace {

using guitest::kBlack;
using guitest::kBlue;
using guitest::kRed;
using guitest::kWhite;
using guitest::MemoryBitmap;

// The smallest rectangle holding every pixel that is not white.
CRect inkBox(const MemoryBitmap& bitmap, int width, int height) {
    const std::vector<COLORREF> pixels = bitmap.pixels();
    // The box starts inverted, so the first non-white pixel sets all four sides. If no pixel is
    // inked, it stays inverted and counts as empty.
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int i = 0; i < width * height; ++i) {
        if (pixels[i] == kWhite) continue;
        // The pixels are one flat row-major vector: with width 120, index 250 is x = 10, y = 2.
        const int x = i % width, y = i / width;
        // Right and bottom are x + 1 and y + 1, so the box is half-open like a RECT: one pixel at
        // (3, 4) gives (3, 4, 4, 5).
        box = CRect(std::min<int>(box.left, x), std::min<int>(box.top, y), std::max<int>(box.right, x + 1),
                    std::max<int>(box.bottom, y + 1));
    }
    return box;
}

// A white bitmap with a Tahoma font selected. The width and height are kept because inkBox needs
// them to turn a flat pixel index into coordinates.
class TextSurface : public MemoryBitmap {
public:
    TextSurface(int width, int height, int pointTenths = 100, const char16_t* face = u"Tahoma")
        : MemoryBitmap(width, height), width_(width), height_(height) {
        platform::gui::installFonts();
        // Whitened first so ink() counts only what the test draws.
        dc.PatBlt(0, 0, width, height, WHITENESS);
        font.CreatePointFont(pointTenths, face);
        dc.SelectObject(&font);
    }
    CRect ink() const { return inkBox(*this, width_, height_); }

    // A member, so the font lives as long as the DC it is selected into.
    CFont font;

private:
    int width_;
    int height_;
};

// Puts the realiser back as the other tests expect it: none.
struct RealiserReset {
    // The destructor also runs when an ASSERT leaves the test early, so the realiser is cleared on
    // every path.
    ~RealiserReset() { CLangDictionary::SetFontRealiser(nullptr); }
};

TEST(GdiFonts, DictionaryFontsResolveToTahomaAndLiberationSans) {
    RealiserReset reset;
    ASSERT_TRUE(platform::gui::installDictionaryFonts())
        << "font files missing: Tahoma comes from the package fonts-wine, Liberation Sans from fonts-liberation2";
    CLangDictionary dictionary(CString::fromUtf8(BRIMVEL_SOURCE_DICTIONARY));
    struct Case {
        const char* name;
        CFont* font;
        const char* family;
        int pixels;
        const char* package;
    };
    // A negative lfHeight is a character height in pixels, so each case expects -pixels in the
    // description and the same pixel size from the resolved face.
    const Case cases[] = {{"big", dictionary.GetBigFont(), "Tahoma", 13, "fonts-wine"},
                          {"medium", dictionary.GetMediumFont(), "Tahoma", 11, "fonts-wine"},
                          {"small", dictionary.GetSmallFont(), "Liberation Sans", 10, "fonts-liberation2"}};
    for (const Case& c : cases) {
        ASSERT_NE(c.font, nullptr) << c.name;
        LOGFONTW description;
        // GetLogFont returns the number of bytes it copied, here the whole LOGFONTW.
        ASSERT_EQ(c.font->GetLogFont(&description), int(sizeof(LOGFONTW)));
        EXPECT_EQ(description.lfHeight, -c.pixels) << c.name;
        const QFontInfo resolved(platform::gui::qtFont(description));
        EXPECT_EQ(resolved.family().toStdString(), c.family)
            << "the " << c.name << " font does not resolve: is the package " << c.package << " installed?";
        EXPECT_EQ(resolved.pixelSize(), c.pixels) << c.name;
    }
    // A second call returns the same object as the first.
    EXPECT_EQ(dictionary.GetBigFont(), cases[0].font) << "made once and kept";
}

TEST(GdiFonts, OtherScriptsFallBackThroughFontconfig) {
    struct Case {
        QFontDatabase::WritingSystem system;
        const char16_t* text;
        const char* package;
    };
    const Case cases[] = {{QFontDatabase::Japanese, u"日本語", "fonts-noto-cjk"},
                          {QFontDatabase::SimplifiedChinese, u"中文", "fonts-noto-cjk"},
                          {QFontDatabase::Thai, u"ภาษาไทย", "fonts-thai-tlwg"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(QFontDatabase::families(c.system).isEmpty()) << "no font for the script: install " << c.package;
        TextSurface surface(80, 20);
        // Each script passes only if its text leaves some ink. That needs a font for the script;
        // Tahoma is the face asked for.
        surface.dc.TextOut(0, 0, c.text);
        EXPECT_FALSE(surface.ink().IsRectEmpty()) << c.package;
    }
}

// Tahoma here has no Thai letters. The face that lends them decides whether
// an 11-pixel grey label can be read; fontconfig alone picks the thin Loma.
TEST(GdiFonts, ThaiLettersOfTahomaComeFromWaree) {
    platform::gui::installFonts();
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(85, u"Tahoma"));
    LOGFONTW description{};
    ASSERT_TRUE(font.GetLogFont(&description));
    // One laid-out line yields a glyph run for each font the text is drawn with, so every run must
    // come from Waree.
    QTextLayout layout(QStringLiteral("การตั้งค่า"), platform::gui::qtFont(description));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    for (const QGlyphRun& run : runs) EXPECT_EQ(run.rawFont().familyName().toStdString(), "Waree");
}

// Bold Tahoma is Tahoma's own letters made heavier: the bold file beside
// the regular one draws letters of another design at regular weight.
TEST(GdiFonts, BoldTahomaIsTheRegularFaceMadeHeavier) {
    ASSERT_TRUE(platform::gui::installFonts());
    // Draws "Backup set" at the given weight and returns the bitmap with the raw font the
    // description resolves to. The old font is selected back before DeleteObject, so the DC never
    // holds a deleted font.
    const auto surface = [](LONG weight) {
        auto drawn = std::make_unique<MemoryBitmap>(120, 20);
        drawn->dc.PatBlt(0, 0, 120, 20, WHITENESS);
        const HFONT font = CreateFontW(-11, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
        LOGFONTW description{};
        EXPECT_EQ(GetObjectW(font, sizeof description, &description), int(sizeof description));
        const HGDIOBJ previous = SelectObject(drawn->dc, font);
        drawn->dc.TextOut(0, 0, u"Backup set");
        SelectObject(drawn->dc, previous);
        DeleteObject(font);
        return std::make_pair(std::move(drawn), QRawFont::fromFont(platform::gui::qtFont(description)));
    };
    const auto [regularInk, regular] = surface(FW_NORMAL);
    const auto [boldInk, bold] = surface(FW_BOLD);
    ASSERT_TRUE(regular.isValid() && bold.isValid());
    EXPECT_EQ(bold.familyName().toStdString(), "Tahoma");
    // Equal glyf tables mean both weights draw the same outlines, so the bold comes from making
    // them heavier.
    EXPECT_TRUE(bold.fontTable("glyf") == regular.fontTable("glyf")) << "bold draws the letters of another face";
    const auto inked = [](const MemoryBitmap& drawn) {
        const std::vector<COLORREF> pixels = drawn.pixels();
        return std::count_if(pixels.begin(), pixels.end(), [](COLORREF c) { return c != kWhite; });
    };
    // Bold must ink more than 10% more pixels: if regular inks 200, bold needs more than 200 * 11
    // / 10 = 220.
    EXPECT_GT(inked(*boldInk), inked(*regularInk) * 11 / 10) << "bold is not heavier";
}

TEST(GdiFonts, HeightsGivePixelSizesNeverPoints) {
    CDC screen;
    screen.Attach(GetDC(nullptr));
    struct Case {
        int pointTenths;
        LONG height;
    };
    // Each point size made against the screen DC must give a negative pixel height: 10 points
    // gives -13 and 8.5 gives -11. A zero size gives height 0.
    for (const Case& c : {Case{100, -13}, Case{85, -11}, Case{76, -10}, Case{90, -12}, Case{0, 0}}) {
        CFont font;
        ASSERT_TRUE(font.CreatePointFont(c.pointTenths, u"Tahoma", &screen));
        LOGFONTW description;
        font.GetLogFont(&description);
        EXPECT_EQ(description.lfHeight, c.height) << c.pointTenths;
    }
    platform::gui::installFonts();
    TextSurface surface(10, 10);
    TEXTMETRICW metrics;
    ASSERT_TRUE(surface.dc.GetTextMetrics(&metrics));
    EXPECT_EQ(metrics.tmHeight, metrics.tmAscent + metrics.tmDescent);
    // The default TextSurface font is 100 tenths, a -13 character height, so the internal leading
    // is the cell height less 13.
    EXPECT_EQ(metrics.tmInternalLeading, metrics.tmHeight - 13) << "a negative height is the character size";
    EXPECT_EQ(metrics.tmWeight, FW_NORMAL);
    // A positive height is the cell.
    CFont cell;
    // A positive height asks for the whole cell, so the cell may come out somewhat smaller, here
    // 14 to 16 pixels.
    ASSERT_TRUE(cell.CreateFont(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma"));
    surface.dc.SelectObject(&cell);
    ASSERT_TRUE(surface.dc.GetTextMetrics(&metrics));
    EXPECT_LE(metrics.tmHeight, 16);
    EXPECT_GE(metrics.tmHeight, 14);
    EXPECT_EQ(metrics.tmWeight, FW_BOLD);
    // A one-line extent is exactly one cell high.
    EXPECT_EQ(surface.dc.GetTextExtent(CString(u"Hello")).cy, metrics.tmHeight);
}

TEST(GdiText, DrawTextPlacesTheTextCell) {
    const CRect rect(10, 5, 110, 35);
    struct Case {
        const char* name;
        UINT format;
    };
    const Case cases[] = {{"centre, vcenter", DT_SINGLELINE | DT_CENTER | DT_VCENTER},
                          {"right", DT_SINGLELINE | DT_RIGHT},
                          {"right, vcenter", DT_SINGLELINE | DT_RIGHT | DT_VCENTER},
                          {"left, bottom", DT_SINGLELINE | DT_BOTTOM},
                          {"left, top, lines", DT_LEFT}};
    for (const Case& c : cases) {
        TextSurface surface(120, 40);
        // With the blue background, the whole text cell is painted, so ink() is the cell itself
        // rather than the glyphs' outlines.
        surface.dc.SetBkColor(kBlue);
        surface.dc.SetTextColor(kRed);
        const CSize extent = surface.dc.GetTextExtent(CString(u"Hello"));
        CRect given = rect;
        const int result = surface.dc.DrawText(CString(u"Hello"), &given, c.format);
        int left = rect.left, top = rect.top;
        // For DT_CENTER in the 100-wide rect, a 26-wide extent would give left = 10 + (100 - 26) /
        // 2 = 47.
        if (c.format & DT_CENTER) left += (rect.Width() - extent.cx) / 2;
        if (c.format & DT_RIGHT) left = rect.right - extent.cx;
        if (c.format & DT_VCENTER) top += (rect.Height() - extent.cy) / 2;
        if (c.format & DT_BOTTOM) top = rect.bottom - extent.cy;
        const CRect cell(left, top, left + extent.cx, top + extent.cy);
        EXPECT_EQ(surface.ink(), cell) << c.name;
        // With vertical placement, the returned height runs from the rect's top to the bottom of
        // the text. For DT_BOTTOM that is (35 - cy) - 5 + cy = 30, the full rect height.
        EXPECT_EQ(result, (c.format & (DT_VCENTER | DT_BOTTOM)) ? top - rect.top + extent.cy : extent.cy) << c.name;
    }
}

// The longest start of `text` that fits `width` with "..." after it.
CString ellipsised(CDC& dc, const CString& text, int width) {
    // Tries the longest prefix first, so the first fit is the longest; n = 0 already gives "...",
    // and the final return is reached only when even the dots don't fit.
    for (int n = text.GetLength(); n >= 0; --n) {
        const CString candidate = text.Left(n) + u"...";
        if (dc.GetTextExtent(candidate).cx <= width) return candidate;
    }
    return u"...";
}

TEST(GdiText, EndEllipsisEndsInDotsWithinTheWidth) {
    const CString text = u"A line far too long for the box";
    TextSurface drawn(120, 20), expected(120, 20);
    CRect box(0, 0, 60, 20);
    // DT_NOCLIP keeps clipping out of the comparison with the unclipped TextOut.
    drawn.dc.DrawText(text, &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    const CString shortened = ellipsised(expected.dc, text, 60);
    // More than three characters means at least one letter was kept, so the test compares more
    // than bare dots.
    ASSERT_GT(shortened.GetLength(), 3);
    expected.dc.TextOut(0, 0, shortened);
    EXPECT_EQ(drawn.pixels(), expected.pixels()) << "drawn as " << shortened.toUtf8();
    EXPECT_LE(drawn.ink().right, 60);
    CRect measured(0, 0, 60, 20);
    // With DT_CALCRECT and the ellipsis, right becomes the width of the shortened text, not of the
    // whole line.
    drawn.dc.DrawText(text, &measured, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_EQ(measured.right, expected.dc.GetTextExtent(shortened).cx);
    // Text that fits stays whole.
    TextSurface shortText(120, 20), whole(120, 20);
    CRect wide(0, 0, 120, 20);
    shortText.dc.DrawText(CString(u"Fits"), &wide, DT_SINGLELINE | DT_END_ELLIPSIS);
    whole.dc.TextOut(0, 0, CString(u"Fits"));
    EXPECT_EQ(shortText.pixels(), whole.pixels());
}

TEST(GdiText, PrefixesAreRemovedUnlessNoPrefix) {
    struct Case {
        const char16_t* text;
        UINT format;
        const char16_t* shown;
    };
    // "&&" shows one '&', while a single '&' vanishes, whether before a letter or at the end. So
    // "&&&" shows one '&'.
    const Case cases[] = {
        {u"Save && E&xit&", 0, u"Save & Exit"}, {u"Save && E&xit", DT_NOPREFIX, u"Save && E&xit"}, {u"&&&", 0, u"&"}};
    for (const Case& c : cases) {
        TextSurface drawn(120, 20), expected(120, 20);
        CRect box(0, 0, 120, 20);
        drawn.dc.DrawText(CString(c.text), &box, DT_SINGLELINE | c.format);
        expected.dc.TextOut(0, 0, CString(c.shown));
        EXPECT_EQ(drawn.pixels(), expected.pixels()) << CString(c.text).toUtf8();
    }
}

TEST(GdiText, CalcRectMeasuresLinesAndDrawsNothing) {
    TextSurface surface(100, 60);
    // The height of one line, taken from a single letter.
    const int line = surface.dc.GetTextExtent(CString(u"x")).cy;
    const int widest = surface.dc.GetTextExtent(CString(u"a longer line")).cx;
    // A 1x1 rect at (5, 7). DT_CALCRECT keeps left and top, takes the widest line's width and the
    // height of three lines, counting "\r\n" and "\n" each as one break.
    CRect rect(5, 7, 6, 8);
    EXPECT_EQ(surface.dc.DrawText(CString(u"ab\r\na longer line\ncd"), &rect, DT_CALCRECT), 3 * line);
    EXPECT_EQ(rect, CRect(5, 7, 5 + widest, 7 + 3 * line));
    EXPECT_TRUE(surface.ink().IsRectEmpty());
    // Lines stack from the top, each at the left.
    surface.dc.SetBkColor(kBlue);
    CRect area(0, 0, 100, 60);
    EXPECT_EQ(surface.dc.DrawText(CString(u"ab\r\na longer line\ncd"), &area, DT_LEFT), 3 * line);
    EXPECT_EQ(surface.ink(), CRect(0, 0, widest, 3 * line));
}

// Word breaking draws the pieces as lines of their own would be drawn; a
// word wider than the box keeps a line to itself, and Thai, written without
// spaces, breaks between its words.
TEST(GdiText, WordBreakWrapsBetweenWordsWithinTheWidth) {
    struct Case {
        const char* name;
        const char16_t* text;
        int width;
        std::vector<const char16_t*> lines;
    };
    // In the Thai case, a width of 1 leaves room for no more than one word, so the text breaks at
    // every word boundary.
    const Case cases[] = {
        {"a sentence",
         u"The program may not act for other users",
         110,
         {u"The program may", u"not act for other", u"users"}},
        {"a word wider than the box", u"a Unbreakablewordhere b", 40, {u"a", u"Unbreakablewordhere", u"b"}},
        {"line breaks kept", u"ab\ncd ef", 200, {u"ab", u"cd ef"}},
        {"Thai between words",
         u"\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22\u0e07\u0e48\u0e32\u0e22",
         1,
         {u"\u0e20\u0e32\u0e29\u0e32", u"\u0e44\u0e17\u0e22", u"\u0e07\u0e48\u0e32\u0e22"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextSurface drawn(240, 120), expected(240, 120);
        CString joined;
        // The expected lines joined with "\n", to be drawn without word breaking.
        for (const char16_t* line : c.lines) joined += CString(line) + (line == c.lines.back() ? u"" : u"\n");
        CRect box(0, 0, c.width, 120);
        const int height = drawn.dc.DrawText(CString(c.text), &box, DT_WORDBREAK | DT_NOCLIP);
        CRect all(0, 0, 240, 120);
        // Drawing the joined lines must give the same height as the wrapped text, and then the
        // same pixels.
        EXPECT_EQ(expected.dc.DrawText(joined, &all, DT_NOCLIP), height);
        EXPECT_EQ(drawn.pixels(), expected.pixels());
        // A zero height with DT_CALCRECT measures the wrapped text's height for the given width.
        CRect measured(0, 0, c.width, 0);
        drawn.dc.DrawText(CString(c.text), &measured, DT_WORDBREAK | DT_CALCRECT);
        EXPECT_EQ(measured.Height(), height);
    }
}

// Thai keeps a phrase (the words between two spaces) on one line where a
// space lets it: ตอนนี้ ("now") is two dictionary words, and the box ends
// between them.
TEST(GdiText, WordBreakKeepsAThaiPhraseWholeWhereASpaceLetsIt) {
    const CString before = u"\u0e01\u0e48\u0e2d\u0e19";  // ก่อน
    const CString phrase =
        u"\u0e2a\u0e33\u0e23\u0e2d\u0e07\u0e44\u0e1f\u0e25\u0e4c"
        u"\u0e15\u0e2d\u0e19\u0e19\u0e35\u0e49";  // สำรองไฟล์ตอนนี้
    TextSurface drawn(300, 120), expected(300, 120);
    // Room for the phrase alone, and for the first word with all of the
    // phrase but its last word.
    const int width = std::max(drawn.dc.GetTextExtent(phrase).cx,
                               drawn.dc.GetTextExtent(before + u" " + phrase.Left(phrase.GetLength() - 3)).cx);
    // The whole text must not fit on one line, or no break would be tested.
    ASSERT_LT(width, drawn.dc.GetTextExtent(before + u" " + phrase).cx);
    CRect box(0, 0, width, 120);
    const int height = drawn.dc.DrawText(before + u" " + phrase, &box, DT_WORDBREAK | DT_NOCLIP);
    CRect all(0, 0, 300, 120);
    EXPECT_EQ(expected.dc.DrawText(before + u"\n" + phrase, &all, DT_NOCLIP), height);
    EXPECT_EQ(drawn.pixels(), expected.pixels());
}

TEST(GdiText, DrawTextClipsToTheRectangleUnlessNoClip) {
    // Drawn once clipped, once with DT_NOCLIP.
    for (const UINT clip : {0u, UINT(DT_NOCLIP)}) {
        TextSurface surface(120, 30);
        // A 20x2 box, far smaller than the text.
        CRect box(10, 10, 30, 12);
        surface.dc.DrawText(CString(u"Wide text here"), &box, DT_SINGLELINE | clip);
        const CRect ink = surface.ink();
        if (clip) {
            EXPECT_GT(ink.right, 30);
            EXPECT_GT(ink.bottom, 12);
        } else {
            EXPECT_EQ(ink, CRect(10, 10, 30, 12)) << "the opaque cell fills exactly the box";
        }
    }
}

TEST(GdiText, GlyphsAreGreyAndWriteOnlyColourBytes) {
    BITMAPINFO info{};
    // A negative height makes a top-down 60x20 DIB with 32 bits a pixel.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 60, -20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    CBitmap section;
    ASSERT_TRUE(section.Attach(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0)));
    auto* pixels = static_cast<uint32_t*>(bits);
    // White colour bytes with a fourth byte of 0x7F, which drawing must leave as it is.
    std::fill(pixels, pixels + 60 * 20, 0x7FFFFFFFu);
    platform::gui::installFonts();
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&section);
    CFont font;
    font.CreatePointFont(100, u"Tahoma");
    dc.SelectObject(&font);
    // Transparent, so only glyph pixels change and every other pixel keeps 0xFF in each colour
    // byte.
    dc.SetBkMode(TRANSPARENT);
    ASSERT_TRUE(dc.TextOut(2, 2, CString(u"Grey ink")));
    int inked = 0, partial = 0;
    for (int i = 0; i < 60 * 20; ++i) {
        ASSERT_EQ(pixels[i] >> 24, 0x7Fu) << "fourth byte of pixel " << i;
        const uint32_t r = (pixels[i] >> 16) & 0xFF, g = (pixels[i] >> 8) & 0xFF, b = pixels[i] & 0xFF;
        // Equal channels mean grey anti-aliasing only, with no coloured subpixel edges.
        ASSERT_TRUE(r == g && g == b) << "coloured fringe at pixel " << i;
        if (r != 0xFF) ++inked;
        // Counts pixels strictly between black and white, the blended edges.
        if (r != 0xFF && r != 0) ++partial;
    }
    EXPECT_GT(inked, 20);
    EXPECT_GT(partial, 0) << "edges are anti-aliased";

    // Into a monochrome bitmap the blended pixels become black or white.
    MemoryBitmap mono(60, 20, true);
    mono.dc.PatBlt(0, 0, 60, 20, WHITENESS);
    mono.dc.SelectObject(&font);
    mono.dc.TextOut(2, 2, CString(u"Grey ink"));
    const std::vector<COLORREF> monoPixels = mono.pixels();
    EXPECT_GT(std::count(monoPixels.begin(), monoPixels.end(), kBlack), 20);
}

}  // namespace
