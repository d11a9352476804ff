// The status line: its layout, when it and its bar show, the bar's position
// from 64-bit counts, redrawing for new texts only, and fitting the text.
#include <gtest/gtest.h>

#include <cstdint>

#include "ControlHosts.h"
#include "PaintCounting.h"
#include "prettyui/StaticProgress.h"

namespace {

using PrettyUI::CStaticProgress;

const CRect kParentOnScreen(100, 100, 400, 200);

using CountingLine = prettytest::PaintCounting<CStaticProgress>;

struct StatusLineFixture : ::testing::Test {
    prettytest::DictionaryFonts fonts;
    prettytest::BackgroundWindow parent{kParentOnScreen};
    CountingLine line;

    void SetUp() override {
        // The line is asked for a 45 by 15 rectangle, but the first test expects 220 by 30. The
        // size therefore comes from the control itself, not from this call. The members are built
        // in declaration order (fonts, parent, line) and destroyed in reverse, so the line goes
        // before its parent.
        ASSERT_TRUE(line.Create(nullptr, u"ProgressEachItem", WS_CHILD, CRect(5, 5, 50, 20), &parent, 9));
    }
    // Looks up the child with id 1 and casts it to the progress control without a check.
    // GetDlgItem gives null when no such child exists, which is why the first test asserts
    // non-null before using it.
    PrettyUI::CPrettyProgressCtrl* bar() { return static_cast<PrettyUI::CPrettyProgressCtrl*>(line.GetDlgItem(1)); }
};

TEST_F(StatusLineFixture, MakesItselfAndItsBarAndWaitsHidden) {
    CRect rect;
    line.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(220, 30));
    EXPECT_FALSE(line.IsWindowVisible());
    ASSERT_NE(bar(), nullptr);
    CString name;
    bar()->GetWindowText(name);
    EXPECT_EQ(name, CString(u"ProgressBar"));
    bar()->GetWindowRect(&rect);
    line.ScreenToClient(&rect);
    // Bar at (4, 15) with height 11, so its bottom is 26 inside the 30-high line.
    EXPECT_EQ(rect.TopLeft(), CPoint(4, 15));
    EXPECT_EQ(rect.Height(), 11);
    EXPECT_EQ(bar()->GetPos(), 0);

    line.MoveWindow(5, 5, 300, 30);
    bar()->GetWindowRect(&rect);
    line.ScreenToClient(&rect);
    // After the line is resized to 300 wide, the bar keeps 4 pixels on each side: right edge 300 -
    // 4 = 296.
    EXPECT_EQ(rect, CRect(4, 15, 296, 26)) << "the bar stretches with the line";
}

TEST_F(StatusLineFixture, ProgressShowsTheLineAndSetsTheBarInPercent) {
    struct Case {
        const char* name;
        int64_t total, done;
        bool barShown;
        int position;
    };
    // The cases run in order on one line, so state carries over. In "no total" the bar is hidden
    // and keeps the 25 left by "a quarter". "Near 2^62" expects 99, because (2^62) / (2^62 + 3) is
    // just under one and the percentage is truncated. A plain done * 100 would pass the int64
    // range here, since 2^62 * 100 > 2^63. Counts above the total clamp to 100, and negative
    // counts clamp to 0.
    const Case cases[] = {
        {"a quarter", 200, 50, true, 25},
        {"no total", 0, 50, false, 25},
        {"near 2^62", (int64_t{1} << 62) + 3, int64_t{1} << 62, true, 99},
        {"all of 2^62", int64_t{1} << 62, int64_t{1} << 62, true, 100},
        {"more than the total", 10, 30, true, 100},
        {"negative", 10, -5, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line.SetProgress(c.total, c.done);
        // Every case shows the line, even when the bar stays hidden.
        EXPECT_TRUE(line.IsWindowVisible());
        EXPECT_EQ(bar()->IsWindowVisible() != FALSE, c.barShown);
        EXPECT_EQ(bar()->GetPos(), c.position);
    }
}

TEST_F(StatusLineFixture, IdleShowsTheLineWithoutBarOrText) {
    line.SetProgress(100, 10);
    line.SetText(u"Storing");
    // ShowIdle comes after a progress and a text were set, so it must undo both to leave the bar
    // hidden.
    line.ShowIdle();
    EXPECT_TRUE(line.IsWindowVisible());
    EXPECT_FALSE(bar()->IsWindowVisible());
}

TEST_F(StatusLineFixture, TheSameTextTwiceRedrawsOnce) {
    line.SetText(u"Storing: /home/user/a");
    // paints counts the line's redraws. The first SetText both shows and draws the line, so the
    // count is at least one.
    const int first = line.paints;
    EXPECT_GE(first, 1) << "shown and drawn at once";
    line.SetText(u"Storing: /home/user/a");
    // Setting an identical text adds no paint, and a changed text adds exactly one.
    EXPECT_EQ(line.paints, first);
    line.SetText(u"Storing: /home/user/b");
    EXPECT_EQ(line.paints, first + 1);
}

// Characters outside the basic plane, each a surrogate pair.
CString folders() {
    // 20 one-unit characters followed by 40 two-unit pairs gives 100 UTF-16 units. A cut in the
    // tail can therefore land inside a pair.
    CString text(u'x', 20);
    for (int i = 0; i < 40; ++i) text += u"\U0001F4C1";
    return text;
}

// Fitting, measured in the dictionary's small font.
struct FitFixture : ::testing::Test {
    prettytest::DictionaryFonts fonts;
    prettytest::BackgroundWindow window{kParentOnScreen};
    CClientDC dc{&window};
    // Initialised at construction with the font that was selected before. The destructor body runs
    // before the members are destroyed, so the old font goes back while dc is still alive.
    CGdiObject* old = dc.SelectObject(CLangDictionary::Instance().GetSmallFont());
    ~FitFixture() override { dc.SelectObject(old); }

    // Pixel width of the text in the currently selected small font.
    int width(const CString& text) { return dc.GetTextExtent(text).cx; }
};

TEST_F(FitFixture, KeepsTheHeadAndTheLongestTailThatFits) {
    struct Case {
        const char* name;
        CString text;
        CString head;
    };
    // The head is the text up to its first colon, then "...". A drive letter's colon right after
    // it is also kept, as in "Restoring: C:". A later colon, as in "Error: cannot read:", is not
    // kept. Text without a colon gets "..." alone.
    const Case cases[] = {
        {"drive letter", u"Restoring: C:\\Users\\someone\\Documents\\Projects\\2024\\quarterly-report-final.docx",
         u"Restoring: C:..."},
        {"path", u"Storing: /home/someone/Documents/Projects/2024/quarterly-report-final.docx", u"Storing:..."},
        {"no colon", u"/home/someone/Documents/Projects/2024/quarterly-report-final.docx", u"..."},
        {"far second colon", u"Error: cannot read: /home/someone/Documents/Projects/2024/report.docx", u"Error:..."},
        {"astral characters", folders(), u"..."},
    };
    const int available = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each text must be wider than the space, or FitText returns it unchanged, as the last
        // test shows.
        ASSERT_GT(width(c.text), available);
        const CString fitted = CStaticProgress::FitText(dc, c.text, available);
        ASSERT_EQ(fitted.Left(c.head.GetLength()), c.head) << fitted.toUtf8();
        const CString tail = fitted.Mid(c.head.GetLength());
        // Whatever follows the head must be an exact suffix of the original text.
        EXPECT_EQ(c.text.Right(tail.GetLength()), tail);
        EXPECT_LT(width(fitted), available);
        // One character more than the tail. If the unit just before the tail is 0xDC00 or above,
        // it is taken as the second half of a pair, and two units are added so the pair stays
        // whole.
        const int longer = tail.GetLength() + (c.text[c.text.GetLength() - tail.GetLength() - 1] >= 0xDC00 ? 2 : 1);
        // Checks that the tail is the longest possible: one more character would reach the
        // available width.
        EXPECT_GE(width(c.head + c.text.Right(longer)), available) << "the tail could be longer";
        // A tail starting with a unit in 0xDC00..0xDFFF would begin with half a pair.
        EXPECT_FALSE(!tail.IsEmpty() && tail[0] >= 0xDC00 && tail[0] <= 0xDFFF) << "a cut surrogate pair";
    }
}

TEST_F(FitFixture, TextThatFitsStaysWhole) {
    EXPECT_EQ(CStaticProgress::FitText(dc, u"Storing: /a", 200), CString(u"Storing: /a"));
}

}  // namespace
