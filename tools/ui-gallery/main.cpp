// Opens windows of the UI layer with fixture content and saves each one as a
// PNG, with a contact sheet of the toolkit's pictures, so that a person can
// look at them (scripts/screenshots runs this under
// Xvfb). Usage: ui-gallery [output folder]
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "platform_gui/gdi/Fonts.h"
#include "platform_gui/ui/PaintDC.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "ContactSheet.h"

namespace {

// A window whose WM_PAINT runs the given drawing.
class PaintedWnd : public CWnd {
public:
    explicit PaintedWnd(std::function<void(CDC&, const CRect&)> draw) : draw_(std::move(draw)) {}

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != WM_PAINT) return CWnd::OnWndMsg(message, wParam, lParam, result);
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        draw_(dc, client);
        *result = 0;
        return TRUE;
    }

private:
    std::function<void(CDC&, const CRect&)> draw_;
};

// The painted window: a round-cornered popup with bands, text, lines and a
// bordered child with a standard scroll bar.
std::vector<std::unique_ptr<CWnd>> paintedWindow() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto popup = std::make_unique<PaintedWnd>([](CDC& dc, const CRect& client) {
        for (int y = 0; y < client.Height(); ++y) {
            const int level = 255 - y * 90 / std::max(1, client.Height());
            dc.FillSolidRect(0, y, client.Width(), 1, RGB(level, level, 255));
        }
        CPen grey(PS_SOLID, 1, RGB(0x9E, 0x9E, 0x9E));
        CPen* old = dc.SelectObject(&grey);
        dc.MoveTo(8, 30);
        dc.LineTo(client.Width() - 8, 30);
        dc.SelectObject(old);
        CFont font;
        font.CreatePointFont(90, u"Tahoma");
        CFont* oldFont = dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        CRect title(8, 8, client.Width() - 8, 28);
        dc.DrawText(CString(u"Brimvel window layer"), &title, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        dc.SelectObject(oldFont);
    });
    popup->CreateEx(0, nullptr, u"Gallery", WS_POPUP, CRect(40, 40, 280, 170), nullptr, 0);
    CRgn region;
    region.CreateRoundRectRgn(0, 0, 241, 130, 20, 20);
    popup->SetWindowRgn(static_cast<HRGN>(region.Detach()), FALSE);

    auto child = std::make_unique<PaintedWnd>([](CDC& dc, const CRect& client) {
        dc.FillSolidRect(&client, GetSysColor(COLOR_INFOBK));
        dc.SetBkMode(TRANSPARENT);
        CRect text = client;
        dc.DrawText(CString(u"child, WS_BORDER"), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    });
    child->CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, CRect(16, 44, 224, 112),
                    popup.get(), 1);
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    info.nMax = 99;
    info.nPage = 25;
    info.nPos = 30;
    child->SetScrollInfo(SB_VERT, &info, FALSE);
    popup->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(popup));
    windows.push_back(std::move(child));
    return windows;
}

// The window as shown: its picture and its children's, transparent outside
// the window region.
QImage shot(HWND window) {
    QWidget* widget = platform::gui::windowWidget(window);
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion mask = widget->mask();
    if (mask.isEmpty()) return image;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!mask.contains(QPoint(x, y))) image.setPixel(x, y, 0);
        }
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    platform::gui::installFonts();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "ui-gallery: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    struct Entry {
        const char* name;
        std::vector<std::unique_ptr<CWnd>> (*open)();
    };
    int failures = 0;
    for (const Entry& entry : {Entry{"painted-window", paintedWindow}}) {
        const auto windows = entry.open();
        QApplication::processEvents();
        const QString file = folder + QLatin1Char('/') + QLatin1String(entry.name) + QStringLiteral(".png");
        if (windows.empty() || !shot(windows.front()->m_hWnd).save(file)) {
            std::fprintf(stderr, "ui-gallery: cannot write %s\n", qPrintable(file));
            ++failures;
            continue;
        }
        std::printf("%s\n", qPrintable(file));
    }
    const QString sheet = folder + QStringLiteral("/artwork.png");
    if (artworkContactSheet().save(sheet)) {
        std::printf("%s\n", qPrintable(sheet));
    } else {
        std::fprintf(stderr, "ui-gallery: cannot write %s\n", qPrintable(sheet));
        ++failures;
    }
    return failures ? 1 : 0;
}
