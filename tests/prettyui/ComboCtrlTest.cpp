// The skinned combo box and its drop list: the face's button images, brush
// and frame pixels, the list's size and bar for short and long lists, the
// item colours, fitting the width, choosing by text, and the bar driven
// through the dropped list by drag and wheel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <string>

#include "ControlHosts.h"
#include "ScrollBarWindows.h"
#include "platform_gui/ui/CComboBox.h"
#include "prettyui/Artwork.h"
#include "prettyui/ComboCtrl.h"
#include "prettyui/GdiObjectSelector.h"
#include "support/ManualTimerClock.h"
#include "xml/LangDictionary.h"

namespace {

using prettytest::artworkImage;
using prettytest::Image;
using prettytest::placeColour;
using prettytest::placeOf;
using prettytest::shows;
using prettytest::windowImage;
using PrettyUI::kKeyWhite;

// Each test builds the combo with this style, as a dialog template would give it: a drop-down list
// that draws its own fixed-height items and keeps their strings. That is why AddString,
// SelectItemByText and the text cases have text to work on.
constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
// The button is this many pixels wide at the face's right edge. showsButton looks for its image at
// the face width minus this value, and the fitted width in the widening test adds it to the text
// width.
constexpr int kButtonWidth = 20;
// These are the artwork ids of the button's state images, passed to artworkImage; the first test
// compares the face against each of them.
constexpr UINT kNormal = 4061, kDisabled = 4063, kPushed = 4064, kHover = 4065;

// The subclass adds only list(), a reference to the combo's m_DropList, so tests can reach the
// dropped list's window, bar, rows and top index.
class TestCombo : public PrettyUI::CComboCtrl {
public:
    PrettyUI::CComboDropList& list() { return m_DropList; }
};

// The combo stands at (20, 20) of a parent with a background picture, made
// `droppedHeight` high as a dialog item is; list items are `kItemHeight`.
class ComboCtrlTest : public ::testing::Test {
protected:
    // make replaces any earlier combo, so one test can call it once per case. The window is given
    // the dropped height, as a dialog item is, not the face's height. Item i is prefix plus the
    // letter 'A' + i % 26: index 0 is "item A", index 2 is "item C", and index 27 wraps to "item
    // B".
    void make(int items, int width = 140, int droppedHeight = 150, const char16_t* prefix = u"item ") {
        combo = std::make_unique<TestCombo>();
        const HWND window = CreateWindowExW(0, WC_COMBOBOX, u"", kStyle, 20, 20, width, droppedHeight, parent, nullptr,
                                            nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // Subclassing routes the native window's messages through the CComboCtrl object; every
        // later check depends on it.
        ASSERT_TRUE(combo->SubclassWindow(window));
        for (int i = 0; i < items; ++i) combo->AddString((prefix + std::u16string(1, char16_t(u'A' + i % 26))).c_str());
    }
    // Drops the list and lets its posted sizing run.
    void drop() {
        combo->ShowDropDown();
        // This call must come between ShowDropDown and UpdateWindow. Painting first would show the
        // list before its posted size and bar are applied.
        QCoreApplication::processEvents();
        combo->list().UpdateWindow();
    }
    CRect windowRect(HWND window) {
        CRect rect;
        ::GetWindowRect(window, &rect);
        return rect;
    }
    // Reads the pixel from the list window's own DC, in list client coordinates, and releases the
    // DC before returning.
    COLORREF listPixel(int x, int y) {
        const HDC dc = ::GetDC(combo->list());
        const COLORREF colour = ::GetPixel(dc, x, y);
        ::ReleaseDC(combo->list(), dc);
        return colour;
    }
    CRect itemRect(int index) {
        CRect rect;
        combo->list().GetItemRect(index, &rect);
        return rect;
    }
    // Returns the bar's window handle, used for visibility checks and screen-rect checks.
    HWND bar() { return combo->list().GetBar().m_hWnd; }
    // Invalidating with erase and then updating forces a full repaint, so the grab shows the
    // combo's current state rather than an earlier paint. The tests call face() after every state
    // change for this reason.
    Image face() {
        combo->Invalidate(TRUE);
        combo->UpdateWindow();
        return windowImage(*combo);
    }
    // Mouse input as Qt delivers it, at a screen point.
    void mouse(HWND window, QEvent::Type type, CPoint screen, Qt::MouseButtons buttons) {
        // The Qt widget behind the native window is the receiver, so input takes the same path as
        // real Qt input.
        QWidget* widget = platform::gui::windowWidget(window);
        ASSERT_NE(widget, nullptr);
        const QPoint global(screen.x, screen.y);
        // A move names no triggering button, while presses and releases name the left one.
        // `buttons` carries the set still held, so a release passes NoButton.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // The local position is the screen point minus the widget's top-left corner on screen.
        QMouseEvent event(type, QPointF(global - widget->mapToGlobal(QPoint(0, 0))), QPointF(global), button, buttons,
                          Qt::NoModifier);
        // A second apart: no two presses make a double click.
        event.setTimestamp(time += 1000);
        // sendEvent delivers synchronously, so the combo's reaction is in place as soon as mouse()
        // returns.
        QCoreApplication::sendEvent(widget, &event);
    }
    // The list's client point in screen coordinates.
    CPoint onList(int x, int y) {
        CPoint point(x, y);
        // Bar rectangles from GetBarRect are in list client coordinates; converting them here lets
        // a test press a point on the bar.
        combo->list().ClientToScreen(&point);
        return point;
    }

    // This is the event timestamp in milliseconds; each mouse() call advances it by 1000.
    uint64_t time = 0;
    // Members are destroyed in reverse order, so the fonts outlive the combo and the parent
    // window.
    prettytest::DictionaryFonts fonts;
    testsupport::ManualTimerClock clock;
    // The parent covers screen (100,100)-(500,500). The combo sits at (20,20) of it, so
    // placeColour(20, 20) is the background under the face's top-left pixel.
    prettytest::BackgroundWindow parent{CRect(100, 100, 500, 500)};
    // Declared last, the combo is destroyed first, before the parent window it is a child of.
    std::unique_ptr<TestCombo> combo;
};

// The brush is 0xFFFFFF while the combo is enabled and 0xC8C8C8 while it is disabled. The button
// image follows the state: disabled, then hover after a move, then pushed while the list is
// dropped.
TEST_F(ComboCtrlTest, TheButtonShowsTheStateAndTheBrushFollowsEnabling) {
    make(3);
    // Asks the parent for a static-colour brush with the combo as lParam, and reads the brush's
    // colour through GetObjectW.
    const auto brushColour = [&] {
        // The parent hands a control's colour request back to the control.
        const auto brush = reinterpret_cast<HGDIOBJ>(
            ::SendMessageW(parent, WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(combo->m_hWnd)));
        LOGBRUSH info{};
        EXPECT_EQ(::GetObjectW(brush, sizeof info, &info), int(sizeof info));
        return info.lbColor;
    };
    // Compares the artwork for `id` with the face's top right corner, kButtonWidth columns in from
    // the right edge, keyed on kKeyWhite.
    const auto showsButton = [&](UINT id) {
        const Image shown = face();
        // The corner pixel at the bottom right covers the image's last row.
        return shows(shown, artworkImage(id), shown.width - kButtonWidth, 0, kKeyWhite, 16);
    };
    EXPECT_EQ(brushColour(), 0xFFFFFFu);
    EXPECT_TRUE(showsButton(kNormal));

    combo->EnableWindow(FALSE);
    EXPECT_EQ(brushColour(), 0xC8C8C8u);
    EXPECT_TRUE(showsButton(kDisabled));
    // Checking that the normal image is absent as well rules out a comparison loose enough to
    // match either image.
    EXPECT_FALSE(showsButton(kNormal));
    combo->EnableWindow(TRUE);
    EXPECT_EQ(brushColour(), 0xFFFFFFu);

    const CRect r = windowRect(*combo);
    // The move is at (10, 5) inside the face, well left of the button, yet it is enough to show
    // the hover image.
    mouse(*combo, QEvent::MouseMove, CPoint(r.left + 10, r.top + 5), Qt::NoButton);
    EXPECT_TRUE(showsButton(kHover));
    EXPECT_FALSE(showsButton(kNormal));
    // The press opens the list, and the pushed image stays for as long as the list is dropped.
    mouse(*combo, QEvent::MouseButtonPress, CPoint(r.left + 10, r.top + 5), Qt::LeftButton);
    EXPECT_TRUE(combo->GetDroppedState());
    EXPECT_TRUE(showsButton(kPushed));
    // The list holds the capture and takes the release; closing it lets the
    // button up again.
    combo->ShowDropDown(FALSE);
    EXPECT_FALSE(showsButton(kPushed));
}

// Checks single pixels of the empty face against fixed colours: frame lines, corners, the dark
// bottom line, the white field, and the parent's picture where the frame leaves it uncovered.
TEST_F(ComboCtrlTest, TheFaceIsTheFieldAndFrameOverTheParentsBackground) {
    make(0);
    const Image shown = face();
    // x is the button column's left edge. Frame points on the field side are placed from x, and
    // those past the button are placed from right.
    const int right = shown.width, bottom = shown.height, x = right - kButtonWidth;
    // 19 rows = two frame rows above, a 13-pixel field, and four rows below; the ink test further
    // down relies on the same 2 and 4.
    ASSERT_EQ(bottom, 19) << "a 13-pixel field";
    struct Point {
        int x, y;
        COLORREF colour;
    };
    const Point points[] = {
        // The grey lines; each stops short of its end point.
        {2, 0, 0x9E9E9E},
        {x - 1, 0, 0x9E9E9E},
        {2, bottom - 3, 0x9E9E9E},
        {1, 1, 0x9E9E9E},
        {1, bottom - 4, 0x9E9E9E},
        // The light lines.
        {2, 1, 0xCFCFCF},
        {x - 2, 1, 0xCFCFCF},
        {2, bottom - 4, 0xCFCFCF},
        {x - 1, 1, 0xCFCFCF},
        {x - 1, bottom - 4, 0xCFCFCF},
        {0, 2, 0xCFCFCF},
        {0, bottom - 4, 0xCFCFCF},
        {3, bottom - 1, 0xCFCFCF},
        {right - 4, bottom - 1, 0xCFCFCF},
        // The corners.
        {0, bottom - 3, 0xDBDBDB},
        {1, bottom - 2, 0xC3C3C3},
        {2, bottom - 1, 0xDBDBDB},
        {right - 3, bottom - 1, 0xE0E0E0},
        {right - 2, bottom - 2, 0xC5C5C5},
        {right - 1, bottom - 3, 0xC5C5C5},
        {1, bottom - 3, 0x888888},
        {2, bottom - 2, 0x888888},
        // The dark bottom line.
        {3, bottom - 2, 0x707070},
        {right - 3, bottom - 2, 0x707070},
        // The white field and the parent's picture outside the frame.
        {10, 8, 0xFFFFFF},
        {x - 3, bottom - 4, 0xFFFFFF},
        {0, 0, placeColour(20, 20)},
        {1, bottom - 1, placeColour(21, 20 + bottom - 1)},
    };
    // EXPECT keeps the loop going, so every wrong pixel is reported with its point.
    for (const Point& p : points) {
        EXPECT_EQ(shown.at(p.x, p.y), p.colour) << "at " << p.x << ", " << p.y;
    }
}

// Three items fit, so there is no bar and the list is exactly as wide as the face. Thirty items
// need the bar: the list narrows by the width of artwork 4048, and the bar fills the gap up to the
// face's right edge.
TEST_F(ComboCtrlTest, AListThatFitsHasNoBarAndALongOneGivesTheBarItsWidth) {
    struct Case {
        int items;
        bool bar;
    };
    // Each case calls make again, so the long list does not inherit the short list's drop.
    for (const Case c : {Case{3, false}, Case{30, true}}) {
        SCOPED_TRACE(c.items);
        make(c.items);
        const CRect face = windowRect(*combo);
        drop();
        const CRect list = windowRect(combo->list());
        EXPECT_EQ(combo->list().IsBarShown(), c.bar);
        EXPECT_EQ(::IsWindowVisible(bar()) != FALSE, c.bar);
        if (!c.bar) {
            EXPECT_EQ(list.Width(), face.Width());
            EXPECT_TRUE(combo->list().GetBarRect().IsRectEmpty());
        } else {
            const int width = artworkImage(4048).width;
            EXPECT_EQ(list.Width(), face.Width() - width);
            // The bar sits right of the list with the same top and bottom. List plus bar together
            // span the face's width.
            EXPECT_EQ(windowRect(bar()), CRect(list.right, list.top, face.right, list.bottom));
            CRect inList = windowRect(bar());
            combo->list().ScreenToClient(&inList);
            // GetBarRect reports the bar in list client coordinates, even though the bar is its
            // own window lying to the right of the list.
            EXPECT_EQ(combo->list().GetBarRect(), inList);
            // Closing hides the bar with the list.
            combo->ShowDropDown(FALSE);
            EXPECT_FALSE(::IsWindowVisible(bar()));
            // Once the list is closed, GetBarRect is empty again, just as it is for a list that
            // fits.
            EXPECT_TRUE(combo->list().GetBarRect().IsRectEmpty());
        }
    }
}

// Created 80 high, the combo would drop a short list. SetDropListHeight(200) makes the client area
// exactly 200, which still does not hold 12 rows, so the bar shows and spans the list's full
// window height.
TEST_F(ComboCtrlTest, ADropListHeightGrowsAShortListThatScrolls) {
    make(12, 140, 80);
    combo->SetDropListHeight(200);
    drop();
    CRect client;
    combo->list().GetClientRect(&client);
    EXPECT_EQ(client.Height(), 200);
    EXPECT_TRUE(combo->list().IsBarShown());
    EXPECT_EQ(windowRect(bar()).Height(), windowRect(combo->list()).Height());
}

// A row is higher than the ink of a Chinese or Japanese name in the list's
// font, whose glyphs come from a taller face than the font's cell: rows of
// the language list do not run into each other.
TEST_F(ComboCtrlTest, TheRowsAreHigherThanTheInkOfChineseAndJapaneseNames) {
    const CString names[] = {u"简体中文", u"繁體中文", u"日本語"};
    make(0);
    for (const CString& name : names) combo->AddString(name);
    drop();
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap picture;
    // A 100 x 40 bitmap at 32 bits per pixel, with no initial bits; FillSolidRect makes it white
    // before each name.
    ASSERT_TRUE(picture.CreateBitmap(100, 40, 1, 32, nullptr));
    CBitmap* old = dc.SelectObject(&picture);
    dc.SelectObject(CLangDictionary::Instance().GetMediumFont());
    for (const CString& name : names) {
        SCOPED_TRACE(name.toUtf8());
        dc.FillSolidRect(0, 0, 100, 40, 0xFFFFFF);
        // Drawing from y = 10 leaves room above the line, so ink that rises above the font's cell
        // is still counted.
        CRect place(0, 10, 100, 40);
        dc.DrawText(name, &place, DT_SINGLELINE | DT_NOPREFIX);
        // With top starting at 40 and bottom at -1, a name that leaves no ink gives top > bottom
        // and fails the ASSERT.
        int top = 40, bottom = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 100; ++x)
                if (dc.GetPixel(x, y) != 0xFFFFFF) top = std::min(top, y), bottom = std::max(bottom, y);
        ASSERT_LE(top, bottom) << "no ink";
        EXPECT_GT(itemRect(0).Height(), bottom - top + 1);
    }
    // The original bitmap goes back into the DC before the DC and the picture are destroyed.
    dc.SelectObject(old);
}

// The face's field holds the whole ink of its text, Thai vowel and tone
// marks from the taller fallback face and the accents of capitals included:
// no text is drawn over the frame's lines above or below the field.
TEST_F(ComboCtrlTest, TheFieldHoldsTheWholeInkOfItsText) {
    for (const char16_t* text : {u"ไม่เข้ารหัส", u"Ändern", u"Not encrypted"}) {
        SCOPED_TRACE(CString(text).toUtf8());
        make(0);
        // The empty face is the reference: every pixel that differs once the text is selected
        // counts as the text's ink.
        const Image empty = face();
        combo->AddString(text);
        combo->SetCurSel(0);
        const Image shown = face();
        int top = shown.height, bottom = -1;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                if (shown.at(x, y) != empty.at(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
        ASSERT_LE(top, bottom) << "no ink";
        EXPECT_GE(top, 2) << "the frame's two lines above the field";
        // On the 19-row face these bounds keep the ink within rows 2 to 15.
        EXPECT_LE(bottom, shown.height - 4) << "the frame's lines below the field";
    }
}

TEST_F(ComboCtrlTest, ItemsAreDrawnOnTheirColoursAndTheSelectionInBlue) {
    make(4);
    // Only items 0 and 1 get a colour; items 2 and 3 have no entry and show white.
    combo->m_ItemColors = {0xAFAFAF, 0xAFAFAF};
    drop();
    struct Case {
        int selected;
        int item;
        COLORREF colour;
    };
    // Index -1 selects nothing. A selected row shows the selection colour over its own grey, and
    // the unselected item 1 keeps its grey.
    const Case cases[] = {
        {-1, 0, 0xAFAFAF}, {-1, 2, 0xFFFFFF}, {0, 0, 0x6A240A}, {0, 1, 0xAFAFAF}, {2, 2, 0xEB5F29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "selected " << c.selected << ", item " << c.item);
        combo->list().SetCurSel(c.selected);
        combo->list().UpdateWindow();
        const CRect item = itemRect(c.item);
        // Samples x = 3 at the row's vertical centre.
        EXPECT_EQ(listPixel(3, item.CenterPoint().y), c.colour);
    }
}

// The expected width is the widest of the three item texts measured in the medium font. With
// fitting on, the 60-pixel combo grows to kButtonWidth + that width + 15; with fitting off it
// stays 60.
TEST_F(ComboCtrlTest, ANarrowComboWidensToItsWidestTextUnlessFittingIsOff) {
    const char16_t* prefix = u"A rather long text for a narrow combo ";
    int textWidth = 0;
    {
        // The block scope releases the selector and the DC before any combo is made.
        CClientDC dc(&parent);
        PrettyUI::Helpers::CGdiObjectSelector selector(&dc);
        selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
        for (const char16_t* last : {u"A", u"B", u"C"}) {
            textWidth = std::max(textWidth, static_cast<int>(dc.GetTextExtent(CString(prefix) + CString(last)).cx));
        }
    }
    for (const bool fit : {true, false}) {
        SCOPED_TRACE(fit);
        make(3, 60, 150, prefix);
        combo->SetFitWidth(fit);
        drop();
        // For example, a widest text of 250 gives 20 + 250 + 15 = 285.
        EXPECT_EQ(windowRect(*combo).Width(), fit ? kButtonWidth + textWidth + 15 : 60);
    }
}

// "ITEM B" differs only in case and "item" is only a prefix, so neither moves the selection from 0
// or 2; only the exact "item C" selects index 2.
TEST_F(ComboCtrlTest, SelectItemByTextTakesOnlyAnExactMatch) {
    make(3);
    combo->SetCurSel(0);
    combo->SelectItemByText(u"ITEM B");
    EXPECT_EQ(combo->GetCurSel(), 0);
    combo->SelectItemByText(u"item C");
    EXPECT_EQ(combo->GetCurSel(), 2);
    combo->SelectItemByText(u"item");
    EXPECT_EQ(combo->GetCurSel(), 2);
}

// The thumb is found by locating artwork 4045 in the bar's image. The test presses 5 pixels into
// it, drags 40 pixels down and releases. The list stays open with nothing chosen, its top row has
// moved, the thumb has moved down, and the list still holds the capture.
TEST_F(ComboCtrlTest, DraggingTheThumbOfTheDroppedListScrollsItAndKeepsItOpen) {
    make(30);
    drop();
    ASSERT_TRUE(combo->list().IsBarShown());
    const CRect barRect = combo->list().GetBarRect();
    // With its last argument true, placeOf gives the thumb's offset down the bar, which is added
    // to barRect.top to aim the press.
    const int thumbTop = placeOf(bar(), artworkImage(4045), kKeyWhite, true);
    ASSERT_GT(thumbTop, 0);
    const CPoint grip = onList(barRect.left + 7, barRect.top + thumbTop + 5);
    const Qt::MouseButtons held = Qt::LeftButton;
    mouse(combo->list(), QEvent::MouseButtonPress, grip, held);
    EXPECT_TRUE(combo->GetDroppedState());
    mouse(combo->list(), QEvent::MouseMove, CPoint(grip.x, grip.y + 40), held);
    mouse(combo->list(), QEvent::MouseButtonRelease, CPoint(grip.x, grip.y + 40), Qt::NoButton);
    EXPECT_TRUE(combo->GetDroppedState());
    EXPECT_GT(combo->list().GetTopIndex(), 0);
    EXPECT_GT(placeOf(bar(), artworkImage(4045), kKeyWhite, true), thumbTop);
    EXPECT_EQ(combo->GetCurSel(), -1) << "nothing chosen";
    EXPECT_EQ(::GetCapture(), combo->list().m_hWnd);
}

TEST_F(ComboCtrlTest, AWheelNotchMovesTheListAndTheBar) {
    make(30);
    drop();
    const Image thumb = artworkImage(4045);
    const int before = placeOf(bar(), thumb, kKeyWhite, true);
    // The high word carries the wheel delta, here minus one notch cast to WORD; the key state and
    // lParam are 0.
    combo->list().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(combo->list().GetTopIndex(), 4) << "a line, then the list's own three";
    const int after = placeOf(bar(), thumb, kKeyWhite, true);
    EXPECT_GT(after, before);
    // Running UpdateBar again and seeing the thumb unmoved shows the notch had already brought the
    // bar fully up to date.
    combo->list().UpdateBar();
    EXPECT_EQ(placeOf(bar(), thumb, kKeyWhite, true), after) << "the bar followed the whole notch";
    // Back up to the top: the bar follows all the way.
    combo->list().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(combo->list().GetTopIndex(), 0);
    EXPECT_EQ(placeOf(bar(), thumb, kKeyWhite, true), before);
}

// The list is closed and reopened with three colours in turn. The list window and bar window stay
// the same, the bar stays shown, the width is narrowed only once, and row 5 shows each new colour.
// Returning to 0xAFAFAF after another colour checks that the colour is replaced in both
// directions.
TEST_F(ComboCtrlTest, TheListIsSubclassedOnceAndRecolouredAtEveryDropDown) {
    make(30);
    drop();
    const HWND list = combo->list();
    const HWND firstBar = bar();
    ASSERT_TRUE(combo->list().IsSubclassed());
    for (const COLORREF colour : {0xAFAFAFu, 0x80C0FFu, 0xAFAFAFu}) {
        SCOPED_TRACE(colour);
        combo->ShowDropDown(FALSE);
        // Every one of the 30 items gets the colour before the drop, so row 5 must show it.
        combo->m_ItemColors.assign(30, colour);
        drop();
        EXPECT_EQ(combo->list().m_hWnd, list);
        EXPECT_EQ(bar(), firstBar);
        EXPECT_TRUE(combo->list().IsBarShown());
        // If the narrowing accumulated, each reopening would take another bar width off the list;
        // measuring against the face catches that.
        EXPECT_EQ(windowRect(list).Width(), windowRect(*combo).Width() - artworkImage(4048).width)
            << "narrowed once for each drop-down";
        EXPECT_EQ(listPixel(3, itemRect(5).CenterPoint().y), colour);
    }
}

}  // namespace
