// The HTML viewer dialog: a blank page without a URL, its two ways out and
// the OK button's place.
#include "prettyui/dialogs/IEDialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <string>

#include "FixtureDictionary.h"
#include "operations/BackupReport.h"
#include "operations/HistoryLog.h"
#include "settings/SettingsFixture.h"
#include "support/ManualTimerClock.h"
#include "support/RealInput.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

// The using declarations make the dialog's protected members public, so the tests can reach its
// browser, OK button and scroll controls.
class IEDialogProbe : public dialogs::IEDialog {
public:
    using IEDialog::m_Browser;
    using IEDialog::m_BtnOk;
    using IEDialog::m_ScrollParent;
    using IEDialog::m_ScrollV;

    // Where the bars say the page is.
    CPoint position() const {
        // The horizontal and vertical bar positions are read from the scroll parent, not from the
        // page.
        return CPoint(m_ScrollParent.GetScrollPos(SB_HORZ), m_ScrollParent.GetScrollPos(SB_VERT));
    }
    // Where the page itself is scrolled to.
    CPoint pagePosition() const {
        // The page's own scroll offsets are read from the QTextBrowser inside the browser window.
        const auto* view = platform::gui::windowWidget(m_Browser)->findChild<QTextBrowser*>();
        return CPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    }
    // How far the page can be scrolled.
    CSize pageRoom() const {
        // Content size minus client size is how far the page can move. A page that fits would give
        // zero or less.
        const CSize content = m_Browser.GetContentSize();
        const CSize client = m_Browser.GetClientSize();
        return CSize(content.cx - client.cx, content.cy - client.cy);
    }

    QString text() const {
        return platform::gui::windowWidget(m_Browser)->findChild<QTextBrowser*>()->toPlainText().trimmed();
    }
    // Converts the child's screen rectangle into the dialog's client coordinates.
    CRect childRect(const CWnd& child) const {
        CRect rect;
        child.GetWindowRect(&rect);
        ScreenToClient(&rect);
        return rect;
    }
};

// Runs `action` inside the modal loop about to start.
void later(std::function<void()> action) {
    // A queued call runs when the event loop next dispatches, which for these tests is inside
    // DoModal's loop.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

// Runs `action` in the modal loop once the page the dialog navigated to in
// its initialisation has been reported complete (that report is posted then,
// so it comes before anything posted after the loop started).
void onceComplete(std::function<void()> action) {
    // The outer call runs first in the loop and re-queues the action. That puts the action behind
    // any event posted before the loop started, including the completion report.
    later([action = std::move(action)] { later(action); });
}

// DoModal that a fault cannot hang: after 20 seconds the dialog ends with -2.
INT_PTR runModal(CDialog& dialog) {
    // The timer lives on the stack for the whole DoModal call and fires once after 20000 ms.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&dialog] { dialog.EndDialog(-2); });
    guard.start(20000);
    return dialog.DoModal();
}

void clickAt(const CWnd& window, CPoint client) {
    // The point goes from the window's client coordinates to screen coordinates, then into the
    // widget's local coordinates, because QMouseEvent takes both.
    window.ClientToScreen(&client);
    QWidget* widget = platform::gui::windowWidget(window);
    const QPointF screen(client.x, client.y);
    const QPointF local(widget->mapFromGlobal(screen.toPoint()));
    QMouseEvent press(QEvent::MouseButtonPress, local, screen, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // The press and release are sent synchronously, so the click has been handled before clickAt
    // returns.
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, screen, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// The text the dialog's button shows.
constexpr char kDictionary[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Dictionary DefaultLangName="English">
  <Language LangName="English" CodePage="1252" PageIsMandatory="0">
    <Message Name="OkButton" Content="Fine"/>
  </Language>
</Dictionary>
)";

// Each test gets the one-button dictionary, a manual timer clock and a toolkit host, all built
// before the dialog and torn down after it.
class IEDialogTest : public ::testing::Test {
protected:
    prettytest::FixtureDictionary dictionary{kDictionary};
    testsupport::ManualTimerClock clock;
    testsupport::TestToolkitHost host;
};

TEST_F(IEDialogTest, EmptyUrlShowsABlankPageAndOkEndsWithIdok) {
    IEDialogProbe dialog;
    // Processing events first lets the blank page settle before its text and the button are
    // checked.
    later([&] {
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.text().isEmpty());
        const CRect button = dialog.childRect(dialog.m_BtnOk);
        // The button's left edge is centred about 639 / 2 using integer halves. For example, a
        // width of 80 gives 319 - 40 = 279.
        EXPECT_EQ(button.top, 404);
        EXPECT_EQ(button.left, 639 / 2 - button.Width() / 2);
        CString text;
        dialog.m_BtnOk.GetWindowText(text);
        EXPECT_EQ(text, u"Fine");
        // Clicking the centre of the button is what must end DoModal with IDOK.
        clickAt(dialog.m_BtnOk, CPoint(button.Width() / 2, button.Height() / 2));
    });
    EXPECT_EQ(runModal(dialog), IDOK);
}

// A page far wider and taller than the dialog's browser.
class LongWidePage {
public:
    // The table is 1500 pixels wide with 120 rows, so it overflows the browser in both directions.
    // The file lives in a temporary tree that lasts as long as the object.
    LongWidePage() {
        std::string rows;
        for (int i = 0; i < 120; ++i) rows += "<tr><td>row " + std::to_string(i) + "</td></tr>";
        folder.write("page.html", "<html><body><table width=1500>" + rows + "</table></body></html>");
    }
    CString url() const { return folder.at("page.html"); }

private:
    testsupport::TempTree folder;
};

TEST_F(IEDialogTest, RequestsBeforeThePageIsCompleteChangeNothing) {
    LongWidePage page;
    IEDialogProbe dialog;
    dialog.m_strURL = page.url();
    // This lambda runs before the completion report, so the page is still loading when it sends
    // its scroll requests.
    later([&] {
        // A bar request, a thumb position and a wheel notch all arrive before the page is
        // complete. The bars must stay at (0, 0) with a vertical limit of 0.
        dialog.m_ScrollParent.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
        dialog.OnScroll(SB_HORZ, SB_THUMBPOSITION, 200);
        ::SendMessageW(dialog.m_Browser, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
        EXPECT_EQ(dialog.position(), CPoint(0, 0));
        EXPECT_EQ(dialog.m_ScrollParent.GetScrollLimit(SB_VERT), 0);
        // This inner call is queued after the completion report, so by the time it runs the ranges
        // have been set.
        later([&] {
            EXPECT_GT(dialog.m_ScrollParent.GetScrollLimit(SB_VERT), 0) << "the completed page sets the ranges";
            dialog.EndDialog(IDOK);
        });
    });
    runModal(dialog);
}

TEST_F(IEDialogTest, WheelKeysAndBarsScrollTheLongWidePage) {
    LongWidePage page;
    IEDialogProbe dialog;
    dialog.m_strURL = page.url();
    onceComplete([&] {
        // More than 300 pixels of room in each direction keeps the 30-pixel steps and the starting
        // points of up to 100 clear of both ends.
        const CSize room = dialog.pageRoom();
        ASSERT_GT(room.cx, 300);
        ASSERT_GT(room.cy, 300);
        // A range's limit lies one past the last full page, as the system counts.
        const int limitV = room.cy + 1;
        const int limitH = room.cx + 1;
        EXPECT_EQ(dialog.m_ScrollParent.GetScrollLimit(SB_VERT), limitV);
        EXPECT_EQ(dialog.m_ScrollParent.GetScrollLimit(SB_HORZ), limitH);
        // One page is the browser's client size in that direction, and that is the step for Page
        // Down and for a bar page.
        const int pageV = dialog.m_Browser.GetClientSize().cy;
        const int pageH = dialog.m_Browser.GetClientSize().cx;
        const HWND view = dialog.m_Browser;
        // Keys and wheel as the user gives them, with the view focused.
        const auto key = [view](Qt::Key k) {
            return [view, k] {
                ::SetFocus(view);
                testsupport::input::key(view, k);
            };
        };
        const auto wheel = [view](short delta) {
            return [view, delta] {
                ::SetFocus(view);
                testsupport::input::wheel(view, POINT{50, 50}, delta);
            };
        };
        // The bar code goes in the low word of wParam and the position in the high word, as a
        // scroll bar sends them to the scroll parent.
        const auto bar = [&dialog](UINT message, UINT code, int at) {
            return [&dialog, message, code, at] { dialog.m_ScrollParent.SendMessage(message, MAKEWPARAM(code, at), 0); };
        };
        struct Case {
            const char* name;
            CPoint from;
            std::function<void()> input;
            CPoint to;
        };
        // Per the cases below: a wheel notch or a Down or Right key moves 30 pixels. A small wheel
        // turn of 15 still moves 30, away from the user. Moves clamp at 0 and at the limit. Home
        // and a letter leave the bars where they are. A bar line moves 1 pixel, a bar page moves
        // one client width or height, and SB_ENDSCROLL changes nothing.
        const Case cases[] = {
            {"a notch towards the user", {0, 100}, wheel(-120), {0, 130}},
            {"a small turn away", {0, 100}, wheel(15), {0, 70}},
            {"Down", {0, 100}, key(Qt::Key_Down), {0, 130}},
            {"Up near the top", {0, 10}, key(Qt::Key_Up), {0, 0}},
            {"Right", {100, 0}, key(Qt::Key_Right), {130, 0}},
            {"Left", {100, 0}, key(Qt::Key_Left), {70, 0}},
            {"Page Down", {0, 100}, key(Qt::Key_PageDown), {0, 100 + pageV}},
            {"Page Up", {0, 100}, key(Qt::Key_PageUp), {0, 0}},
            {"Down at the limit", {0, limitV}, key(Qt::Key_Down), {0, limitV}},
            {"Right at the limit", {limitH, 0}, key(Qt::Key_Right), {limitH, 0}},
            {"Home is the view's", {40, 100}, key(Qt::Key_Home), {40, 100}},
            {"a letter is the view's", {40, 100}, key(Qt::Key_A), {40, 100}},
            {"bar line down", {0, 100}, bar(WM_VSCROLL, SB_LINEDOWN, 0), {0, 101}},
            {"bar page right", {0, 0}, bar(WM_HSCROLL, SB_PAGERIGHT, 0), {pageH, 0}},
            {"bar bottom", {0, 0}, bar(WM_VSCROLL, SB_BOTTOM, 0), {0, limitV}},
            {"bar left end", {90, 0}, bar(WM_HSCROLL, SB_LEFT, 0), {0, 0}},
            {"bar end of scrolling", {0, 50}, bar(WM_VSCROLL, SB_ENDSCROLL, 0), {0, 50}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Setting both thumbs first gives each case its starting point, independent of the
            // case before it.
            dialog.OnScroll(SB_HORZ, SB_THUMBPOSITION, c.from.x);
            dialog.OnScroll(SB_VERT, SB_THUMBPOSITION, c.from.y);
            c.input();
            EXPECT_EQ(dialog.position(), c.to);
            // The page follows the bars but can go no further than its room, so a bar at the
            // limit, room + 1, leaves the page at room.
            EXPECT_EQ(dialog.pagePosition(), CPoint(std::min<int>(c.to.x, room.cx), std::min<int>(c.to.y, room.cy)))
                << "the page follows the bars";
        }
        dialog.EndDialog(IDOK);
    });
    runModal(dialog);
}

TEST_F(IEDialogTest, DraggingTheThumbToTheEndOfAPageTallerThan16BitsReachesIt) {
    testsupport::TempTree folder;
    // A 70000-pixel image makes the vertical range larger than the 16-bit position a scroll
    // message's high word can hold.
    folder.write("tall.html", "<html><body><img src=\"none.png\" width=\"20\" height=\"70000\"></body></html>");
    IEDialogProbe dialog;
    dialog.m_strURL = folder.at("tall.html");
    onceComplete([&] {
        const int limit = dialog.m_ScrollParent.GetScrollLimit(SB_VERT);
        // The test is only meaningful if the limit really exceeds 65535.
        ASSERT_GT(limit, 65535);
        CRect bar;
        dialog.m_ScrollV.GetClientRect(&bar);
        // The thumb rests below the top button; the drag ends on the bottom one.
        testsupport::input::press(dialog.m_ScrollV, POINT{bar.Width() / 2, 18});
        testsupport::input::move(dialog.m_ScrollV, POINT{bar.Width() / 2, bar.bottom / 2});
        testsupport::input::move(dialog.m_ScrollV, POINT{bar.Width() / 2, bar.bottom - 2});
        testsupport::input::release(dialog.m_ScrollV, POINT{bar.Width() / 2, bar.bottom - 2});
        // Dragging the thumb to the bottom must give the full limit, not a value cut to 16 bits,
        // and the page must reach its room.
        EXPECT_EQ(dialog.position().y, limit);
        EXPECT_EQ(dialog.pagePosition().y, dialog.pageRoom().cy);
        dialog.EndDialog(IDOK);
    });
    runModal(dialog);
}

TEST_F(IEDialogTest, ResizeKeepsThePositionInsideTheNewRange) {
    LongWidePage page;
    IEDialogProbe dialog;
    dialog.m_strURL = page.url();
    onceComplete([&] {
        // The bars start at the bottom and 100 pixels across, so the resize has to clamp the
        // vertical position and keep the horizontal one.
        dialog.OnScroll(SB_VERT, SB_BOTTOM, 0);
        dialog.OnScroll(SB_HORZ, SB_THUMBPOSITION, 100);
        const int before = dialog.position().y;
        CRect window;
        dialog.GetWindowRect(&window);
        // The window is made 100 pixels taller in place. That grows the client by 100, so the
        // vertical room shrinks by 100.
        dialog.SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() + 100, SWP_NOMOVE | SWP_NOZORDER);
        EXPECT_EQ(before - dialog.position().y, 100) << "a page 100 pixels higher";
        // After the resize the vertical bar sits at the new limit, room + 1, while the horizontal
        // position of 100 is kept.
        EXPECT_EQ(dialog.position(), CPoint(100, dialog.pageRoom().cy + 1));
        EXPECT_EQ(dialog.pagePosition(), CPoint(100, dialog.pageRoom().cy));
        dialog.EndDialog(IDOK);
    });
    runModal(dialog);
}

TEST_F(IEDialogTest, CloseBoxEndsWithIdcancel) {
    IEDialogProbe dialog;
    // These client coordinates are where the close box is clicked. Closing that way must give
    // IDCANCEL rather than IDOK.
    later([&] { clickAt(dialog, CPoint(627, 65)); });
    EXPECT_EQ(runModal(dialog), IDCANCEL);
}

// A run report as the operations write it, shown in the dialog.
class IEDialogReport : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"alice");
    }

    prettytest::FixtureDictionary dictionary{kDictionary};
    testsupport::ManualTimerClock clock;
    testsupport::TestToolkitHost host;
};

TEST_F(IEDialogReport, ShowsTheTextOfARunReport) {
    {
        BackupReport report;
        report.setTargetInfo(u"/media/usb", u"Backup");
        report.markStart();
        report.addError(u"/home/alice/letter.odt: access denied", true);
        report.write({});
    }
    IEDialogProbe dialog;
    dialog.m_strURL = getReportFileName(lastReportId.load());
    onceComplete([&] {
        // The error text that was added must appear in the page's plain text.
        EXPECT_TRUE(dialog.text().contains(QStringLiteral("/home/alice/letter.odt: access denied")))
            << dialog.text().toStdString();
        dialog.EndDialog(IDOK);
    });
    runModal(dialog);
}

}  // namespace
