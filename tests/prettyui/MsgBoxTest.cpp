// The skinned message box through the skinned service: its button sets and
// their results, the layout of buttons and page, how the page treats outside
// text, the ways a box ends without a button (close box, Escape, device
// arrival, exit event, CloseActive, nested boxes), a worker's question, runs
// without a user and the plain box of style-0 requests.
#include "prettyui/dialogs/MsgBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "FixtureDictionary.h"
#include "operations/SyncDialogs.h"
#include "platform_gui/ui/Broadcast.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "platform_gui/ui/QtUiDispatcher.h"
#include "prettyui/dialogs/SkinnedMessageBoxService.h"
#include "shared/Paths.h"
#include "support/ChildProcess.h"
#include "support/ManualTimerClock.h"
#include "support/ScriptedDeviceArrivalSource.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using dialogs::CMsg;

// The layout test expects each rectangle to start 20 pixels right of the one before it, so this
// order is left to right. pressButton's index and the order of shownCaptions follow it.
constexpr UINT kButtonIds[] = {CMsg::IDC_BTN_1, CMsg::IDC_BTN_2, CMsg::IDC_BTN_3, CMsg::IDC_BTN_4};

// Captions that differ from the shipped ones, one with a size of its own and
// one key left out; texts with markup and with a placeholder.
constexpr char kMsgBoxDictionary[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Dictionary DefaultLangName="English">
  <Language LangName="English" CodePage="1252" PageIsMandatory="0">
    <Message Name="MsgOverwriteFile" Content="Replace %s?"/>
    <Message Name="MsgMarked" Content="Press &lt;b&gt;Go&lt;/b&gt; now"/>
    <Message Name="MsgMissing" Content="The folder %s is missing."/>
    <Message Name="MainWindowName" Content="Brimwell"/>
    <ControlInfo Name="OkButton" Text="Fine"/>
    <ControlInfo Name="CancelButton" Text="Stop"/>
    <ControlInfo Name="YesButton" Text="Sure"/>
    <ControlInfo Name="NoButton" Text="Nope"/>
    <ControlInfo Name="RetryButton" Text="Again"/>
    <ControlInfo Name="SkipButton" Text="Pass"/>
    <ControlInfo Name="AbortButton" Text="Quit"/>
    <ControlInfo Name="OverwriteButton" Text="Replace"/>
    <ControlInfo Name="OverwriteAllButton" Text="Replace every" width="120" height="30"/>
    <ControlInfo Name="SkipAllButton" Text="Pass all"/>
    <ControlInfo Name="ContinueButton" Text="Go on"/>
  </Language>
</Dictionary>
)";

// Runs `action` in the loop about to start, once the page the box navigated
// to in its initialisation has been written (its completion is posted then).
void onceShown(std::function<void()> action) {
    // The box's page completion is posted during its initialisation. Queuing twice puts the action
    // behind that report, as onceComplete does for the HTML viewer dialog.
    const auto later = [](std::function<void()> f) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
    };
    later([later, action = std::move(action)] { later(action); });
}

// Records a test failure and throws when no box is active, so a caller never dereferences a null
// box.
CMsg& box() {
    CMsg* shown = CMsg::GetActive();
    EXPECT_NE(shown, nullptr) << "no box on screen";
    if (!shown) throw std::runtime_error("no box");
    return *shown;
}

// Missing or hidden buttons are skipped, so the list holds only the visible captions, in
// kButtonIds order.
std::vector<CString> shownCaptions(const CMsg& shown) {
    std::vector<CString> captions;
    for (const UINT id : kButtonIds) {
        CWnd* button = shown.GetDlgItem(static_cast<int>(id));
        if (!button || !button->IsWindowVisible()) continue;
        CString text;
        button->GetWindowText(text);
        captions.push_back(text);
    }
    return captions;
}

// Converts the control's screen rectangle into the box's client coordinates.
CRect childRect(const CMsg& shown, UINT id) {
    CRect rect;
    shown.GetDlgItem(static_cast<int>(id))->GetWindowRect(&rect);
    shown.ScreenToClient(&rect);
    return rect;
}

QTextBrowser* page(const CMsg& shown) {
    return platform::gui::windowWidget(shown.GetDlgItem(CMsg::IDC_BROWSER)->m_hWnd)->findChild<QTextBrowser*>();
}

// The page's text as shown, without the picture.
std::string pageText(const CMsg& shown) {
    // The object replacement character stands for the picture in QTextBrowser's plain text. It is
    // removed before trimming, so only the message text is compared.
    return page(shown)->toPlainText().remove(QChar::ObjectReplacementCharacter).trimmed().toStdString();
}

// The press and release are sent synchronously to the widget under the window, with both local and
// screen positions.
void clickAt(HWND window, CPoint client) {
    ::ClientToScreen(window, &client);
    QWidget* widget = platform::gui::windowWidget(window);
    const QPointF screen(client.x, client.y);
    const QPointF local(widget->mapFromGlobal(screen.toPoint()));
    QMouseEvent press(QEvent::MouseButtonPress, local, screen, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, screen, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// Clicks the centre of the button at that index in kButtonIds.
void pressButton(const CMsg& shown, size_t index) {
    const CRect rect = childRect(shown, kButtonIds[index]);
    clickAt(shown.GetDlgItem(static_cast<int>(kButtonIds[index]))->m_hWnd, CPoint(rect.Width() / 2, rect.Height() / 2));
}

void pressEscape(const CMsg& shown) {
    // Only the key press is sent; no release follows.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(platform::gui::windowWidget(shown.m_hWnd), &down);
}

// Ends whatever box is still open after 20 seconds with -2, so that a fault
// fails the test instead of hanging it.
class Guard {
public:
    // The timer is not single-shot, so it fires every 20 seconds and each time ends whichever box
    // is active, nested ones included.
    Guard() {
        timer.setInterval(20000);
        QObject::connect(&timer, &QTimer::timeout, [] {
            if (CMsg* open = CMsg::GetActive()) open->EndDialog(-2);
        });
        timer.start();
    }

private:
    QTimer timer;
};

// The skinned service is installed for the whole test and removed again in the destructor. The two
// environment variables are held at nullptr, which the no-user test contrasts with "1" and a
// script path. The guard is declared last, so it stops before the service goes.
class MsgBoxTest : public ::testing::Test {
protected:
    MsgBoxTest() { platform::setMessageBoxService(&service); }
    ~MsgBoxTest() override { platform::setMessageBoxService(nullptr); }

    prettytest::FixtureDictionary dictionary{kMsgBoxDictionary};
    testsupport::ManualTimerClock clock;
    testsupport::TestToolkitHost host;
    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::ScopedEnv script{"BRIMVEL_MSGBOX_SCRIPT", nullptr};
    dialogs::SkinnedMessageBoxService service;
    Guard guard;
};

// Builds a request with the given flags and text. By default the text is literal rather than a
// dictionary key.
dialogs::MsgParams params(int flags, const CString& text = u"Question", bool textIsKey = false) {
    dialogs::MsgParams p;
    p.text = text;
    p.flags = flags;
    p.textIsKey = textIsKey;
    return p;
}

TEST_F(MsgBoxTest, ButtonSetsShowTheirCaptionsInOrderAndGiveTheirResults) {
    // CUSTOM2 shows two custom captions, so the third keyed caption, "Ignored", is never shown.
    dialogs::MsgParams keyed = params(MSG_BUTTONS_CUSTOM2 | MSG_ICON_QUESTION);
    keyed.captions = {u"ContinueButton", u"NewBkpButton", u"Ignored"};
    keyed.captionIsKey = {true, true, true};
    dialogs::MsgParams plain = params(MSG_BUTTONS_CUSTOM3 | MSG_ICON_QUESTION);
    // Plain captions are shown verbatim, markup included.
    plain.captions = {u"Keep", u"<b>Drop</b>", u"ContinueButton"};
    struct Case {
        const char* name;
        dialogs::MsgParams params;
        std::vector<CString> captions;
        size_t press;
        int result;
    };
    // Each case gives the request, the captions expected from left to right, the index of the
    // button to press, and the result. Results do not always follow the index: in the overwrite
    // set, the third button gives 4 and the fourth gives 3.
    const Case cases[] = {
        {"OK, Cancel", params(0x302), {u"Fine", u"Stop"}, 1, 2},
        {"OK, Cancel: OK", params(0x302), {u"Fine", u"Stop"}, 0, 1},
        {"OK", params(0x401), {u"Fine"}, 0, 1},
        {"Yes, No", params(0x303), {u"Sure", u"Nope"}, 1, 2},
        {"Retry, Cancel", params(0x204), {u"Again", u"Stop"}, 0, 1},
        {"Retry, Skip, Abort", params(0x205), {u"Again", u"Pass", u"Quit"}, 2, 3},
        {"overwrite: Overwrite", params(0x006), {u"Replace", u"Pass", u"Replace every", u"Pass all"}, 0, 1},
        {"overwrite: Skip", params(0x006), {u"Replace", u"Pass", u"Replace every", u"Pass all"}, 1, 2},
        {"overwrite: Overwrite all", params(0x006), {u"Replace", u"Pass", u"Replace every", u"Pass all"}, 2, 4},
        {"overwrite: Skip all", params(0x006), {u"Replace", u"Pass", u"Replace every", u"Pass all"}, 3, 3},
        // A caption key the dictionary lacks shows the key.
        {"two keyed captions", keyed, {u"Go on", u"NewBkpButton"}, 1, 2},
        // Plain captions are shown as they are, also one that names a key.
        {"three plain captions", plain, {u"Keep", u"<b>Drop</b>", u"ContinueButton"}, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onceShown([&c] {
            EXPECT_EQ(shownCaptions(box()), c.captions);
            pressButton(box(), c.press);
        });
        // Once RunMessageBox returns, no box may remain active.
        EXPECT_EQ(dialogs::RunMessageBox(c.params, nullptr), c.result);
        EXPECT_EQ(CMsg::GetActive(), nullptr);
    }
}

TEST_F(MsgBoxTest, SetsWithoutButtonsShowNoneAndEndOnlyOtherwise) {
    // Neither flags value shows a button. An IDOK command, as Return would send, leaves the box
    // open, and only CloseActive ends it, with 2.
    for (const int flags : {0x300, 0x309}) {
        SCOPED_TRACE(flags);
        onceShown([] {
            EXPECT_TRUE(shownCaptions(box()).empty());
            ::SendMessageW(box().m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            EXPECT_NE(CMsg::GetActive(), nullptr) << "Return has no button to press";
            CMsg::CloseActive();
        });
        EXPECT_EQ(dialogs::ShowMessage(u"Nothing to press", {}, flags, false, nullptr), 2);
    }
}

TEST_F(MsgBoxTest, CancelCloseBoxAndEscapeGiveTwo) {
    // The three ways out are the second button, the close box at these client coordinates, and
    // Escape. Each must give 2.
    const std::function<void(const CMsg&)> ways[] = {
        [](const CMsg& shown) { pressButton(shown, 1); },
        [](const CMsg& shown) { clickAt(shown.m_hWnd, CPoint(466, 63)); },
        [](const CMsg& shown) { pressEscape(shown); },
    };
    for (const auto& end : ways) {
        onceShown([&end] {
            // The page must already hold its picture reference before the box is ended.
            EXPECT_TRUE(page(box())->toHtml().contains(QStringLiteral("/PNG/4484\"")));
            end(box());
        });
        EXPECT_EQ(dialogs::ShowMessage(u"Go on?", {}, 0x302, false, nullptr), 2);
    }
}

// The bottom band holds the row centred, 20 pixels apart, each button centred
// across; a sized caption sizes its button; the page sits in the inner panel.
TEST_F(MsgBoxTest, ButtonsAreCentredInTheBottomBandAndThePageInThePanel) {
    onceShown([] {
        CMsg& shown = box();
        CRect client;
        shown.GetClientRect(&client);
        // The client area is fixed at 477 by 304, so the bottom band is that many rows up from y =
        // 304.
        EXPECT_EQ(client.Size(), CSize(477, 304));
        int top = 0;
        int bottom = 0;
        shown.GetBandHeights(top, bottom);
        ASSERT_GT(bottom, 0);
        // The buttons are centred within this band.
        const CRect band(0, 304 - bottom, 477, 304);
        std::vector<CRect> rects;
        for (const UINT id : kButtonIds) rects.push_back(childRect(shown, id));
        EXPECT_EQ(rects[2].Size(), CSize(120, 30)) << "the sized caption";
        // Unsized captions get 80 by 24, while the caption with width and height in the dictionary
        // gets 120 by 30.
        EXPECT_EQ(rects[0].Size(), CSize(80, 24));
        for (size_t i = 1; i < rects.size(); ++i) EXPECT_EQ(rects[i].left, rects[i - 1].right + 20);
        // The gaps left and right of the row differ by at most one pixel, which allows for an odd
        // leftover when halving.
        EXPECT_LE(std::abs((rects.front().left - band.left) - (band.right - rects.back().right)), 1);
        // Each button's space above and below within the band differs by at most one pixel.
        for (const CRect& r : rects) EXPECT_LE(std::abs((r.top - band.top) - (band.bottom - r.bottom)), 1);
        const CRect view = childRect(shown, CMsg::IDC_BROWSER);
        // The page's rectangle is 461 by 158 with its corner at (8, 89).
        EXPECT_EQ(view, CRect(8, 89, 8 + 461, 89 + 158));
        EXPECT_TRUE(shown.GetDlgItem(CMsg::IDC_BROWSER)->IsWindowVisible());
        CMsg::CloseActive();
    });
    dialogs::ShowMessage(u"Replace it?", {}, 0x006, false, nullptr);
}

// The tab over the body's top left holds the program's name in black, as
// the other skinned dialogs hold their titles.
TEST_F(MsgBoxTest, TheTitleTabShowsTheProgramsName) {
    onceShown([] {
        CMsg& shown = box();
        int top = 0;
        int bottom = 0;
        shown.GetBandHeights(top, bottom);
        ASSERT_GT(top, 20);
        const HDC dc = GetWindowDC(shown.m_hWnd);
        int ink = 0;
        int lastInk = 0;
        // Scans rows top - 12 to top + 1 and columns 10 to 199 in window coordinates. A pixel
        // counts as ink when all three channels are below 0x60, and the rightmost ink column is
        // kept.
        for (int y = top - 12; y < top + 2; ++y) {
            for (int x = 10; x < 200; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                if (GetRValue(c) < 0x60 && GetGValue(c) < 0x60 && GetBValue(c) < 0x60) {
                    ++ink;
                    lastInk = std::max(lastInk, x);
                }
            }
        }
        ReleaseDC(shown.m_hWnd, dc);
        EXPECT_GT(ink, 20) << "no title in the tab";
        // "Brimwell" in the medium font ends well before 100 pixels.
        EXPECT_GT(lastInk, 40);
        EXPECT_LT(lastInk, 100);
        CMsg::CloseActive();
    });
    dialogs::ShowMessage(u"Replace it?", {}, 0x001, false, nullptr);
}

TEST_F(MsgBoxTest, PageHoldsThePictureAndTheTextAsTheMarkupGives) {
    // The module path goes into the picture URL HTML-escaped, the same way EscapeHtml treats
    // outside text.
    const CString picture = dialogs::EscapeHtml(getModulePath());
    EXPECT_EQ(dialogs::MessagePage(params(0x101, u"Done")),
              u"<table style='WIDTH:100%;HEIGHT:100%;'><tr><td style='WIDTH: 56pt;' valign='top'><img src='res://" +
                  picture +
                  u"/PNG/4479'></td><td valign='top' style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma'>Done</td></tr>"
                  u"</table>");
    struct Icon {
        int flags;
        const char16_t* id;
    };
    // Each flags value must put its picture id into the page. Two of them give picture 0, yet
    // still get the element.
    for (const Icon icon : {Icon{0x201, u"/PNG/4480'"}, Icon{0x301, u"/PNG/4484'"}, Icon{0x401, u"/PNG/4483'"},
                            Icon{0x001, u"/PNG/0'"}, Icon{0x501, u"/PNG/0'"}}) {
        EXPECT_GE(dialogs::MessagePage(params(icon.flags)).Find(icon.id), 0) << icon.flags;
    }
}

TEST(MsgBoxEscape, OutsideTextBecomesEntitiesAndLineBreaks) {
    // Ampersand, angle brackets and both quote marks become entities. CRLF, LF and CR each become
    // one <br>, and a percent sign is left alone.
    EXPECT_EQ(dialogs::EscapeHtml(u"a&b<c>\"d\"'e'"), u"a&amp;b&lt;c&gt;&quot;d&quot;&#39;e&#39;");
    EXPECT_EQ(dialogs::EscapeHtml(u"one\r\ntwo\nthree\rfour"), u"one<br>two<br>three<br>four");
    EXPECT_EQ(dialogs::EscapeHtml(u"100% plain"), u"100% plain");
}

TEST_F(MsgBoxTest, OutsideTextAppearsAsTextWhileDictionaryMarkupApplies) {
    struct Case {
        const char* name;
        CString text;
        CString argument;
        bool textIsKey;
        std::string shown;
    };
    // An argument replaces %s, and an empty argument leaves the placeholder in place. Markup in an
    // argument or a literal text shows as characters, so the img tag is not loaded. Markup from a
    // dictionary text renders, which is why "Press Go now" loses its tags.
    const Case cases[] = {
        {"a key with an argument", u"MsgMissing", u"/media/usb", true, "The folder /media/usb is missing."},
        {"an empty argument keeps the placeholder", u"MsgMissing", u"", true, "The folder %s is missing."},
        {"an argument with markup", u"MsgMissing", u"<b>x</b>", true, "The folder <b>x</b> is missing."},
        {"a literal text with a picture", u"See <img src='file:///etc/hostname'> & more", u"", false,
         "See <img src='file:///etc/hostname'> & more"},
        {"a literal text with an argument", u"Copy %s?", u"<i>a</i>", false, "Copy <i>a</i>?"},
        {"a dictionary text's markup", u"MsgMarked", u"", true, "Press Go now"},
        {"line breaks", u"one\ntwo", u"", false, "one\ntwo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onceShown([&c] {
            EXPECT_EQ(pageText(box()), c.shown);
            CMsg::CloseActive();
        });
        dialogs::ShowMessage(c.text, c.argument, 0x101, c.textIsKey, nullptr);
    }
    // The bold word from the dictionary text must render bold in the page's HTML.
    onceShown([] {
        EXPECT_TRUE(page(box())->toHtml().contains(QStringLiteral("font-weight:700"))) << "the bold word";
        CMsg::CloseActive();
    });
    dialogs::ShowMessage(u"MsgMarked", {}, 0x101, true, nullptr);
}

TEST_F(MsgBoxTest, IconByteZeroStillHasThePictureElement) {
    onceShown([] {
        // With an icon byte of zero, the page still holds an img element whose picture id is 0.
        EXPECT_TRUE(page(box())->toHtml().contains(QStringLiteral("/PNG/0\""))) << page(box())->toHtml().toStdString();
        CMsg::CloseActive();
    });
    dialogs::ShowMessage(u"No icon", {}, 0x001, false, nullptr);
}

TEST_F(MsgBoxTest, DeviceArrivalPressesTheFirstButtonOnlyWhenTheRequestAllowsIt) {
    testsupport::ScriptedDeviceArrivalSource arrivals;
    // Device arrivals from the scripted source reach the box through the broadcast.
    platform::gui::DeviceArrivalBroadcast broadcast(arrivals);
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        platform::MessageBoxRequest request;
        request.text = u"Insert the disc";
        request.style = MSG_BUTTONS_RETRYCANCEL | MSG_ICON_WARNING;
        request.closeOnDeviceArrival = allowed;
        onceShown([&arrivals, allowed] {
            // A volume gone answers nothing.
            arrivals.removeComplete(u'E');
            EXPECT_NE(CMsg::GetActive(), nullptr);
            // A media arrival on E presses the first button, Retry, which ends the box with 1 when
            // the request allows it. Otherwise the box stays open until CloseActive gives 2.
            arrivals.arrive(u'E', DBTF_MEDIA);
            if (!allowed) {
                EXPECT_NE(CMsg::GetActive(), nullptr) << "still open";
                CMsg::CloseActive();
            }
        });
        EXPECT_EQ(platform::showMessageBox(request), allowed ? 1 : 2);
    }
    // A box without buttons has no first button to press.
    platform::MessageBoxRequest none;
    none.text = u"Nothing";
    // Style 0x200 shows no buttons, so an arrival finds nothing to press.
    none.style = 0x200;
    none.closeOnDeviceArrival = true;
    onceShown([&arrivals] {
        arrivals.arrive();
        EXPECT_NE(CMsg::GetActive(), nullptr);
        CMsg::CloseActive();
    });
    EXPECT_EQ(platform::showMessageBox(none), 2);
}

TEST_F(MsgBoxTest, ExitEventEndsTheBoxWithTwo) {
    onceShown([this] {
        // The exit flag is set and the manual clock advanced by 1000, so a timer running on that
        // clock sees the flag and ends the box with 2.
        host.exitSignalled = true;
        clock.advance(1000);
    });
    EXPECT_EQ(dialogs::ShowMessage(u"Waiting", {}, 0x303, false, nullptr), 2);
}

TEST_F(MsgBoxTest, CloseActiveClosesTheInnerBoxThenTheOuter) {
    std::optional<int> inner;
    // The outer box's callback opens an inner box from inside the outer box's loop. The inner
    // box's own callback checks that it is the active box, not the outer one, and closes it.
    onceShown([&inner] {
        CMsg* outer = CMsg::GetActive();
        onceShown([outer] {
            EXPECT_NE(CMsg::GetActive(), outer);
            CMsg::CloseActive();
        });
        inner = dialogs::ShowMessage(u"Inner", {}, 0x303, false, nullptr);
        // Once the inner box returns, GetActive gives the outer box again, and CloseActive ends it
        // with 2.
        EXPECT_EQ(CMsg::GetActive(), outer) << "the outer box is reachable again";
        CMsg::CloseActive();
    });
    EXPECT_EQ(dialogs::ShowMessage(u"Outer", {}, 0x401, false, nullptr), 2);
    EXPECT_EQ(inner, 2);
}

// The parent travels in the request: the box is its owner's modal dialog.
TEST_F(MsgBoxTest, ParentIsDisabledWhileItsBoxShows) {
    CWnd parent;
    parent.CreateEx(0, nullptr, u"Owner", WS_POPUP, CRect(0, 0, 200, 100), nullptr, 0);
    onceShown([&parent] {
        // While the box is open its owner must be disabled, and once it returns the owner must be
        // enabled again.
        EXPECT_FALSE(parent.IsWindowEnabled());
        CMsg::CloseActive();
    });
    EXPECT_EQ(dialogs::ShowMessage(u"Owned", {}, 0x401, false, &parent), 2);
    EXPECT_TRUE(parent.IsWindowEnabled());
}

TEST_F(MsgBoxTest, WithoutAUserTheBoxIsAnsweredAndPrintedButNeverShown) {
    testsupport::TempTree folder;
    // The script answers the text "Plain question" with Yes, which is the 1 in the scripted case.
    folder.write("script", "Plain question=Yes\n");
    struct Case {
        const char* name;
        const char* nonInteractive;
        std::string script;
        int result;
    };
    const Case cases[] = {
        {"non-interactive", "1", "", 2},
        {"scripted", nullptr, (folder / "script").string(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedEnv flag("BRIMVEL_NONINTERACTIVE", c.nonInteractive);
        testsupport::ScopedEnv scripted("BRIMVEL_MSGBOX_SCRIPT", c.script.empty() ? nullptr : c.script.c_str());
        bool sawBox = false;
        // No modal loop runs when there is no user, so this queued check only runs in the
        // processEvents call after ShowMessage has returned. By then no box is active, and sawBox
        // stays false.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&sawBox] {
                sawBox = CMsg::GetActive() != nullptr;
                CMsg::CloseActive();
            },
            Qt::QueuedConnection);
        // The answer given without a user is printed to stderr, so stderr is captured around the
        // call.
        testing::internal::CaptureStderr();
        const int result = dialogs::ShowMessage(u"Plain question", {}, 0x303, false, nullptr);
        const std::string printed = testing::internal::GetCapturedStderr();
        QCoreApplication::processEvents();
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(sawBox);
        EXPECT_NE(printed.find("without a user: [] Plain question"), std::string::npos) << printed;
    }
}

TEST_F(MsgBoxTest, StyleZeroIsAPlainQtBox) {
    // This request sets no style, which leads to a plain QMessageBox instead of a skinned box.
    platform::MessageBoxRequest request;
    request.caption = u"Assertion error";
    request.text = u"Assertion condition (x) failed";
    request.type = MB_OK;
    bool answered = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&answered] {
            // The plain box is found as the active modal widget. Accepting it must make
            // showMessageBox return IDOK.
            auto* plain = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(plain, nullptr);
            EXPECT_EQ(plain->text(), u"Assertion condition (x) failed"_qs);
            EXPECT_EQ(CMsg::GetActive(), nullptr);
            answered = true;
            plain->accept();
        },
        Qt::QueuedConnection);
    EXPECT_EQ(platform::showMessageBox(request), IDOK);
    EXPECT_TRUE(answered);
}

// A template button that cannot be attached ends the program with the check's
// condition and line.
TEST_F(MsgBoxTest, ButtonThatCannotBeAttachedEndsTheProgram) {
    // The check ends the process, so it runs in a child process. The template registered below
    // lacks IDC_BTN_2, so attaching the second button fails. The child must exit with 255 and
    // print the failed condition followed by the file and line.
    const auto result = testsupport::runInChild([] {
        setenv("BRIMVEL_NONINTERACTIVE", "1", 1);
        CMsg box;
        using platform::gui::DialogItem;
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            CMsg::IDD,
            {477, 304},
            WS_POPUP,
            {DialogItem{CMsg::IDC_BTN_1, WC_BUTTON, {20, 266, 100, 290}, WS_TABSTOP, 0, u""},
             DialogItem{CMsg::IDC_BROWSER, WC_HTMLVIEW, {8, 89, 469, 247}, 0, 0, u""}}});
        box.SetParams(params(0x302));
        box.Create(CMsg::IDD);
    });
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out.rfind("Assertion condition (m_btnButton2.SubclassDlgItem( IDC_BTN_2, this )) failed in the "
                               "file \"",
                               0),
              0u)
        << result.out;
    EXPECT_NE(result.out.find("MsgBox.cpp\" at line 132"), std::string::npos) << result.out;
}

// A worker's question reaches the skinned box on the UI thread through the Qt
// dispatcher; once the dispatcher is closed it gets the answer without a user.
class MsgBoxConcurrency : public MsgBoxTest {
protected:
    // The base class has already installed the skinned service when the Qt dispatcher is installed
    // here. The dispatcher is removed again before the service.
    MsgBoxConcurrency() { platform::setUiDispatcher(&dispatcher); }
    ~MsgBoxConcurrency() override { platform::setUiDispatcher(nullptr); }

    platform::gui::QtUiDispatcher dispatcher;
};

TEST_F(MsgBoxConcurrency, WorkersOverwriteQuestionShowsTheNameLiterally) {
    // The file name carries markup, which must show literally in the worker's question.
    SyncOverwriteFileDialog question(u"MsgOverwriteFile", u"<i>a</i>.txt", true);
    std::atomic<bool> done{false};
    std::string shown;
    QTimer watch;
    watch.setInterval(5);
    // Every 5 ms the timer looks for an open box whose page has text. When it finds one, it stops,
    // keeps the text and presses the third button, Overwrite all.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        CMsg* open = CMsg::GetActive();
        if (!open || pageText(*open).empty()) return;
        watch.stop();
        shown = pageText(*open);
        pressButton(*open, 2);
    });
    watch.start();
    std::thread worker([&] {
        question();
        done = true;
    });
    // The main thread pumps the dispatcher in 50 ms slices for up to 30 seconds, which is what
    // lets the worker's request reach the UI thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline) dispatcher.pumpFor(50);
    // A worker still waiting for the UI thread is let go rather than joined forever.
    if (!done) dispatcher.close();
    worker.join();
    EXPECT_EQ(shown, "Replace <i>a</i>.txt?");
    EXPECT_EQ(question.result, MSG_RESULT_OVERWRITEALL);

    // Once the dispatcher is closed, a question from another thread is answered without a user. It
    // gives Skip all and prints its text to stderr.
    dispatcher.close();
    SyncOverwriteFileDialog late(u"MsgOverwriteFile", u"b.txt", true);
    testing::internal::CaptureStderr();
    std::thread(std::ref(late)).join();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(late.result, MSG_RESULT_SKIPALL);
    EXPECT_NE(printed.find("without a user: [] Replace b.txt?"), std::string::npos) << printed;
}

}  // namespace
