// The tab strip: layout with overlapping tabs, clicks and their
// notification, the caption boxes, hover, the lock, a change of language and
// the pixels of a drawn tab.
#include "prettyui/SkinTabControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>

#include "ControlHosts.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/DIB.h"
#include "prettyui/ToolkitMessages.h"
#include "support/RealInput.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using prettytest::RecordingParent;
using prettytest::Sent;
using PrettyUI::WM_TAB_SELECTED;
using PrettyUI::Controls::CSkinTabControl;

const CRect kParentOnScreen(100, 100, 620, 160);
const CRect kStrip(0, 0, 503, 25);
const std::vector<CString> kKeys = {u"MsgBackupLog", u"MsgMyDocs", u"MsgMyDesktop"};
constexpr COLORREF kOutline = 0x9E9E9E;

// The width of the key's text in the tabs' font.
int textWidth(const CString& key) {
    CClientDC dc(nullptr);
    CFont* previous = dc.SelectObject(CLangDictionary::Instance().GetMediumFont());
    const int width = dc.GetTextExtent(CLangDictionary::Translate(key)).cx;
    dc.SelectObject(previous);
    return width;
}

// Where each tab starts: from 1, each the last one's text width plus 37 on.
std::vector<int> tabStarts(const std::vector<CString>& keys) {
    std::vector<int> starts;
    int x = 1;
    for (const CString& key : keys) {
        starts.push_back(x);
        x += textWidth(key) + 37;
    }
    return starts;
}

// The main window as the toolkit host gives it: it records the caption
// boxes' messages and keeps itself open.
class MainWindow : public CWnd {
public:
    MainWindow() { EXPECT_TRUE(CreateEx(0, nullptr, u"main", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0)); }
    std::vector<Sent> got;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != WM_CLOSE && message != WM_SYSCOMMAND) return CWnd::OnWndMsg(message, wParam, lParam, result);
        got.push_back(Sent{message, wParam, lParam});
        *result = 0;
        return TRUE;
    }
};

class SkinTabControl : public ::testing::Test {
protected:
    // A strip of the three tabs, `width` wide, the given tab current.
    void create(int selected, int width = kStrip.Width()) {
        ASSERT_TRUE(strip.Create(&parent, 4485, CRect(0, 0, width, kStrip.Height())));
        for (const CString& key : kKeys) strip.AddTab(key);
        strip.SetCurSel(selected);
    }
    void click(int x, int y) { strip.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
    COLORREF pixel(int x, int y) { return prettytest::colourAt(prettytest::shown(strip), x, y); }

    prettytest::DictionaryFonts fonts;
    RecordingParent parent{kParentOnScreen, {WM_TAB_SELECTED}};
    CSkinTabControl strip;
    const std::vector<int> x = tabStarts(kKeys);
};

TEST_F(SkinTabControl, IsTheStripWindowOfItsHeight) {
    create(0);
    CString text;
    strip.GetWindowText(text);
    EXPECT_EQ(text, u"SkinTabControl");
    EXPECT_EQ(strip.GetStyle() & (WS_CHILD | WS_VISIBLE), DWORD{WS_CHILD | WS_VISIBLE});
    EXPECT_EQ(strip.GetDlgCtrlID(), 4485);
    EXPECT_EQ(strip.GetTabHeight(), 25);
}

TEST_F(SkinTabControl, AClickSelectsAnotherTabAndTellsTheParentButNotTheCurrentOne) {
    create(0);
    EXPECT_TRUE(parent.sent.empty()) << "SetCurSel tells nobody";
    click(x[0] + 10, 8);
    EXPECT_TRUE(parent.sent.empty()) << "the current tab";
    EXPECT_EQ(strip.GetCurSel(), 0);
    click(x[2] + 10, 8);
    EXPECT_EQ(parent.sent, (std::vector<Sent>{{WM_TAB_SELECTED, 2, 0}}));
    EXPECT_EQ(strip.GetCurSel(), 2);
    // The new selection is drawn before the parent hears of it: the
    // selected tab's outline lies one column left of its start.
    EXPECT_EQ(pixel(x[2] - 1, 8), kOutline);
}

TEST_F(SkinTabControl, WhereTabsOverlapTheSelectedOneWinsElseTheLeftOne) {
    struct Case {
        const char* name;
        int selected;
        int clickX;  // at y 14, inside both neighbours
        std::vector<Sent> sent;
    };
    const Case cases[] = {
        {"left of two unselected", 2, x[1] + 2, {{WM_TAB_SELECTED, 0, 2}}},
        {"selected right of the other", 1, x[1] + 2, {}},
        {"selected left of the other", 1, x[2] + 2, {}},
        {"selected far away", 0, x[2] + 2, {{WM_TAB_SELECTED, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parent.sent.clear();
        CSkinTabControl fresh;
        ASSERT_TRUE(fresh.Create(&parent, 4485, kStrip));
        for (const CString& key : kKeys) fresh.AddTab(key);
        fresh.SetCurSel(c.selected);
        fresh.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.clickX, 14));
        EXPECT_EQ(parent.sent, c.sent);
    }
}

TEST_F(SkinTabControl, TabsStartingBeyondTheWidthAreNeitherDrawnNorClickable) {
    struct Case {
        const char* name;
        int width;
        bool laidOut;
    };
    for (const Case& c : {Case{"at the width", x[2], false}, Case{"one pixel inside", x[2] + 1, true}}) {
        SCOPED_TRACE(c.name);
        parent.sent.clear();
        CSkinTabControl fresh;
        ASSERT_TRUE(fresh.Create(&parent, 4485, CRect(0, 0, c.width, kStrip.Height())));
        for (const CString& key : kKeys) fresh.AddTab(key);
        // Selected, the last tab's outline reaches one column left of its start.
        fresh.SetCurSel(2);
        const COLORREF edge = prettytest::colourAt(prettytest::shown(fresh), x[2] - 1, 8);
        EXPECT_EQ(edge == kOutline, c.laidOut);
        fresh.SetCurSel(0);
        fresh.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x[2] + 10, 8));
        EXPECT_EQ(parent.sent.size(), c.laidOut ? 1u : 0u);
    }
}

TEST_F(SkinTabControl, TheCaptionBoxesReachTheMainWindowOnlyWithinTheirEdges) {
    testsupport::TestToolkitHost host;
    MainWindow main;
    host.mainWnd = main;
    create(0);
    const Sent close{WM_CLOSE, 0, 0};
    const Sent minimize{WM_SYSCOMMAND, SC_MINIMIZE, 0};
    struct Case {
        int x, y;
        std::vector<Sent> got;
    };
    const Case cases[] = {
        {484, 8, {close}},     {498, 20, {close}},   {499, 10, {}},         {490, 21, {}}, {484, 7, {}},
        {470, 8, {minimize}},  {482, 20, {minimize}}, {483, 10, {}},        {469, 10, {}}, {476, 21, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        main.got.clear();
        click(c.x, c.y);
        // The minimize request is posted.
        QApplication::processEvents();
        EXPECT_EQ(main.got, c.got);
    }
    EXPECT_TRUE(parent.sent.empty());

    host.mainWnd = nullptr;
    click(490, 10);
    click(475, 10);
    QApplication::processEvents();
    EXPECT_TRUE(main.got.empty()) << "no main window, nobody to tell";
}

TEST_F(SkinTabControl, TheHotTabIsLitUntilTheMouseLeaves) {
    create(0);
    // Inside tab 1, left of its text.
    const int px = x[1] + 5, py = 10;
    const COLORREF plain = pixel(px, py);
    strip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(px, py));
    const COLORREF lit = pixel(px, py);
    EXPECT_EQ(GetRValue(lit), std::min(255, GetRValue(plain) + 20));
    EXPECT_EQ(GetBValue(lit), std::min(255, GetBValue(plain) + 20));
    strip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x[0] + 10, 8));
    EXPECT_EQ(pixel(px, py), plain) << "over the current tab nothing is hot";
    strip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(px, py));
    strip.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(pixel(px, py), plain);
}

// Through the window layer's own hover and leave handling: the pointer
// lights the tab under it, a press selects it, and leaving the strip for its
// parent puts the light out.
TEST_F(SkinTabControl, UnderTheMouseTabsLightUpAndAPressSelects) {
    namespace input = testsupport::input;
    create(0);
    const int y = 10;
    const COLORREF plain1 = pixel(x[1] + 5, y), plain2 = pixel(x[2] + 5, y);
    input::move(strip, POINT{x[1] + 5, y});
    EXPECT_NE(pixel(x[1] + 5, y), plain1);
    input::move(strip, POINT{x[2] + 5, y});
    EXPECT_EQ(pixel(x[1] + 5, y), plain1) << "the light moves on";
    EXPECT_NE(pixel(x[2] + 5, y), plain2);
    input::move(strip, POINT{x[2] + 5, kStrip.Height() + 20});
    EXPECT_EQ(pixel(x[2] + 5, y), plain2) << "off the strip, onto its parent";

    input::move(strip, POINT{x[1] + 5, y});
    input::click(strip, POINT{x[1] + 5, y});
    EXPECT_EQ(parent.sent, (std::vector<Sent>{{WM_TAB_SELECTED, 1, 0}}));
    EXPECT_EQ(strip.GetCurSel(), 1);
    EXPECT_EQ(pixel(x[1] - 1, 8), kOutline) << "drawn selected";
    input::move(strip, POINT{x[0] + 5, y});
    input::move(strip, POINT{x[0] + 5, kStrip.Height() + 20});
    input::click(strip, POINT{x[0] + 5, kStrip.Height() + 20});
    EXPECT_EQ(strip.GetCurSel(), 1) << "a click on the parent selects nothing";
    EXPECT_EQ(parent.sent.size(), 1u);
}

TEST_F(SkinTabControl, WhileLockedNeitherHoverNorClicksReact) {
    testsupport::TestToolkitHost host;
    MainWindow main;
    host.mainWnd = main;
    create(0);
    const int px = x[1] + 5, py = 10;
    const COLORREF plain = pixel(px, py);
    strip.SetLocked(true);
    strip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(px, py));
    EXPECT_EQ(pixel(px, py), plain);
    click(px, py);
    click(490, 10);
    click(475, 10);
    QApplication::processEvents();
    EXPECT_EQ(strip.GetCurSel(), 0);
    EXPECT_TRUE(parent.sent.empty());
    EXPECT_TRUE(main.got.empty());

    // Lit before the lock, the tab stays lit through a locked leave.
    strip.SetLocked(false);
    strip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(px, py));
    const COLORREF lit = pixel(px, py);
    ASSERT_NE(lit, plain);
    strip.SetLocked(true);
    strip.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(pixel(px, py), lit);
}

// Restores the dictionary's English texts at the end of the scope.
class LanguageScope {
public:
    explicit LanguageScope(const CString& language) { use(language); }
    ~LanguageScope() { use(u"English"); }

private:
    static void use(const CString& language) {
        CLangDictionary::Instance().SetLanguage(language);
        CLangDictionary::Instance().LoadLanguage();
    }
};

TEST_F(SkinTabControl, RecalcLayoutTakesTheWidthsOfTheNewTexts) {
    create(2);
    ASSERT_EQ(pixel(x[1], 8), kOutline);
    LanguageScope german(u"Deutsch");
    const std::vector<int> germanX = tabStarts(kKeys);
    ASSERT_NE(germanX[1], x[1]) << "the first text must differ in width";
    strip.Invalidate();
    EXPECT_EQ(pixel(x[1], 8), kOutline) << "laid out in English until asked";
    strip.RecalcLayout();
    EXPECT_EQ(pixel(germanX[1], 8), kOutline);
    EXPECT_NE(pixel(x[1], 8), kOutline);
    parent.sent.clear();
    click(germanX[2] - 10, 8);
    EXPECT_EQ(parent.sent, (std::vector<Sent>{{WM_TAB_SELECTED, 1, 2}})) << "hit tests follow";
}

// Whether some pixel of the rectangle has exactly the colour.
bool holds(const QImage& image, const CRect& rect, COLORREF colour) {
    for (int y = rect.top; y < rect.bottom; ++y) {
        for (int x = rect.left; x < rect.right; ++x) {
            if (prettytest::colourAt(image, x, y) == colour) return true;
        }
    }
    return false;
}

// The main window's strip is a few pixels wider than the strip's picture:
// the tab line and the white below it run on to its right end.
TEST_F(SkinTabControl, AStripWiderThanItsPictureContinuesItsLastColumn) {
    create(0, kStrip.Width() + 4);
    const QImage image = prettytest::shown(strip);
    for (int y = 17; y < kStrip.Height(); ++y) {
        SCOPED_TRACE(y);
        const COLORREF last = prettytest::colourAt(image, kStrip.Width() - 1, y);
        EXPECT_EQ(last, y == 17 ? kOutline : last) << "the picture's own line";
        for (int x = kStrip.Width(); x < kStrip.Width() + 4; ++x) EXPECT_EQ(prettytest::colourAt(image, x, y), last);
    }
}

TEST_F(SkinTabControl, TheSelectedTabHasAGreyOutlineAWhiteHighlightAndBlackText) {
    create(1);
    const QImage image = prettytest::shown(strip);
    const int w1 = x[2] - x[1] - 37;
    // Left edge, top edge and slanted right edge of the selected outline.
    EXPECT_EQ(prettytest::colourAt(image, x[1] - 1, 8), kOutline);
    EXPECT_EQ(prettytest::colourAt(image, x[1] + 20, 0), kOutline);
    EXPECT_EQ(prettytest::colourAt(image, x[1] + w1 + 28 + 8, 8), kOutline);
    // The highlight just inside it.
    EXPECT_EQ(prettytest::colourAt(image, x[1], 8), RGB(255, 255, 255));
    EXPECT_EQ(prettytest::colourAt(image, x[1] + 20, 1), RGB(255, 255, 255));
    // An unselected tab's outline starts one row lower, its highlight within.
    EXPECT_EQ(prettytest::colourAt(image, x[0], 8), kOutline);
    EXPECT_EQ(prettytest::colourAt(image, x[0] + 1, 8), RGB(255, 255, 255));
    // Text: black in the selected tab, 0x5D5D5D in the others.
    const CRect selectedText(x[1] + 12, 5, x[1] + 12 + w1, 18);
    const CRect otherText(x[0] + 12, 3, x[0] + 12 + (x[1] - x[0] - 37), 16);
    EXPECT_TRUE(holds(image, selectedText, RGB(0, 0, 0)));
    EXPECT_TRUE(holds(image, otherText, RGB(0x5D, 0x5D, 0x5D)));
    EXPECT_FALSE(holds(image, otherText, RGB(0, 0, 0)));
}

}  // namespace
