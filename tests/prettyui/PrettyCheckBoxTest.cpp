// The skinned check box and radio button: the check box's fitted width and
// value, and the radio button's leaving its state to its owner.
#include "prettyui/PrettyCheckBox.h"

#include <gtest/gtest.h>

#include <functional>

#include "ButtonWindows.h"
#include "prettyui/DisabledLook.h"
#include "prettyui/PrettyRadioButton.h"
#include "support/RealInput.h"

namespace {

using PrettyUI::CPrettyCheckBox;
using PrettyUI::CPrettyRadioButton;
using prettytest::ButtonParent;

// The box width enters the fitted-width sum: 13 + 10 + text width.
constexpr int kBox = 13;  // the check box bitmaps' width

// The black text over the test picture, whose red is 0x80 throughout.
bool textInk(COLORREF colour) {
    return GetRValue(colour) < 0x60;
}

// Collects the shown colours row by row, so two snapshots of the same area can be compared as a
// whole.
std::vector<COLORREF> shownArea(HWND window, const CRect& area) {
    std::vector<COLORREF> pixels;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) pixels.push_back(prettytest::shownPixel(window, x, y));
    }
    return pixels;
}

class PrettyCheckBox : public ::testing::Test {
protected:
    // The first paint fits the check box's width, which asks for another.
    void create(CButton& button, const CString& text, int id, int top = 10,
                const std::function<void()>& beforePaint = [] {}) {
        // The button is created 240 pixels wide, so the width checks only pass if the first paint
        // resizes it.
        ASSERT_TRUE(button.Create(text, WS_CHILD | WS_VISIBLE, CRect(10, top, 250, top + 20), &parent, id));
        // beforePaint runs before the first paint, so an icon set there is counted when the width
        // is fitted.
        beforePaint();
        button.UpdateWindow();
        button.UpdateWindow();
    }
    // Measures the text with the dictionary's medium font in a memory DC, which gives the same
    // width that the fitted-width sum expects.
    static int textWidth(const CString& text) {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CFont* old = dc.SelectObject(CLangDictionary::Instance().GetMediumFont());
        const int width = dc.GetTextExtent(text).cx;
        dc.SelectObject(old);
        return width;
    }
    // Returns the first column with text ink at or right of from, or -1 when there is none.
    static int firstTextColumn(const CWnd& button, int from) {
        CRect client;
        button.GetClientRect(&client);
        client.left = from;
        return prettytest::inkColumns(button, client, textInk).first;
    }

    prettytest::DictionaryFonts fonts;
    ButtonParent parent{CRect(100, 100, 400, 200)};
};

TEST_F(PrettyCheckBox, FitsItsWidthToTheTextAndMakesRoomForAnIcon) {
    const CString text = u"Back up my mail";
    CPrettyCheckBox plain;
    create(plain, text, 1);
    EXPECT_EQ(prettytest::windowWidth(plain), kBox + 10 + textWidth(text));
    // Searching from kBox skips the box's own dark pixels.
    const int plainText = firstTextColumn(plain, kBox);
    ASSERT_GE(plainText, kBox + 5);

    // For each of the four icon ids the box grows by 42 pixels and the text moves 26 pixels right.
    // The search starts at kBox + 22 = 35, where the icon ends.
    for (const WORD icon : {4105, 4106, 4111, 4473}) {
        SCOPED_TRACE(icon);
        CPrettyCheckBox withIcon;
        create(withIcon, text, 2, 40, [&] { withIcon.SetIcon(icon); });
        EXPECT_EQ(prettytest::windowWidth(withIcon), prettytest::windowWidth(plain) + 42);
        // Right of the icon, which ends at 13 + 6 + 16.
        EXPECT_EQ(firstTextColumn(withIcon, kBox + 22), plainText + 26);
    }
}

// The box's text is its label: disabled, it greys with the box.
TEST_F(PrettyCheckBox, ADisabledBoxGreysItsText) {
    CPrettyCheckBox box;
    create(box, u"Back up when connected", 1);
    CRect text;
    box.GetClientRect(&text);
    text.left = kBox + 2;
    // Enabled, some column at or right of kBox + 2 has ink darker than 0x60. Disabled, no such
    // column remains, and some pixel has exactly kDisabledTextColour.
    EXPECT_GE(prettytest::inkColumns(box, text, textInk).first, 0) << "enabled: dark text";
    box.EnableWindow(FALSE);
    box.RedrawWindow();
    EXPECT_EQ(prettytest::inkColumns(box, text, textInk).first, -1) << "disabled: no dark text";
    EXPECT_GE(prettytest::inkColumns(box, text, [](COLORREF c) { return c == PrettyUI::kDisabledTextColour; }).first,
              0);
}

TEST_F(PrettyCheckBox, IsMeasuredAgainOnlyAfterItsOwnSetWindowText) {
    const CString longer = u"A caption a good deal longer than the first";
    CPrettyCheckBox box;
    create(box, u"Short", 1);
    const int first = prettytest::windowWidth(box);

    ::SetWindowTextW(box, longer);
    box.RedrawWindow();
    EXPECT_EQ(prettytest::windowWidth(box), first) << "changed from outside: the first width stays";

    // The class's SetWindowText only marks the box for fitting: the width changes on the next
    // draw, to 13 + 10 + the new text's width.
    box.SetWindowText(longer);
    EXPECT_EQ(prettytest::windowWidth(box), first) << "fitted on the next draw";
    box.RedrawWindow();
    EXPECT_EQ(prettytest::windowWidth(box), kBox + 10 + textWidth(longer));
}

TEST_F(PrettyCheckBox, EveryClickInvertsAndTheClickHandlerSeesTheNewValue) {
    using Input = std::function<void(HWND)>;
    namespace input = testsupport::input;
    // All the clicks land at (4, 4), inside the box.
    const Input click = [](HWND box) { input::click(box, POINT{4, 4}); };
    const Input doubleClick = [](HWND box) { input::doubleClick(box, POINT{4, 4}); };
    const Input space = [](HWND box) { input::key(box, Qt::Key_Space); };
    // Released off the box: no click, so nothing turns.
    const Input pressAndLeave = [](HWND box) {
        input::press(box, POINT{4, 4});
        input::move(box, POINT{4, 40});
        input::release(box, POINT{4, 40});
    };
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        bool checked;
        std::vector<bool> seenByHandler;
    };
    const Case cases[] = {
        {"click", {click}, true, {true}},
        {"two clicks", {click, click}, false, {true, false}},
        {"double click", {doubleClick}, false, {true, false}},
        {"space key", {space}, true, {true}},
        {"space twice", {space, space}, false, {true, false}},
        {"press released elsewhere", {pressAndLeave}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPrettyCheckBox box;
        create(box, u"Box", 1);
        box.SetFocus();
        std::vector<bool> seen;
        // The handler records checked as it sees it during the click, which shows that the value
        // is already inverted when the parent is told. A double click counts as two clicks, {true,
        // false}, and a press released off the box never reaches the handler.
        parent.onClicked = [&] { seen.push_back(box.checked); };
        for (const Input& in : c.inputs) in(box);
        EXPECT_EQ(box.checked, c.checked);
        EXPECT_EQ(seen, c.seenByHandler);
    }
}

TEST_F(PrettyCheckBox, WritingTheValueWaitsForTheNextPaint) {
    CPrettyCheckBox box;
    create(box, u"Box", 1);
    // The area is the box square from (0, 3) to (13, 16).
    const auto boxArea = [&] { return shownArea(box, CRect(0, 3, kBox, 3 + kBox)); };
    const auto unchecked = boxArea();
    // Assigning checked does not repaint: the shown box keeps its old look until RedrawWindow.
    box.checked = true;
    EXPECT_EQ(boxArea(), unchecked);
    box.RedrawWindow();
    EXPECT_NE(boxArea(), unchecked) << "the mark shows";
}

TEST_F(PrettyCheckBox, RadioButtonLeavesItsStateToItsOwner) {
    CPrettyRadioButton radio;
    create(radio, u"Radio", 1);
    const CFont* font = radio.GetFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->m_hObject, CLangDictionary::Instance().GetMediumFont()->m_hObject);
    const auto markArea = [&] { return shownArea(radio, CRect(2, 2, 14, 14)); };
    const auto unchecked = markArea();

    // The parent counts each click, but the radio button's mark stays as it was, because its state
    // is left to its owner.
    testsupport::input::click(radio, POINT{4, 4});
    // Away again, so the mark area shows no hover.
    testsupport::input::move(radio, POINT{4, 60});
    EXPECT_EQ(parent.clicks, 1);
    radio.UpdateWindow();
    EXPECT_EQ(markArea(), unchecked) << "a click does not check it";
    radio.SetFocus();
    testsupport::input::key(radio, Qt::Key_Space);
    EXPECT_EQ(parent.clicks, 2) << "the space key clicks it as the mouse does";
    radio.UpdateWindow();
    EXPECT_EQ(markArea(), unchecked);

    radio.SetCheck(1);
    radio.UpdateWindow();
    EXPECT_NE(markArea(), unchecked);
    radio.SetCheck(0);
    radio.UpdateWindow();
    EXPECT_EQ(markArea(), unchecked);
    // With no icon, the label's ink starts between columns 22 and 24, searching from column 14.
    const int text = firstTextColumn(radio, 14);
    EXPECT_GE(text, 22);
    EXPECT_LE(text, 24);
}

}  // namespace
