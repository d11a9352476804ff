#pragma once
// The HTML view kind's state over its QTextBrowser. Qt keeps the document,
// its layout and the scroll positions; the kind adds navigation with a
// posted completion, the body's attributes the toolkit sets, painting into
// the window's picture and what a page may load. Internal to the windows
// layer.
#include <QTextBrowser>
#include <filesystem>
#include <functional>
#include <optional>

#include "WindowObject.h"

namespace platform::gui {

// Posted to the view by Navigate (wParam: the navigation's number); its
// default reports the completion to the parent.
inline constexpr UINT kHtmlViewComplete = WM_USER + 0x700;

// The QTextBrowser of an HTML view. It paints nothing (its viewport shows
// the window's picture), takes no input (the window's messages drive it) and
// follows no links. What a page loads: "res://<module>/PNG/<id>" pictures,
// and files only from the folder of the page shown (none once the body was
// set from a string); everything else, the network included, is refused
// without being asked for.
class HtmlBrowser final : public QTextBrowser {
public:
    HtmlBrowser(HWND window, QWidget* host);

    // The folder files may come from (canonical); none refuses every file.
    std::optional<std::filesystem::path> folder;

    QVariant loadResource(int type, const QUrl& name) override;
    // The body's border, inside which the document is shown.
    void setBorder(int width) { setViewportMargins(width, width, width, width); }

protected:
    void paintEvent(QPaintEvent*) override {}
    // The picture is painted again at the new place.
    void scrollContentsBy(int, int) override;

private:
    const HWND window_;
};

class HtmlViewControl final : public NativeControl {
public:
    explicit HtmlViewControl(WindowObject& window);
    ~HtmlViewControl() override;

    void place(const QRect& client) override;

    WindowObject& window;
    QPointer<HtmlBrowser> browser;
    // Whether there is a document (a navigation began).
    bool loaded = false;
    // The number of the latest navigation: only its completion is reported.
    WPARAM navigation = 0;
    // The body's scroll attribute is not "no": keys and the wheel scroll it.
    bool scrolls = true;
    // The body's style: the default border is 2 pixels inset.
    bool border = true;
    std::optional<COLORREF> background;
    std::optional<int> margin;
    std::function<bool(UINT)> keyHook;

    // Shows "about:blank" or a local file (path or file URL) and posts the
    // completion; false when the address cannot be shown (the page is blank).
    bool navigate(const char16_t* url);
    // Replaces the body's content; the page's folder no longer serves files.
    bool setBody(const QString& html);
    bool setStyle(const QString& property, const QString& value);
    QSize contentSize() const;
    QSize clientSize() const;
    void scrollTo(int x, int y);
    // The body's default key handling; false for a key it leaves.
    bool scrollByKey(UINT vk);
    void scrollByWheel(int delta);
    void paint(HDC dc);

private:
    void show(const QString& html);
    void applyStyle();
    // A page with Thai is laid out so that its lines end between phrases
    // (PhraseBreakingLayout); any other by Qt's own layout.
    void chooseLayout(bool thai);
};

// The HTML view state of a window of that kind (null for other windows).
HtmlViewControl* htmlViewOf(const WindowObject& window);

}  // namespace platform::gui
