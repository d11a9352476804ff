// Files dropped on a window: the drop handle's answers, what a drop of URLs
// names, and that only a window accepting files hears of a drop, whose
// handle is gone once the message has been handled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "WindowTestSupport.h"
#include "platform_gui/ui/DropFiles.h"

namespace {

// Index 0xFFFFFFFF asks for the count. A null buffer asks for the length without the terminator:
// "/tmp/a.txt" is 10. A size of 11 fits all 10 characters plus the terminator, while a size of 4
// copies "/tm" and gives 3. A size of 0, or an index past the end, gives 0.
TEST(DropFiles, TheHandleAnswersCountLengthsAndTruncatedCopiesUntilFinished) {
    const HDROP drop = platform::gui::makeDrop({u"/tmp/a.txt", u"/b"});
    EXPECT_EQ(2u, DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0));
    EXPECT_EQ(10u, DragQueryFileW(drop, 0, nullptr, 0));
    char16_t buffer[16] = {};
    EXPECT_EQ(10u, DragQueryFileW(drop, 0, buffer, 11));
    EXPECT_EQ(CString(u"/tmp/a.txt"), CString(buffer));
    EXPECT_EQ(3u, DragQueryFileW(drop, 0, buffer, 4));
    EXPECT_EQ(CString(u"/tm"), CString(buffer));
    EXPECT_EQ(0u, DragQueryFileW(drop, 0, buffer, 0));
    EXPECT_EQ(0u, DragQueryFileW(drop, 2, nullptr, 0));
    // A finished handle answers 0. Finishing it a second time must be tolerated.
    DragFinish(drop);
    EXPECT_EQ(0u, DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0));
    DragFinish(drop);
}

// Percent-encoded UTF-8 is decoded. The undecodable byte FF comes back as U+DCFF, which keeps the
// byte's value. A "localhost" host gives a plain local path, an https address stays a URL, and a
// file URL with another host does not become a "/" path.
TEST(DropFiles, LocalFilesKeepTheirBytesAndOtherAddressesStayAddresses) {
    const std::vector<CString> names = platform::gui::dropNames(
        {QUrl::fromEncoded("file:///home/u/caf%C3%A9.txt"), QUrl::fromEncoded("file:///home/u/bad%FF.txt"),
         QUrl::fromEncoded("file://localhost/etc/x"), QUrl::fromEncoded("https://example.org/f.txt"),
         QUrl::fromEncoded("file://server/share/f")});
    ASSERT_EQ(5u, names.size());
    EXPECT_EQ(CString(u"/home/u/caf\u00e9.txt"), names[0]);
    EXPECT_EQ(CString(u"/home/u/bad\xDCFF.txt"), names[1]);
    EXPECT_EQ(CString(u"/etc/x"), names[2]);
    EXPECT_EQ(CString(u"https://example.org/f.txt"), names[3]);
    EXPECT_FALSE(names[4].view().starts_with(u"/"));
}

TEST(DropFiles, OnlyAWindowAcceptingFilesGetsTheDrop) {
    testsupport::RecordingWnd window;
    ASSERT_TRUE(window.createPopup({0, 0, 100, 100}));
    HDROP seen = nullptr;
    std::vector<CString> names;
    // Copies every name while the handle is still alive, since it is released once the message has
    // been handled.
    window.handlers[WM_DROPFILES] = [&](WPARAM wParam, LPARAM, LRESULT&) {
        seen = reinterpret_cast<HDROP>(wParam);
        for (UINT i = 0; i < DragQueryFileW(seen, 0xFFFFFFFF, nullptr, 0); ++i) {
            char16_t buffer[64] = {};
            DragQueryFileW(seen, i, buffer, 64);
            names.emplace_back(buffer);
        }
        return true;
    };
    auto dropOn = [&] {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile("/tmp/one"), QUrl::fromLocalFile("/tmp/two")});
        QWidget* widget = platform::gui::windowWidget(window.GetSafeHwnd());
        // A drag-enter is sent before the drop, as a real drag would send them.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    dropOn();
    // Without WS_EX_ACCEPTFILES, no WM_DROPFILES arrives.
    EXPECT_EQ(nullptr, seen);
    DragAcceptFiles(window.GetSafeHwnd(), TRUE);
    EXPECT_NE(0u, window.GetExStyle() & WS_EX_ACCEPTFILES);
    dropOn();
    ASSERT_NE(nullptr, seen);
    EXPECT_EQ((std::vector<CString>{u"/tmp/one", u"/tmp/two"}), names);
    // Released once handled.
    EXPECT_EQ(0u, DragQueryFileW(seen, 0xFFFFFFFF, nullptr, 0));
    // Turning acceptance off again stops the next drop from arriving.
    DragAcceptFiles(window.GetSafeHwnd(), FALSE);
    seen = nullptr;
    dropOn();
    EXPECT_EQ(nullptr, seen);
    window.DestroyWindow();
}

}  // namespace
