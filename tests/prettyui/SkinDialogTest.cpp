// The skinned dialog as a window: its size and region, caption areas,
// dragging, the exit poll, erasing and the background it hands its children.
#include "prettyui/dialogs/SkinDialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "DibPixels.h"
#include "SkinDialogProbe.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/ToolkitMessages.h"

namespace {

using prettytest::kSkinSize;
using prettytest::SkinDialogProbe;

// Runs `action` from the event loop of the UI thread: inside the modal loop
// about to start.
void later(std::function<void()> action) {
    // A queued call runs only once an event loop handles the application's events. In these tests
    // that is the modal loop that DoModal is about to start.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

// DoModal that a fault cannot hang: after 20 seconds the dialog ends with -2.
INT_PTR runModal(CDialog& dialog) {
    // The timer lives on the stack until DoModal returns, so the timeout can fire only during this
    // dialog's loop.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
    guard.start(20000);
    return dialog.DoModal();
}

// Maps the screen point to the widget's local position and delivers the event synchronously with
// sendEvent, so its effects can be seen as soon as the call returns. If the window has no widget,
// the ASSERT returns early.
void sendMouse(HWND window, QEvent::Type type, QPoint screen, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QWidget* widget = platform::gui::windowWidget(window);
    ASSERT_NE(widget, nullptr);
    QMouseEvent event(type, QPointF(widget->mapFromGlobal(screen)), QPointF(screen), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

QPoint screenOf(const CWnd& window, CPoint client) {
    // `client` is a by-value copy, so converting it in place leaves the caller's point unchanged.
    window.ClientToScreen(&client);
    return QPoint(client.x, client.y);
}

// Presses and releases the left button at a client point, without moving.
void clickAt(const CWnd& window, CPoint client) {
    const QPoint at = screenOf(window, client);
    // The press lists the left button as held and the release lists none, both at the same point,
    // so no move is seen between them.
    sendMouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(window, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

using SkinDialog = prettytest::SkinDialogTest;

TEST_F(SkinDialog, InitialisationSizesTheWindowToThePictureInItsPlaceAndCutsTheCorners) {
    SkinDialogProbe dialog(0x3F);
    ASSERT_TRUE(dialog.Create(prettytest::kSkinTemplate));
    CRect window;
    dialog.GetWindowRect(&window);
    // The template placed it centred on the screen at its own size.
    const CPoint placed((GetSystemMetrics(SM_CXSCREEN) - 120) / 2, (GetSystemMetrics(SM_CYSCREEN) - 90) / 2);
    EXPECT_EQ(window, CRect(placed, kSkinSize));
    CRect client;
    dialog.GetClientRect(&client);
    EXPECT_EQ(client, CRect(CPoint(0, 0), kSkinSize)) << "no frame";
    EXPECT_EQ(clock.running(), 1u) << "the exit poll";

    CRgn region;
    // GetWindowRgn copies into an existing region, so an empty one is created first to receive it.
    ASSERT_TRUE(region.CreateRectRgn(0, 0, 0, 0));
    ASSERT_NE(dialog.GetWindowRgn(region), ERROR);
    const int w = kSkinSize.cx;
    const int h = kSkinSize.cy;
    struct Case {
        CPoint at;
        bool inside;
    };
    // The four corner pixels and (2, 2) fall in the cut corners, so they are outside. The middle
    // of each edge, (4, 4) and (w - 5, h - 5) must be inside.
    const Case cases[] = {{{0, 0}, false},         {{w - 1, 0}, false},     {{0, h - 1}, false},
                          {{w - 1, h - 1}, false}, {{2, 2}, false},         {{w / 2, 0}, true},
                          {{0, h / 2}, true},      {{w - 1, h / 2}, true},  {{w / 2, h - 1}, true},
                          {{4, 4}, true},          {{w - 5, h - 5}, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(region.PtInRegion(c.at) != FALSE, c.inside) << c.at.x << ", " << c.at.y;
    }
}

// A dialog on a picture from the resources that keeps its rectangle and has
// no caption areas.
class PictureDialog : public dialogs::CSkinDialog {
public:
    PictureDialog() : CSkinDialog(prettytest::kSkinTemplate, dialogs::IID_TopBackground, PrettyUI::CDIB::SIT_PNG) {}

protected:
    // Returning false sets no region, which is why GetWindowRgn later reports ERROR.
    bool CreateWindowRegion(CRgn&) override { return false; }
    bool GetCaptionButtons(std::vector<dialogs::CaptionButton>&) override { return false; }
};

TEST_F(SkinDialog, PictureFromTheResourcesSizesTheWindowAndNoRegionLeavesItRectangular) {
    PictureDialog dialog;
    ASSERT_TRUE(dialog.Create(prettytest::kSkinTemplate));
    CRect client;
    dialog.GetClientRect(&client);
    // The client takes the picture's size, not the template's 120 x 90.
    EXPECT_EQ(client, CRect(0, 0, 517, 69));
    CRgn region;
    ASSERT_TRUE(region.CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(dialog.GetWindowRgn(region), ERROR);
}

TEST_F(SkinDialog, ClickOnTheCloseBoxEndsTheModalLoopWithCancel) {
    const int w = kSkinSize.cx;
    struct Case {
        const char* name;
        int style;
        CPoint at;
        INT_PTR result;
    };
    const Case cases[] = {
        {"close box at the top of a body without band", 0x04, {w - 10, 2}, IDCANCEL},
        {"close box below the top band", 0x05, {w - 18, 57}, IDCANCEL},
        {"close box's last pixel", 0x05, {w - 6, 69}, IDCANCEL},
        {"beside the close box", 0x05, {w - 19, 60}, IDOK},
        {"below the close box", 0x05, {w - 10, 70}, IDOK},
        {"no body, no close box", 0x01, {w - 10, 60}, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkinDialogProbe dialog(c.style);
        QPoint clickedAt;
        // onInit runs inside DoModal before its loop starts. `later` holds the click back until
        // the loop runs, when the dialog is shown and can take input.
        dialog.onInit = [&](SkinDialogProbe& d) {
            later([&] {
                clickedAt = screenOf(d, c.at);
                clickAt(d, c.at);
                // Not a caption area: end it another way.
                if (d.captionPresses.empty()) d.EndDialog(IDOK);
            });
        };
        EXPECT_EQ(runModal(dialog), c.result);
        if (!dialog.captionPresses.empty()) {
            EXPECT_EQ(dialog.captionPresses.size(), 1u);
            // Handed the press's screen point.
            EXPECT_EQ(QPoint(dialog.captionPresses[0].x, dialog.captionPresses[0].y), clickedAt);
        }
    }
}

TEST_F(SkinDialog, PressAnywhereElseMovesTheWindowByThePointerDelta) {
    SkinDialogProbe dialog(0x3F);
    ASSERT_TRUE(dialog.Create(prettytest::kSkinTemplate));
    dialog.ShowWindow(SW_SHOW);
    CRect before;
    dialog.GetWindowRect(&before);
    const QPoint press = screenOf(dialog, CPoint(200, 150));
    sendMouse(dialog, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    sendMouse(dialog, QEvent::MouseMove, press + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
    sendMouse(dialog, QEvent::MouseMove, press + QPoint(-15, 35), Qt::NoButton, Qt::LeftButton);
    sendMouse(dialog, QEvent::MouseButtonRelease, press + QPoint(-15, 35), Qt::LeftButton, Qt::NoButton);
    CRect after;
    dialog.GetWindowRect(&after);
    // The window follows the pointer's offset from the press, not the sum of the moves: the final
    // offset (-15, 35) sets the place.
    EXPECT_EQ(after, CRect(CPoint(before.left - 15, before.top + 35), kSkinSize));
    EXPECT_TRUE(dialog.IsWindowVisible()) << "a drag does not end the dialog";
}

TEST_F(SkinDialog, ExitEventEndsNestedDialogsWithinTwoTicks) {
    SkinDialogProbe outer(0x37);
    SkinDialogProbe inner(0x37, kSkinSize, &outer);
    // -3 differs from both the guard's -2 and IDCANCEL, so an inner dialog that never ran, or that
    // hung, shows up in the result.
    INT_PTR innerResult = -3;
    outer.onInit = [&](SkinDialogProbe&) {
        later([&] {
            // This second queued call runs inside the inner dialog's modal loop. One second passes
            // with no exit, then the exit is signalled and two more seconds pass, and both loops
            // must end with IDCANCEL.
            later([&] {
                clock.advance(1000);
                host.exitSignalled = true;
                clock.advance(2000);
            });
            innerResult = runModal(inner);
        });
    };
    EXPECT_EQ(runModal(outer), IDCANCEL);
    EXPECT_EQ(innerResult, IDCANCEL);
}

TEST_F(SkinDialog, EveryTimerAsksForTheExitEvent) {
    SkinDialogProbe dialog(0x04);
    ASSERT_TRUE(dialog.Create(prettytest::kSkinTemplate));
    dialog.ShowWindow(SW_SHOW);
    // With the exit poll killed, only timer 7 is left, running every 50 ms. Ten of its ticks pass
    // with no exit signalled, and then a single tick after the signal must end the dialog.
    dialog.KillTimer(SkinDialogProbe::TIMER_EXIT_POLL);
    dialog.SetTimer(7, 50);
    clock.advance(500);
    EXPECT_TRUE(dialog.IsWindowVisible()) << "no exit event: the dialog stays";
    host.exitSignalled = true;
    clock.advance(50);
    EXPECT_FALSE(dialog.IsWindowVisible()) << "a modeless dialog that ends hides";
}

TEST_F(SkinDialog, ErasesWithItsPictureAndHandsItToItsChildren) {
    SkinDialogProbe dialog(0x3F);
    ASSERT_TRUE(dialog.Create(prettytest::kSkinTemplate));
    dialog.ShowWindow(SW_SHOW);
    dialog.UpdateWindow();
    const HDC dc = GetWindowDC(dialog);
    // The dialog has no frame, so window DC coordinates match picture coordinates. Each picture
    // value is repacked from red-high to COLORREF order, as in the pixel helpers.
    for (const CPoint at : {CPoint(200, 20), CPoint(30, 120), CPoint(200, 200), CPoint(350, 280)}) {
        const uint32_t pixel = prettytest::pictureAt(dialog.picture(), at.x, at.y);
        EXPECT_EQ(GetPixel(dc, at.x, at.y), RGB(pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF))
            << at.x << ", " << at.y;
    }
    ReleaseDC(dialog, dc);

    PrettyUI::Controls::IBackground* answer = nullptr;
    // The caller passes the address of an IBackground pointer in LPARAM. The dialog writes itself
    // there and returns 0.
    EXPECT_EQ(dialog.SendMessage(PrettyUI::UWM_GET_BACKGROUND, 0, reinterpret_cast<LPARAM>(&answer)), 0);
    EXPECT_EQ(answer, static_cast<PrettyUI::Controls::IBackground*>(&dialog));
}

}  // namespace
