// The hover tracking and tip notifications the check box and radio button
// share, and their owner drawing's check of the item type.
#include "prettyui/PrettyButtonBase.h"

#include <gtest/gtest.h>

#include "ButtonWindows.h"
#include "prettyui/PrettyCheckBox.h"
#include "prettyui/PrettyRadioButton.h"
#include "support/ChildProcess.h"
#include "support/ManualTimerClock.h"

namespace {

using prettytest::ButtonParent;

// The fonts object lives as long as each test, and the parent records every notification code it
// receives in its notifications list.
class PrettyButtonBase : public ::testing::Test {
protected:
    void move(CWnd& button, int x, int y) { button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }

    prettytest::DictionaryFonts fonts;
    ButtonParent parent{CRect(100, 100, 300, 200)};
};

// The manual clock is created before the button, so the hover timers run only when advance() is
// called. Trace: the first move pops at once, the tip shows only at 1000 ms, and it does not show
// again while the mouse rests. Only a move to a new point pops and rearms, and leaving pops and
// leaves no timer running.
TEST_F(PrettyButtonBase, TipShowsAfterASecondAtRestAndPopsOnTheNextMoveOrLeave) {
    testsupport::ManualTimerClock clock;
    CPrettyButtonBase button;
    ASSERT_TRUE(button.Create(u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 30), &parent, 7));
    // The base class creates the button as BS_OWNERDRAW even though the style passed in gives no
    // button type.
    EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
    auto& sent = parent.notifications;

    move(button, 5, 5);
    EXPECT_EQ(sent, (std::vector<UINT>{TTN_POP}));
    clock.advance(999);
    EXPECT_EQ(sent.size(), 1u);
    clock.advance(1);
    EXPECT_EQ(sent, (std::vector<UINT>{TTN_POP, TTN_SHOW}));
    clock.advance(5000);
    EXPECT_EQ(sent.size(), 2u) << "shown once for one resting place";

    move(button, 5, 5);
    EXPECT_EQ(sent.size(), 2u) << "a move to the same place changes nothing";
    move(button, 6, 5);
    EXPECT_EQ(sent, (std::vector<UINT>{TTN_POP, TTN_SHOW, TTN_POP}));
    clock.advance(1000);
    EXPECT_EQ(sent.back(), TTN_SHOW) << "the pop allows the next show";

    button.SendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(sent.back(), TTN_POP);
    EXPECT_EQ(clock.running(), 0u);
}

// A failed assertion ends the process with code 255, so each DrawItem call runs in a child
// process; the child's output must begin with the assertion text and name the class's own source
// file.
TEST_F(PrettyButtonBase, AnItemOfAnotherTypeEndsTheProcess) {
    PrettyUI::CPrettyCheckBox box;
    PrettyUI::CPrettyRadioButton radio;
    ASSERT_TRUE(box.Create(u"box", WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 30), &parent, 1));
    ASSERT_TRUE(radio.Create(u"radio", WS_CHILD | WS_VISIBLE, CRect(10, 40, 90, 60), &parent, 2));
    struct Case {
        const char* file;
        CButton* button;
    };
    for (const Case& c : {Case{"PrettyCheckBox.cpp", &box}, Case{"PrettyRadioButton.cpp", &radio}}) {
        SCOPED_TRACE(c.file);
        const auto result = testsupport::runInChild([&] {
            unsetenv("BRIMVEL_MSGBOX_SCRIPT");
            const HDC dc = GetDC(*c.button);
            DRAWITEMSTRUCT item;
            // ODT_STATIC is the mismatched item type that the assertion in DrawItem is expected to
            // reject.
            item.CtlType = ODT_STATIC;
            item.hwndItem = *c.button;
            item.hDC = dc;
            item.rcItem = {0, 0, 80, 20};
            c.button->DrawItem(&item);
        });
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out.rfind("Assertion condition (item->CtlType == ODT_BUTTON) failed in the file \"", 0), 0u)
            << result.out;
        EXPECT_NE(result.out.find(std::string(c.file) + "\" at line "), std::string::npos) << result.out;
    }
}

}  // namespace
