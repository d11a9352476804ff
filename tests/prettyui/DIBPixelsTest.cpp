// The effects that paint pixels directly: brightening, blending one pixel
// and antialiased lines.
#include "DibPixels.h"

namespace {

using PrettyUI::CDIB;
using prettytest::memoryPixels;

TEST(DIBPixels, BrightenRaisesEveryByteUpToTheLimit) {
    struct Case {
        int limit;
        int amount;
        uint32_t before;
        uint32_t after;
    };
    const Case cases[] = {
        {255, 30, 0xC8E1E2FF, 0xE6FFFFFF},  // bytes 255, 226, 225, 200
        {255, 30, 0x00010203, 0x1E1F2021},  // the fourth byte grows too
        {255, 20, 0xEBECC8FF, 0xFFFFDCFF},  // 235 grows to 255, 236 is capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.before);
        CDIB dib;
        prettytest::makePicture(dib, 2, 1, {c.before, c.before});
        // In the second case each byte gains 30: 0x00 becomes 0x1E, 0x01 becomes 0x1F, and so on.
        dib.Brighten(c.limit, c.amount);
        EXPECT_EQ(memoryPixels(dib), (std::vector<uint32_t>{c.after, c.after}));
    }
    CDIB empty;
    // A picture with no pixels has no expectation; the check passes as long as the call returns.
    empty.Brighten(255, 30);
}

// Green: 0.5 x 100 + 0.5 x 128 = 114 = 0x72. Blue: 0.5 x 100 + 0.5 x 64 = 82 = 0x52. Point (1, 0)
// lands in the top row.
TEST(DIBPixels, BlendPixelCountsYFromTheTopAndTruncates) {
    CDIB dib;
    prettytest::makePicture(dib, 2, 2, std::vector<uint32_t>(4, 0x07646464));
    // Colour 0x00RRGGBB: red 0xFF, green 0x80, blue 0x40.
    dib.BlendPixel(POINT{1, 0}, 0x00FF8040, 0.5);
    // 0.5 x 100 + 0.5 x 255 = 177.5 keeps 177; the fourth byte stays.
    EXPECT_EQ(prettytest::pictureAt(dib, 1, 0), 0x07B17252u);
    const std::vector<uint32_t> before = memoryPixels(dib);
    // Each point lies one past an edge. Comparing the whole picture afterwards shows that none of
    // them wrote anywhere.
    for (const POINT outside : {POINT{-1, 0}, POINT{2, 0}, POINT{0, 2}, POINT{0, -1}}) {
        dib.BlendPixel(outside, 0, 1.0);
    }
    EXPECT_EQ(memoryPixels(dib), before);
}

// White pictures with black lines, shown as text: '#' full intensity, '+'
// half (255 x 0.5 keeps 127), '.' untouched.
std::string picture(const CDIB& dib) {
    std::string text;
    for (int y = 0; y < dib.GetHeight(); ++y) {
        if (y) text += '\n';
        for (int x = 0; x < dib.GetWidth(); ++x) {
            const uint32_t pixel = prettytest::pictureAt(dib, x, y);
            // Any other value prints '?', so an intensity other than full, half or untouched fails
            // the comparison.
            text += pixel == 0x00000000 ? '#' : pixel == 0x007F7F7F ? '+' : pixel == 0x00FFFFFF ? '.' : '?';
        }
    }
    return text;
}

TEST(DIBPixels, AntialiasedLines) {
    struct Case {
        const char* name;
        RECT ends;  // x1, y1, x2, y2
        const char* expected;
    };
    const Case cases[] = {
        {"horizontal: ends at half, inside full", {1, 1, 4, 1},
         "......\n"
         ".+##+.\n"
         "......"},
        {"given backwards", {4, 1, 1, 1},
         "......\n"
         ".+##+.\n"
         "......"},
        {"coincident ends draw nothing", {2, 1, 2, 1},
         "......\n"
         "......\n"
         "......"},
        {"vertical", {1, 0, 1, 2},
         ".+....\n"
         ".#....\n"
         ".+...."},
        {"steep: walked along y", {0, 0, 2, 4},
         "+.....\n"
         "++....\n"
         ".#....\n"
         ".++...\n"
         "..+..."},
        {"reaching out of the picture", {-3, 1, 9, 1},
         "......\n"
         "######\n"
         "......"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picture's height is taken from the expected text's newline count; its width is
        // always 6.
        const int height = static_cast<int>(std::count(c.expected, c.expected + strlen(c.expected), '\n')) + 1;
        CDIB dib(CSize(6, height));
        dib.Fill(0x00FFFFFF);
        // Colour 0 draws black lines on the white fill. The last case's ends reach past both
        // sides, and the row is clipped to full intensity across all six pixels.
        dib.DrawAntialiasedLine(c.ends.left, c.ends.top, c.ends.right, c.ends.bottom, 0);
        EXPECT_EQ(picture(dib), c.expected);
    }
}

}  // namespace
