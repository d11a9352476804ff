// The transparent static text: alignment by style, and the hover and leave
// notifications to its parent.
#include <gtest/gtest.h>

#include <set>

#include "ControlHosts.h"
#include "platform_gui/ui/Controls.h"
#include "prettyui/DisabledLook.h"
#include "prettyui/TransparentStatic.h"

namespace {

using prettytest::RecordingParent;
using prettytest::Sent;
using PrettyUI::Controls::CTransparentStatic;

const CRect kParentOnScreen(100, 100, 340, 160);
// A 200 by 20 static at (10, 10) in the parent's client area.
const CRect kStatic(10, 10, 210, 30);

TEST(TransparentStatic, AlignsRightBeforeCentre) {
    prettytest::DictionaryFonts fonts;
    prettytest::BackgroundWindow parent(kParentOnScreen);
    struct Case {
        const char* name;
        DWORD style;
        // Bounds are in the static's own pixels, from 0 to its width of 200.
        int from, to;  // where the text's ink must lie
    };
    const Case cases[] = {
        {"left", 0, 0, 60},
        {"centre", SS_CENTER, 70, 130},
        {"right", SS_RIGHT, 140, 200},
        {"centre and right", SS_CENTER | SS_RIGHT, 140, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTransparentStatic text;
        ASSERT_TRUE(text.Create(WC_STATIC, u"MMMM", WS_CHILD | WS_VISIBLE | c.style, kStatic, &parent, 4));
        const QImage image = prettytest::shown(text);
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                // A pixel counts as ink when it differs from the parent's background at the same
                // place. The image's (x, y) is shifted by the static's origin to find that place.
                if (prettytest::colourAt(image, x, y) != prettytest::placeColour(kStatic.left + x, kStatic.top + y)) {
                    // Records the first and last columns holding any ink.
                    if (first < 0) first = x;
                    last = x;
                }
            }
        }
        EXPECT_GE(first, c.from);
        EXPECT_LT(last, c.to);
        // first stays -1 when no pixel differs, which would also pass the bounds above.
        EXPECT_GE(first, 0) << "no text drawn";
    }
}

// A disabled label greys, so that it reads as unavailable together with the
// control it names; enabled again, it takes its own colour back.
TEST(TransparentStatic, DrawsItsTextGreyWhileDisabled) {
    prettytest::DictionaryFonts fonts;
    prettytest::BackgroundWindow parent(kParentOnScreen);
    CTransparentStatic text;
    ASSERT_TRUE(text.Create(WC_STATIC, u"MMMM", WS_CHILD | WS_VISIBLE, kStatic, &parent, 4));
    text.SetTextColor(RGB(0, 0, 0));
    // Collects each distinct colour in the static's current rendering.
    const auto colours = [&] {
        std::set<COLORREF> shown;
        const QImage image = prettytest::shown(text);
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y) shown.insert(prettytest::colourAt(image, x, y));
        return shown;
    };
    EXPECT_TRUE(colours().count(RGB(0, 0, 0)));
    text.EnableWindow(FALSE);
    const std::set<COLORREF> disabled = colours();
    // While disabled, black is gone completely and the shared disabled colour appears instead.
    EXPECT_FALSE(disabled.count(RGB(0, 0, 0)));
    EXPECT_TRUE(disabled.count(PrettyUI::kDisabledTextColour));
    text.EnableWindow(TRUE);
    EXPECT_TRUE(colours().count(RGB(0, 0, 0)));
}

TEST(TransparentStatic, TellsItsParentOfHoverAndLeaveOnceEach) {
    RecordingParent parent(kParentOnScreen, {PrettyUI::WM_STATIC_HOVER, PrettyUI::WM_STATIC_LEAVE});
    CTransparentStatic text;
    ASSERT_TRUE(text.Create(WC_STATIC, u"link", WS_CHILD | WS_VISIBLE, kStatic, &parent, 4));
    // lParam packs x in the low word and y in the high word. The same values come back in the
    // hover notification.
    text.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(7, 9));
    text.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(8, 9));
    // Two moves give a single hover, and two leaves give a single leave. A move after a leave
    // hovers again.
    text.SendMessage(WM_MOUSELEAVE);
    text.SendMessage(WM_MOUSELEAVE);
    text.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(1, 2));

    // wParam carries the CWnd pointer of the static, not its HWND.
    const auto self = reinterpret_cast<WPARAM>(static_cast<CWnd*>(&text));
    EXPECT_EQ(parent.sent, (std::vector<Sent>{{PrettyUI::WM_STATIC_HOVER, self, 7 | 9 << 16},
                                              {PrettyUI::WM_STATIC_LEAVE, self, 0},
                                              {PrettyUI::WM_STATIC_HOVER, self, 1 | 2 << 16}}));
}

}  // namespace
