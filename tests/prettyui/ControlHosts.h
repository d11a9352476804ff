#pragma once
// Windows for the control tests: a parent with a background picture that
// records what its children send it, reading pixels as shown, and the
// dictionary's fonts for the time of a test.
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

#include "BackgroundWindows.h"
#include "platform_gui/gdi/DictionaryFonts.h"

namespace prettytest {

struct Sent {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Sent&) const = default;
};

// A BackgroundWindow that records the messages of `watched` it gets.
class RecordingParent : public BackgroundWindow {
public:
    RecordingParent(const CRect& screen, std::vector<UINT> watched)
        : BackgroundWindow(screen), watched_(std::move(watched)) {}

    std::vector<Sent> sent;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (std::find(watched_.begin(), watched_.end(), message) != watched_.end()) {
            sent.push_back(Sent{message, wParam, lParam});
        }
        return BackgroundWindow::OnWndMsg(message, wParam, lParam, result);
    }

private:
    std::vector<UINT> watched_;
};

// The dictionary's fonts realised while the object lives.
class DictionaryFonts {
public:
    DictionaryFonts() { platform::gui::installDictionaryFonts(); }
    ~DictionaryFonts() { CLangDictionary::SetFontRealiser(nullptr); }
};

// The window as Qt shows it, its children included, in colours 0x00BBGGRR.
inline QImage shown(HWND window) {
    QApplication::processEvents();
    return platform::gui::windowWidget(window)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline COLORREF colourAt(const QImage& image, int x, int y) {
    const QRgb pixel = image.pixel(x, y);
    return RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

}  // namespace prettytest
