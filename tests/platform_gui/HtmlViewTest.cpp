// HTML views: navigation and its completion, the body the toolkit writes
// and styles, pictures from res://, pages from files, what a page may not
// load, scrolling, keys, the wheel and presses.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "WindowTestSupport.h"
#include "platform_gui/gdi/CDC.h"
#include "platform_gui/gdi/CGdiObject.h"
#include "platform_gui/ui/CDialog.h"
#include "platform_gui/ui/CEdit.h"
#include "platform_gui/ui/CHtmlView.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "platform_gui/ui/SystemMetrics.h"

namespace {

using testsupport::RecordingWnd;

// A view whose messages a RecordingWnd sees, driven through CHtmlView.
struct View {
    // Receives the view's notifications, such as WM_NOTIFY, WM_MOUSEWHEEL and WM_PARENTNOTIFY,
    // through its handlers table.
    RecordingWnd parent;
    // The child window of class WC_HTMLVIEW that sits inside parent. Its childNotify hook sees the
    // notifications that the view sends.
    RecordingWnd window;
    // Wraps the child window through Attach. All navigation and body calls in the tests go through
    // this member.
    CHtmlView html;

    // The default rectangle of 200x150 is the client size that the scrolling test expects
    // GetClientSize to return.
    explicit View(const CRect& rect = CRect(0, 0, 200, 150)) {
        parent.createPopup(CRect(0, 0, 300, 200));
        window.createChild(parent, rect, 4190, WS_CHILD | WS_VISIBLE, WC_HTMLVIEW);
        html.Attach(window);
    }
    // html is declared last, so it is destroyed before window and parent. Detaching first ends its
    // hold on the window before the window goes away.
    ~View() { html.Detach(); }

    // A blank page whose body is `body`, without border or margin.
    void show(const char16_t* body) {
        // Navigating to about:blank creates the document; before that, SetBodyHtml returns false.
        html.Navigate(u"about:blank");
        html.SetBodyHtml(body);
        html.SetBodyStyle(u"border", u"none");
        // With no border and a zero margin, the body content starts at pixel (0,0).
        html.SetBodyStyle(u"margin", u"0px");
    }
    COLORREF pixel(int x, int y) {
        // Pending painting is done first, so that GetPixel reads the current picture.
        window.UpdateWindow();
        const HDC dc = GetWindowDC(window);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(window, dc);
        return c;
    }
    // Finds the QTextBrowser inside the window's widget. The tests read text, layout and scroll
    // bars from it.
    QTextBrowser* browser() { return platform::gui::windowWidget(window)->findChild<QTextBrowser*>(); }
};

std::u16string u16(const QString& s) {
    // QString stores UTF-16 code units, so its buffer reads directly as char16_t. size() counts
    // code units, not characters.
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Returns true only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(HtmlView, CompletesAfterNavigateReturnedThenShowsATableAndAResourcePicture) {
    View view;
    std::vector<std::string> order;
    // Records the completion as the view sees it. Returning false leaves the message unhandled.
    view.window.childNotify = [&](UINT message, WPARAM, LPARAM lParam, LRESULT&) {
        if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == HVN_DOCUMENTCOMPLETE)
            order.push_back("view");
        return false;
    };
    view.parent.handlers[WM_NOTIFY] = [&](WPARAM, LPARAM lParam, LRESULT&) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Records the completion only when it comes from this view's window.
        if (header->code == HVN_DOCUMENTCOMPLETE && header->hwndFrom == view.window.m_hWnd) order.push_back("parent");
        return false;
    };
    // No navigation has happened yet, so there is no body to write.
    EXPECT_FALSE(view.html.SetBodyHtml(u"<p>x</p>")) << "no document yet";

    // Two navigations before the loop runs: only the latest completes.
    EXPECT_TRUE(view.html.Navigate(u"about:blank"));
    // The second address differs only in case and still succeeds. The expected order below holds a
    // single "view" and a single "parent", so the earlier navigation never completes.
    EXPECT_TRUE(view.html.Navigate(u"ABOUT:BLANK"));
    order.push_back("returned");
    // Completion is delivered only from the event loop. "returned" is therefore recorded before
    // "view" and "parent".
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"returned", "view", "parent"}));

    view.show(u"<table cellspacing=0 cellpadding=0><tr><td bgcolor='#00ff00' width=60 style='font-size:30px'>&nbsp;"
              u"</td></tr></table><p><img src='res://brimvel.exe/PNG/4022'></p>");
    // show removes the border and margin, so the 60-pixel-wide green cell starts at (0,0), and
    // (30,10) lies inside it.
    EXPECT_EQ(view.pixel(30, 10), RGB(0, 255, 0)) << "the table cell";
    // The 2x2 fixture: red, green / blue.
    bool found = false;
    // Looks for the picture's top-left pixel: red at (x,y), green to its right and blue below it.
    // Both loops stop at the first match.
    for (int y = 0; y < 140 && !found; ++y) {
        for (int x = 0; x < 100 && !found; ++x) {
            found = view.pixel(x, y) == RGB(255, 0, 0) && view.pixel(x + 1, y) == RGB(0, 255, 0) &&
                    view.pixel(x, y + 1) == RGB(0, 0, 255);
        }
    }
    EXPECT_TRUE(found) << "the picture";
}

TEST(HtmlView, PagesFromFilesAreDecodedByTheirByteOrderMarkOrTheirFirstCharacter) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString text = u"Sicherung über Ärger"_qs;
    const QString page = u"<html><body><p>"_qs + text + u"</p></body></html>"_qs;
    QByteArray utf16 = QByteArray("\xFF\xFE", 2);
    // Writes each UTF-16 code unit as its low byte then its high byte (little-endian). For
    // example, U+00FC becomes FC 00.
    for (const QChar c : page) utf16.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
    ASSERT_TRUE(writeFile(folder.filePath(u"report.html"_qs), utf16));
    // The same bytes without the two-byte FF FE mark at the start.
    ASSERT_TRUE(writeFile(folder.filePath(u"unmarked.html"_qs), utf16.mid(2)));
    // UTF-8 with no mark, to be told apart by the page's first character.
    ASSERT_TRUE(writeFile(folder.filePath(u"plain.html"_qs), page.toUtf8()));
    struct Case {
        const char* name;
        QString address;
    };
    for (const Case& c : {Case{"UTF-16LE path", folder.filePath(u"report.html"_qs)},
                          Case{"UTF-16LE file URL", QUrl::fromLocalFile(folder.filePath(u"report.html"_qs)).toString()},
                          Case{"UTF-16LE without a mark", folder.filePath(u"unmarked.html"_qs)},
                          Case{"UTF-8 without a mark", folder.filePath(u"plain.html"_qs)}}) {
        SCOPED_TRACE(c.name);
        View view;
        EXPECT_TRUE(view.html.Navigate(u16(c.address).c_str()));
        EXPECT_EQ(view.browser()->toPlainText().trimmed(), text);
    }
    View view;
    // An http address, a relative name and a missing file are each refused, and the view shows no
    // text afterwards.
    for (const char16_t* bad : {u"http://127.0.0.1/", u"report.html", u"/nonexistent/page.html"}) {
        EXPECT_FALSE(view.html.Navigate(bad));
        EXPECT_TRUE(view.browser()->toPlainText().isEmpty());
    }
}

// Whether anything opened the file since the watch began.
class OpenWatch {
public:
    // The inotify descriptor is non-blocking, so opened() never waits. The watch reports both
    // opens and reads of the file.
    explicit OpenWatch(const QString& path) : fd_(inotify_init1(IN_NONBLOCK)) {
        inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenWatch() { ::close(fd_); }
    bool opened() const {
        char buffer[4096];
        // A read returns bytes only when events are waiting; with none it fails at once and the
        // result is false. Reading uses up the events, so a second call sees only events that come
        // later.
        return ::read(fd_, buffer, sizeof buffer) > 0;
    }

private:
    int fd_;
};

// A local port that records whether anyone connected.
class Listener {
public:
    // The socket is non-blocking, so accept in connected() returns at once when no client is
    // waiting.
    Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The address is zero-initialised, so the port is 0 and the system picks a free loopback
        // port. getsockname then reads back the port it chose.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd_); }
    bool connected() const {
        // Accepts at most one waiting connection and closes it, so each call checks for a new
        // connection.
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client >= 0) ::close(client);
        return client >= 0;
    }
    // The port the system assigned, in host byte order. The page's http address is built from it.
    int port = 0;

private:
    int fd_;
};

TEST(HtmlView, PagesLoadOnlyResourcePicturesAndFilesOfTheirOwnFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath(u"page"_qs) && QDir(root.path()).mkpath(u"outside"_qs));
    QFile fixture(u":/brimvel/PNG/4022.png"_qs);
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray png = fixture.readAll();
    const QString inside = root.filePath(u"page/in.png"_qs), outside = root.filePath(u"outside/out.png"_qs);
    // Writes the same PNG bytes both beside the page and in a sibling folder.
    ASSERT_TRUE(writeFile(inside, png) && writeFile(outside, png));
    Listener server;
    // Points at the listener, so any network fetch shows up as a connection.
    const QString http = u"http://127.0.0.1:%1/x.png"_qs.arg(server.port);
    const QString page = root.filePath(u"page/page.html"_qs);
    ASSERT_TRUE(writeFile(page, (u"<p><img src='"_qs + http + u"'><img src='../outside/out.png'><img src='"_qs +
                                 QUrl::fromLocalFile(outside).toString() + u"'><img src='in.png'></p>"_qs)
                                    .toUtf8()));

    View view;
    {
        OpenWatch in(inside), out(outside);
        ASSERT_TRUE(view.html.Navigate(u16(page).c_str()));
        // Asking for the content size and reading a pixel forces layout and painting, which makes
        // the view load its pictures before the watches are checked.
        view.html.GetContentSize();
        view.pixel(0, 0);
        EXPECT_TRUE(in.opened()) << "a picture beside the page";
        EXPECT_FALSE(out.opened()) << "a picture outside the page's folder";
        EXPECT_FALSE(server.connected()) << "the network";
    }
    {
        // A body set from a string reads no file, not even beside the page.
        OpenWatch in(inside);
        // Tries a relative name, a file URL and a file: path to the picture beside the page. None
        // of them may open it.
        view.html.SetBodyHtml(u16(u"<img src='in.png'><img src='"_qs + QUrl::fromLocalFile(inside).toString() +
                                  u"'><img src='file:"_qs + inside + u"'>"_qs)
                                  .c_str());
        view.html.GetContentSize();
        view.pixel(0, 0);
        EXPECT_FALSE(in.opened());
    }
    // Another kind than PNG shows as a missing picture.
    const auto shot = [&](const char16_t* body) {
        view.show(body);
        view.window.UpdateWindow();
        return platform::gui::windowWidget(view.window)->grab().toImage();
    };
    // A bitmap-type resource with a PNG's number draws the same as a PNG number that does not
    // exist.
    EXPECT_EQ(shot(u"<img src='res://x/BITMAP/4022'>"), shot(u"<img src='res://x/PNG/4999'>"));
    // The real PNG draws differently from the missing one, so the comparison above is a real test.
    EXPECT_NE(shot(u"<img src='res://x/PNG/4022'>"), shot(u"<img src='res://x/PNG/4999'>"));
}

TEST(HtmlView, ContentGrowsWithThePageAndScrollToMovesIt) {
    View view;
    view.show(u"<p>one line</p>");
    // The one-line page gives the baseline height that the three bands must exceed.
    const CSize shortPage = view.html.GetContentSize();
    // Three bands of a line of 90-pixel text each, about 100 pixels high.
    QString bands;
    for (const char* colour : {"#ff0000", "#0000ff", "#00ff00"})
        bands += u"<p style='margin:0; font-size:90px; background-color:%1'>&nbsp;</p>"_qs.arg(QLatin1String(colour));
    view.show(u16(bands).c_str());
    const CSize longPage = view.html.GetContentSize();
    // Three bands of about 100 pixels each add up to at least 300 pixels.
    EXPECT_GE(longPage.cy, 300);
    EXPECT_GT(longPage.cy, shortPage.cy);
    // The client size stays the window's size of 200x150 whatever the page's height.
    EXPECT_EQ(view.html.GetClientSize(), CSize(200, 150));

    EXPECT_EQ(view.pixel(5, 5), RGB(255, 0, 0));
    // Scrolling down 150 pixels moves row 150, inside the second band at about 100..200, to the
    // top. The pixel at (5,5) therefore turns from red to blue.
    view.html.ScrollTo(0, 150);
    EXPECT_EQ(view.pixel(5, 5), RGB(0, 0, 255));
}

TEST(HtmlView, BorderBackgroundAndMarginOfTheBody) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char16_t*, const char16_t*>> style;
        POINT at;
        COLORREF expected;
    };
    const COLORREF white = RGB(255, 255, 255), red = RGB(255, 0, 0);
    for (const Case& c : {
             // Each case makes a fresh view with the default body style, applies only its own
             // properties and reads one pixel.
             Case{"default border", {}, {0, 0}, GetSysColor(COLOR_BTNSHADOW)},
             Case{"default margin inside the border", {}, {9, 9}, white},
             Case{"content after border and margin", {}, {11, 11}, red},
             Case{"no border", {{u"border", u"none"}}, {0, 0}, white},
             Case{"no border, default margin", {{u"border", u"none"}}, {8, 8}, red},
             Case{"no margin", {{u"border", u"none"}, {u"margin", u"0px"}}, {0, 0}, red},
             Case{"background", {{u"backgroundColor", u"#ff00ff"}}, {150, 120}, RGB(255, 0, 255)},
             Case{"named background", {{u"backgroundColor", u"white"}}, {150, 120}, white},
         }) {
        SCOPED_TRACE(c.name);
        View view;
        // Only navigates, unlike show, so the default border and margin stay in place unless a
        // case changes them.
        view.html.Navigate(u"about:blank");
        view.html.SetBodyHtml(u"<table cellspacing=0 cellpadding=0><tr><td bgcolor='#ff0000' width=40 "
                              u"style='font-size:30px'>&nbsp;</td></tr></table>");
        for (const auto& [property, value] : c.style) EXPECT_TRUE(view.html.SetBodyStyle(property, value));
        EXPECT_EQ(view.pixel(c.at.x, c.at.y), c.expected);
    }
    View view;
    view.html.Navigate(u"about:blank");
    // A margin that is not a length, a colour that cannot be read and an unsupported property are
    // each refused.
    EXPECT_FALSE(view.html.SetBodyStyle(u"margin", u"wide"));
    EXPECT_FALSE(view.html.SetBodyStyle(u"backgroundColor", u"no colour"));
    EXPECT_FALSE(view.html.SetBodyStyle(u"color", u"red"));
}

void sendKey(HWND window, int key) {
    QWidget* widget = platform::gui::windowWidget(window);
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    // The press and the release are sent directly to the widget and handled before sendEvent
    // returns.
    QCoreApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &up);
}

void sendWheel(HWND window, int delta) {
    QWidget* widget = platform::gui::windowWidget(window);
    // A vertical angle delta of -120 at local point (5,5) is one wheel notch away from the user.
    QWheelEvent event(QPointF(5, 5), QPointF(widget->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

// Five lines at 90 pixels are far taller than the 150-pixel view, so the page can scroll.
const char16_t* kLongPage = u"<p style='font-size:90px'>a<br>b<br>c<br>d<br>e</p>";

TEST(HtmlView, KeyHookMayConsumePageDown) {
    for (const bool consume : {true, false}) {
        SCOPED_TRACE(consume ? "consumed" : "left");
        View view;
        view.show(kLongPage);
        std::vector<UINT> keys;
        view.html.SetKeyDownHook([&](UINT vk) {
            keys.push_back(vk);
            // Returning true consumes only PageDown. The hook still records every key it is given.
            return consume && vk == VK_NEXT;
        });
        // The key goes to the focused view, so focus is set before sending it.
        view.window.SetFocus();
        sendKey(view.window, Qt::Key_PageDown);
        EXPECT_EQ(keys, std::vector<UINT>{VK_NEXT});
        // Page Down that is not consumed scrolls one view height, which is 150 pixels.
        EXPECT_EQ(view.browser()->verticalScrollBar()->value(), consume ? 0 : 150);
    }
}

TEST(HtmlView, WheelGoesToTheParentWhileTheBodyDoesNotScroll) {
    for (const bool scrolls : {false, true}) {
        SCOPED_TRACE(scrolls ? "scrolls" : "scroll no");
        View view;
        view.show(kLongPage);
        if (!scrolls) {
            // With scrolling turned off for the body, the view passes the wheel to its parent.
            EXPECT_TRUE(view.html.SetBodyScroll(u"no"));
        }
        std::vector<short> deltas;
        view.parent.handlers[WM_MOUSEWHEEL] = [&](WPARAM wParam, LPARAM, LRESULT&) {
            deltas.push_back(GET_WHEEL_DELTA_WPARAM(wParam));
            // Returning true marks the wheel as handled by the parent.
            return true;
        };
        view.window.SetFocus();
        sendWheel(view.window, -120);
        // The parent receives the -120 delta only when the body does not scroll. When the body
        // scrolls, the view itself moves down.
        EXPECT_EQ(deltas, scrolls ? std::vector<short>{} : std::vector<short>{-120});
        EXPECT_EQ(view.browser()->verticalScrollBar()->value() > 0, scrolls);
    }
}

TEST(HtmlView, PressInsideTellsTheParentAndTakesTheFocus) {
    // The view is placed at (20,10) in its parent, so points in the parent are offset by that
    // amount.
    View view(CRect(20, 10, 220, 160));
    view.show(u"<p>text</p>");
    std::vector<LPARAM> points;
    view.parent.handlers[WM_PARENTNOTIFY] = [&](WPARAM wParam, LPARAM lParam, LRESULT&) {
        if (LOWORD(wParam) == WM_LBUTTONDOWN) points.push_back(lParam);
        return false;
    };
    QWidget* widget = platform::gui::windowWidget(view.window);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6), QPointF(widget->mapToGlobal(QPoint(5, 6))),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    // The press at view point (5,6) reaches the parent in parent coordinates: 5+20 = 25 and 6+10 =
    // 16.
    EXPECT_EQ(points, std::vector<LPARAM>{MAKELPARAM(25, 16)});
    EXPECT_EQ(GetFocus(), view.window.m_hWnd);
}

TEST(HtmlView, PointSizesArePixelsAsTheTextLayerMakesThem) {
    View view;
    // The second paragraph writes the property in upper case with a space, and the two sizes are
    // still expected to match the fonts below.
    view.show(u"<p style='font-size:8pt'>small</p><p style='FONT-SIZE: 10pt'>big</p>");
    CFont eight, ten;
    eight.CreatePointFont(80, u"Tahoma");
    ten.CreatePointFont(100, u"Tahoma");
    std::vector<int> expected;
    for (CFont* font : {&eight, &ten}) {
        LOGFONTW description;
        font->GetLogFont(&description);
        // lfHeight is negative for a character height, so negating it gives the pixel size that
        // the platform font layer made from the point size.
        expected.push_back(-description.lfHeight);
    }
    std::vector<int> sizes;
    for (QTextBlock block = view.browser()->document()->begin(); block.isValid(); block = block.next())
        if (!block.text().isEmpty()) sizes.push_back(block.begin().fragment().charFormat().font().pixelSize());
    EXPECT_EQ(sizes, expected);
}

// A Thai line ends between phrases where the line lets it (ตอนนี้, "now",
// is two dictionary words, which Qt alone parts), and only in the layout:
// the text the view holds, which is what is read or copied from it, is the
// page's. A wider view lays the line out again.
TEST(HtmlView, ThaiLinesEndBetweenPhrasesInTheLayoutWhileTheTextStaysThePages) {
    const QString before = u"\u0e01\u0e48\u0e2d\u0e19"_qs;  // ก่อน
    const QString phrase = u"\u0e2a\u0e33\u0e23\u0e2d\u0e07\u0e44\u0e1f\u0e25\u0e4c\u0e15\u0e2d\u0e19\u0e19\u0e35\u0e49"_qs;
    const QString style = u"<p style='font-family:Tahoma; font-size:13px'>%1</p>"_qs;
    QFont font(u"Tahoma"_qs);
    font.setPixelSize(13);
    QImage device(1, 1, QImage::Format_RGB32);
    // 3780 dots per metre is about 96 dots per inch, so these metrics match a 96-dpi layout.
    device.setDotsPerMeterX(3780);
    device.setDotsPerMeterY(3780);
    const QFontMetricsF metrics(font, &device);
    // Room for the phrase alone, and for the first word with all of the
    // phrase but its last word, not for both words whole.
    const int narrow = static_cast<int>(std::ceil(std::max(
                           metrics.horizontalAdvance(phrase),
                           metrics.horizontalAdvance(before + u" "_qs + phrase.left(phrase.size() - 3))))) + 2;
    const int wide = static_cast<int>(std::ceil(metrics.horizontalAdvance(before + u" "_qs + phrase))) + 20;
    // Checks that the narrow and wide widths are far enough apart for the two layouts to differ.
    ASSERT_LT(narrow + 4, wide - 20);
    const auto picture = [](View& view) {
        view.window.UpdateWindow();
        return platform::gui::windowWidget(view.window)->grab().toImage();
    };
    View thai(CRect(0, 0, narrow, 100));
    thai.show(u16(style.arg(before + u" "_qs + phrase)).c_str());
    View broken(CRect(0, 0, narrow, 100));
    broken.show(u16(style.arg(before + u"<br>"_qs + phrase)).c_str());
    // The narrow view must wrap exactly where an explicit <br> after the first word puts the
    // break.
    EXPECT_EQ(picture(thai), picture(broken));
    // The break exists only in the layout: the plain text still has the space and no line break.
    EXPECT_EQ(thai.browser()->toPlainText().toStdString(), (before + u" "_qs + phrase).toStdString());

    // Widening the same view must lay it out again, so that it matches a view created wide.
    thai.window.MoveWindow(0, 0, wide, 100);
    View whole(CRect(0, 0, wide, 100));
    whole.show(u16(style.arg(before + u" "_qs + phrase)).c_str());
    EXPECT_EQ(picture(thai), picture(whole));
    // Shows that the wide layout really has no break.
    EXPECT_NE(picture(whole), picture(broken));
}

TEST(HtmlView, TemplateItemsOfTheClassesAreEditsAndViews) {
    constexpr UINT kDialog = 9124;
    // Registers a dialog template with an edit item (10) and an HTML view item (4190).
    platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
        kDialog,
        {300, 200},
        WS_POPUP,
        {platform::gui::DialogItem{10, WC_EDIT, {10, 10, 290, 30}, WS_VISIBLE | ES_AUTOHSCROLL, 0, u"typed"},
         platform::gui::DialogItem{4190, WC_HTMLVIEW, {10, 40, 290, 190}, WS_VISIBLE, 0, u""}}});
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(kDialog));
    CEdit edit;
    CHtmlView view;
    // SubclassDlgItem attaches each wrapper to the control that the template created.
    ASSERT_TRUE(edit.SubclassDlgItem(10, &dialog));
    ASSERT_TRUE(view.SubclassDlgItem(4190, &dialog));
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(u"typed"));
    EXPECT_TRUE(view.Navigate(u"about:blank"));
    EXPECT_TRUE(view.SetBodyHtml(u"<p>body</p>"));
    // The template-created view holds a real text browser, and the body that was set can be read
    // back from it.
    EXPECT_EQ(platform::gui::windowWidget(view)->findChild<QTextBrowser*>()->toPlainText(), u"body"_qs);
    dialog.DestroyWindow();
}

}  // namespace
