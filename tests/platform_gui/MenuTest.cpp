// Popup menus: TrackPopupMenu's answers, measuring before drawing, the
// selection drawn on the way, and a menu whose owner goes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "WindowTestSupport.h"
#include "platform_gui/ui/CMenu.h"

namespace {

using testsupport::RecordingWnd;

// Every item is measured at this height, and itemPoint steps down by it to find an item's row.
constexpr int kItemHeight = 20;
constexpr int kFrame = 3;  // the popup's frame
// The popup's top-left corner. itemPoint computes screen points from it, so the menu must open
// here for clicks to land on items.
constexpr POINT kAt{100, 100};

// An owner-drawn menu like the version menu: a title with id -1 and three
// items with ids 1 to 3. It records its calls in order.
class TestMenu : public CMenu {
public:
    // Each entry is "measure N", "draw N" or "select N", with N the item id, and a trailing "+"
    // when the item is drawn selected.
    std::vector<std::string> calls;

    // The title takes index 0 with id -1 (stored cast to UINT_PTR), so indexes 1 to 3 carry ids 1
    // to 3.
    TestMenu() {
        CreatePopupMenu();
        AppendMenu(MF_OWNERDRAW, static_cast<UINT_PTR>(-1));
        for (UINT_PTR id = 1; id <= 3; ++id) AppendMenu(MF_OWNERDRAW, id);
    }
    // Each item is 80 wide, so itemPoint's offset of 40 lands in the middle of a row.
    void MeasureItem(LPMEASUREITEMSTRUCT item) override {
        calls.push_back("measure " + std::to_string(static_cast<int>(item->itemID)));
        item->itemWidth = 80;
        item->itemHeight = kItemHeight;
    }
    // A full draw is recorded as "draw"; any other action, such as a selection change, is recorded
    // as "select".
    void DrawItem(LPDRAWITEMSTRUCT item) override {
        const bool whole = item->itemAction == ODA_DRAWENTIRE;
        const bool selected = (item->itemState & ODS_SELECTED) != 0;
        calls.push_back(std::string(whole ? "draw " : "select ") + std::to_string(static_cast<int>(item->itemID)) +
                        (selected ? "+" : ""));
    }
};

// The screen point in the middle of item `index`.
QPoint itemPoint(int index) {
    // For index 3 the point is (100 + 3 + 40, 100 + 3 + 60 + 10), which is (143, 173).
    return QPoint(kAt.x + kFrame + 40, kAt.y + kFrame + index * kItemHeight + kItemHeight / 2);
}

// The screen point is turned into coordinates local to the owner's widget. A press reports the
// left button as held, a release reports none, and a move carries no button at all.
void sendMouse(HWND window, QEvent::Type type, QPoint screen) {
    QWidget* widget = platform::gui::windowWidget(window);
    ASSERT_NE(widget, nullptr);
    const QPoint local = screen - widget->mapToGlobal(QPoint(0, 0));
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(screen), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void sendKey(HWND window, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(platform::gui::windowWidget(window), &event);
}

class Menu : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(owner.createPopup(CRect(50, 50, 450, 350))); }

    // Tracks the menu while `act` runs once the loop has started.
    BOOL track(std::function<void()> act) {
        // A zero-delay timer runs `act` from inside TrackPopupMenu's loop. Without it, `act` would
        // finish before the menu was open.
        QTimer::singleShot(0, [act] { act(); });
        // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed.
        return menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD | TPM_NONOTIFY, kAt.x, kAt.y, &owner);
    }

    RecordingWnd owner;
    TestMenu menu;
};

TEST_F(Menu, ReturnsTheClickedIdAsGiven) {
    struct Case {
        const char* name;
        int item;
        BOOL id;
    };
    // The title's id of -1 must come back as -1, not as a large unsigned value.
    for (const Case& c : {Case{"version", 3, 3}, Case{"title", 0, -1}}) {
        SCOPED_TRACE(c.name);
        const BOOL chosen = track([&] {
            sendMouse(owner, QEvent::MouseButtonPress, itemPoint(c.item));
            sendMouse(owner, QEvent::MouseButtonRelease, itemPoint(c.item));
        });
        EXPECT_EQ(chosen, c.id);
    }
}

TEST_F(Menu, IsDismissedByEscapeOrAPressOutside) {
    EXPECT_EQ(track([&] { sendKey(owner, Qt::Key_Escape); }), 0);
    // The press at (80, 80) is above and to the left of the menu's corner at kAt.
    EXPECT_EQ(track([&] { sendMouse(owner, QEvent::MouseButtonPress, QPoint(kAt.x - 20, kAt.y - 20)); }), 0);
}

TEST_F(Menu, MeasuresEveryItemBeforeDrawingAndDrawsTheSelectionAsItMoves) {
    // Moving over item 1 selects it, Down moves to item 2, and Return picks it.
    const BOOL chosen = track([&] {
        sendMouse(owner, QEvent::MouseMove, itemPoint(1));
        sendKey(owner, Qt::Key_Down);
        sendKey(owner, Qt::Key_Return);
    });
    EXPECT_EQ(chosen, 2);
    // All four items are measured before any is drawn. Moving from 1 to 2 redraws item 1
    // unselected before drawing item 2 selected.
    EXPECT_EQ(menu.calls, (std::vector<std::string>{"measure -1", "measure 1", "measure 2", "measure 3", "draw -1",
                                                    "draw 1", "draw 2", "draw 3", "select 1+", "select 1",
                                                    "select 2+"}));
}

TEST_F(Menu, GoesWithItsOwner) {
    const BOOL chosen = track([&] { owner.DestroyWindow(); });
    EXPECT_EQ(chosen, 0);
    menu.calls.clear();
    // With its owner gone, the menu returns 0 without measuring or drawing anything.
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, kAt.x, kAt.y, &owner), 0);
    EXPECT_TRUE(menu.calls.empty());
}

TEST(MenuHandles, StringItemsAndDestroyedMenus) {
    RecordingWnd owner;
    ASSERT_TRUE(owner.createPopup(CRect(50, 50, 450, 350)));
    const HMENU menu = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 40, u"Open"));
    ASSERT_TRUE(AppendMenuW(menu, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 41, u"Exit"));
    // Down from nothing skips nothing, down again skips the separator.
    QTimer::singleShot(0, [&] {
        sendKey(owner, Qt::Key_Down);
        sendKey(owner, Qt::Key_Down);
        sendKey(owner, Qt::Key_Return);
    });
    // Expected 41: the separator is skipped, so the two Down presses select "Open" and then
    // "Exit".
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, kAt.x, kAt.y, 0, owner, nullptr), 41);
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(menu));
    EXPECT_FALSE(AppendMenuW(menu, MF_STRING, 1, u"x"));
    // After DestroyMenu the handle is rejected everywhere: appending fails and tracking returns 0.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, kAt.x, kAt.y, 0, owner, nullptr), 0);
}

}  // namespace
