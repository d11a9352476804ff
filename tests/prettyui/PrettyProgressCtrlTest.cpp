// The skinned progress bar: range, fill and percentage, when it redraws,
// positions outside the range, and positions set from a worker thread.
#include <gtest/gtest.h>

#include <thread>

#include "ControlHosts.h"
#include "DibPixels.h"
#include "PaintCounting.h"
#include "prettyui/BitmapDC.h"
#include "prettyui/PrettyProgressCtrl.h"

namespace {

using PrettyUI::CDIB;

const CRect kParentOnScreen(100, 100, 300, 160);
const CRect kBar(10, 10, 160, 24);  // 150 x 14: strips of 110 or 150 columns, 10 rows at y 2
constexpr COLORREF kGreen = RGB(0, 128, 0);
// Row 6 lies within the strip's 10 rows from y 2, so each compared pixel reads the strip and not
// its edge.
constexpr int kStripRow = 6;

using CountingBar = prettytest::PaintCounting<PrettyUI::CPrettyProgressCtrl>;

struct ProgressFixture : ::testing::Test {
    prettytest::DictionaryFonts fonts;
    prettytest::BackgroundWindow parent{kParentOnScreen};

    // A bar painted once at `position` of lower..upper, as shown.
    QImage barAt(int lower, int upper, int position, bool percent) {
        // A fresh bar each call, so nothing of an earlier picture or paint count remains.
        CountingBar bar;
        EXPECT_TRUE(bar.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, kBar, &parent, 1));
        bar.SetBackgroundColor(kGreen);
        bar.ShowPercent(percent);
        bar.SetRange(lower, upper);
        bar.SetPos(position);
        return prettytest::shown(bar);
    }
};

// Whether `image` shows the full strip left of column `filled` and the empty
// one from there to `length`.
::testing::AssertionResult splitAt(const QImage& image, const QImage& full, const QImage& empty, int length,
                                   int filled) {
    // Only row kStripRow is compared, column by column, against the reference pictures of a full
    // and an empty bar; the first mismatch names its column.
    for (int x = 0; x < length; ++x) {
        const QImage& expected = x < filled ? full : empty;
        if (image.pixel(x, kStripRow) != expected.pixel(x, kStripRow)) {
            return ::testing::AssertionFailure() << "column " << x;
        }
    }
    return ::testing::AssertionSuccess();
}

// The percentage as the bar should draw it in its right 40 columns.
QImage expectedPercent(const char16_t* text, int height) {
    CDIB picture;
    // A green picture 40 wide and as high as the bar, with the text centred on it in the small
    // font; the transparent mode leaves the green behind the letters.
    EXPECT_TRUE(picture.Create(40, height));
    PrettyUI::BitmapDC dc(nullptr, picture.GetHandle());
    CDC& target = *dc.GetDC();
    CRect place(0, 0, 40, height);
    target.FillSolidRect(&place, kGreen);
    CGdiObject* old = target.SelectObject(CLangDictionary::Instance().GetSmallFont());
    target.SetBkMode(TRANSPARENT);
    target.DrawText(CString(text), &place, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    target.SelectObject(old);
    QImage image(40, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // The top byte is forced to opaque, so the picture compares equal to the bar's RGB32
        // picture.
        for (int x = 0; x < 40; ++x) image.setPixel(x, y, 0xFF000000 | (prettytest::pictureAt(picture, x, y) & 0xFFFFFF));
    }
    return image;
}

TEST_F(ProgressFixture, FillsAndCountsThePositionWithinTheRange) {
    struct Case {
        const char* name;
        int lower, upper, position;
        const char16_t* percent;  // null: no percentage
        int filled;
    };
    // With a percentage the strip is 110 columns, without it 150: 50 of 100 fills 55 or 75. 1 of 3
    // fills 36 of 110 while the text reads 34%. An upper bound of 70000 kept in 16 bits is 4464,
    // so 2232 is half. Position -1, an empty range and an inverted range fill nothing and read 0%;
    // 250 past 100 fills all 110 and reads 100%.
    const Case cases[] = {
        {"half", 0, 100, 50, u"50%", 55},
        {"half without percentage", 0, 100, 50, nullptr, 75},
        {"rounded up", 0, 3, 1, u"34%", 36},
        {"bounds kept in 16 bits", 0, 70000, 2232, u"50%", 55},  // upper 4464
        {"initial position", 0, 100, -1, u"0%", 0},
        {"beyond the upper bound", 0, 100, 250, u"100%", 110},
        {"empty range", 0, 0, -1, u"0%", 0},
        {"inverted range", 10, 5, 7, u"0%", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool percent = c.percent != nullptr;
        const int length = kBar.Width() - (percent ? 40 : 0);
        // Reference pictures at 10 and at 0 of 0..10; they must differ mid-strip, or splitAt could
        // pass on any picture.
        const QImage full = barAt(0, 10, 10, percent);
        const QImage empty = barAt(0, 10, 0, percent);
        ASSERT_NE(full.pixel(length / 2, kStripRow), empty.pixel(length / 2, kStripRow));
        const QImage image = barAt(c.lower, c.upper, c.position, percent);
        EXPECT_TRUE(splitAt(image, full, empty, length, c.filled));
        if (percent) {
            // The right 40 columns over the whole height must match the reference text exactly.
            EXPECT_EQ(image.copy(length, 0, 40, kBar.Height()), expectedPercent(c.percent, kBar.Height()));
        } else {
            // Without a percentage the strip reaches the right edge, whose top row stays green.
            EXPECT_EQ(prettytest::colourAt(image, kBar.Width() - 1, 0), kGreen) << "no percentage";
        }
    }
}

TEST_F(ProgressFixture, RedrawsAtOnceOnlyOnceItHasBeenPainted) {
    CountingBar bar;
    ASSERT_TRUE(bar.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, kBar, &parent, 1));
    bar.SetRange(0, 100);
    // SetPos returns the new position; before the first paint it only stores it and draws nothing.
    EXPECT_EQ(bar.SetPos(30), 30);
    EXPECT_EQ(bar.paints, 0);
    EXPECT_EQ(bar.GetPos(), 30);
    bar.UpdateWindow();
    // After the first paint, each change of position redraws at once, inside SetPos.
    ASSERT_EQ(bar.paints, 1);

    bar.SetPos(40);
    EXPECT_EQ(bar.paints, 2);
    bar.SetPos(40);
    EXPECT_EQ(bar.paints, 2) << "an unchanged position";
    // A hidden bar keeps the new position but does not paint.
    bar.ShowWindow(SW_HIDE);
    bar.SetPos(50);
    EXPECT_EQ(bar.paints, 2) << "hidden";
    EXPECT_EQ(bar.GetPos(), 50);
}

TEST_F(ProgressFixture, DrawsNoBorder) {
    CountingBar bar;
    // Created with a client edge; once it has painted, neither edge style is left.
    ASSERT_TRUE(bar.CreateEx(WS_EX_CLIENTEDGE, nullptr, u"", WS_CHILD | WS_VISIBLE, kBar, &parent, 1));
    bar.SetRange(0, 100);
    bar.UpdateWindow();
    EXPECT_EQ(bar.GetExStyle() & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), 0u);
}

TEST(ProgressConcurrency, WorkerPositionsReachTheBar) {
    prettytest::BackgroundWindow parent{kParentOnScreen};
    CountingBar bar;
    ASSERT_TRUE(bar.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, kBar, &parent, 1));
    bar.SetRange(0, 1000);
    bar.UpdateWindow();
    const int paintedBefore = bar.paints;
    std::atomic<bool> done = false;
    // The worker sets every position from 1 to 1000 while the main thread keeps processing events
    // until the atomic flag says it is done.
    std::thread worker([&] {
        for (int i = 1; i <= 1000; ++i) bar.SetPos(i);
        done = true;
    });
    while (!done) QCoreApplication::processEvents();
    worker.join();
    // Handles any events still pending once the worker has finished, before the last position and
    // the paint count are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.GetPos(), 1000);
    // At least one paint followed the worker's positions.
    EXPECT_GT(bar.paints, paintedBefore);
}

}  // namespace
