// Resampling one picture into another: the edge cases callers rely on,
// small cases worked out by hand for each combination of the two axes, and
// random sizes that must stay inside both pictures (run under ASan).
#include <random>

#include "DibPixels.h"

namespace {

using PrettyUI::CDIB;
using prettytest::grey;
using prettytest::memoryPixels;
using prettytest::pixelAt;

struct Size {
    int width;
    int height;
};

// Picture `size` with `pixels`, scaled to `to`; the result in memory order.
std::vector<uint32_t> scaled(Size size, const std::vector<uint32_t>& pixels, Size to) {
    CDIB source, target;
    prettytest::makePicture(source, size.width, size.height, pixels);
    EXPECT_TRUE(target.Create(to.width, to.height));
    EXPECT_TRUE(target.ScaleDIB(&source));
    return memoryPixels(target);
}

std::vector<uint32_t> randomPixels(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(count);
    for (uint32_t& pixel : pixels) pixel = static_cast<uint32_t>(random());
    return pixels;
}

std::vector<uint32_t> greys(std::initializer_list<uint8_t> values) {
    std::vector<uint32_t> pixels;
    for (const uint8_t value : values) pixels.push_back(grey(value));
    return pixels;
}

TEST(ScaleDIB, EdgeCases) {
    const std::vector<uint32_t> column = {0x80112233, 0x01445566, 0xFF778899};
    const std::vector<uint32_t> band = randomPixels(465, 1);
    const std::vector<uint32_t> small = randomPixels(6, 2);
    struct Case {
        const char* name;
        Size from;
        std::vector<uint32_t> source;
        Size to;
        // (column, memory row) and the pixel expected there.
        std::vector<std::tuple<int, int, uint32_t>> expected;
    };
    std::vector<Case> cases = {
        {"1 x h to w x h repeats the column, fourth byte and all", {1, 3}, column, {4, 3}, {}},
        {"465 to 477 keeps the first and last columns", {465, 1}, band, {477, 1},
         {{0, 0, band.front()}, {476, 0, band.back()}}},
        {"halving averages pairs", {4, 1}, {0x0A0A0A0A, 0x15151515, 0x1E00FF1E, 0x29FF0029}, {2, 1},
         {{0, 0, 0x0F0F0F0F}, {1, 0, 0x237F7F23}}},
        {"equal sizes copy the bytes", {3, 2}, small, {3, 2}, {}},
    };
    for (int row = 0; row < 3; ++row) {
        for (int x = 0; x < 4; ++x) cases[0].expected.push_back({x, row, column[row]});
    }
    for (int i = 0; i < 6; ++i) cases[3].expected.push_back({i % 3, i / 3, small[i]});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> result = scaled(c.from, c.source, c.to);
        for (const auto& [x, row, pixel] : c.expected) {
            EXPECT_EQ(result[row * c.to.width + x], pixel) << std::hex << x << "," << row;
        }
    }
}

// Every byte of a pixel is worked out alike, so most cases use grey pixels
// and name one byte. Memory row 0 is the bottom of the picture.
TEST(ScaleDIB, HandComputedAxisCombinations) {
    struct Case {
        const char* name;
        Size from;
        std::vector<uint32_t> source;
        Size to;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        // Positions 0, 1/3, 2/3, 1: weights (256, 0), (139, 49), (49, 139).
        {"rows enlarge, from the bottom row up", {1, 2}, {0x00000000, 0x3264BCFF}, {1, 4},
         {0x00000000, 0x0D1A3142, 0x24498BBC, 0x3264BCFF}},
        // Both at positions 0, 1/2, 1: weights (256, 0), (90, 90).
        {"both enlarge", {2, 2}, greys({10, 20, 30, 41}), {3, 3}, greys({10, 15, 20, 20, 25, 30, 30, 35, 41})},
        // Five columns into three: groups {0:16, 1:11}, {1:5, 2:16, 3:6},
        // {3:10, 4:16}; two rows into one, 16 each.
        {"both reduce", {5, 2}, greys({10, 20, 30, 40, 50, 20, 40, 60, 80, 100}), {3, 1}, greys({21, 45, 69})},
        // Four into three: the last pixel's spill past the last group is
        // only rounding, so it counts wholly: {0:16, 1:6}, {1:10, 2:11},
        // {2:5, 3:16}.
        {"reduce with rounding at the end", {4, 1}, greys({10, 20, 30, 40}), {3, 1}, greys({12, 25, 37})},
        // Rows interpolated per row first (49 and 140.4, 139 and 214.6 kept
        // as bytes), then averaged.
        {"columns enlarge, rows reduce", {2, 2}, greys({0, 188, 100, 255}), {4, 1}, greys({50, 94, 176, 221})},
        {"columns reduce, rows enlarge", {2, 2}, greys({0, 100, 188, 255}), {1, 4}, greys({50, 94, 176, 221})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scaled(c.from, c.source, c.to), c.expected);
    }
}

TEST(ScaleDIB, EmptyPicturesFail) {
    CDIB empty, picture(CSize(2, 2));
    EXPECT_FALSE(picture.ScaleDIB(&empty));
    EXPECT_FALSE(empty.ScaleDIB(&picture));
    EXPECT_FALSE(picture.ScaleDIB(nullptr));
}

// Over a million pixels into one: the channel sums pass 2^32.
TEST(ScaleDIB, LargeReductionSumsWithoutOverflow) {
    const int side = 1100;
    const std::vector<uint32_t> white(side * side, 0xFFFFFFFF);
    EXPECT_EQ(scaled({side, side}, white, {1, 1}), std::vector<uint32_t>{0xFFFFFFFF});
    EXPECT_EQ(scaled({side, side}, white, {1, 3}), std::vector<uint32_t>(3, 0xFFFFFFFF));
}

// Whatever the sizes, a picture of one colour stays that colour in all four
// bytes (the weights of every destination pixel add up to what it is divided
// by), and nothing outside either picture is read or written (ASan watches).
TEST(ScaleDIB, RandomSizesStayInside) {
    std::mt19937 random(38);
    std::uniform_int_distribution<int> side(1, 600);
    for (int round = 0; round < 40; ++round) {
        const Size from{side(random), side(random)}, to{side(random), side(random)};
        SCOPED_TRACE(testing::Message() << from.width << "x" << from.height << " to " << to.width << "x" << to.height);
        const auto colour = static_cast<uint32_t>(random());
        const std::vector<uint32_t> result =
            scaled(from, std::vector<uint32_t>(size_t(from.width) * from.height, colour), to);
        EXPECT_EQ(std::count(result.begin(), result.end(), colour), std::ssize(result));
    }
}

}  // namespace
