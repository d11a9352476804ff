/*
 * Forwards each CHtmlView call to the HTML view control behind its window. viewOf finds that
 * control through the window's object and answers null when there is none or it has no browser, so
 * each method then returns FALSE or a zero size, or does nothing. Null strings become empty
 * QStrings.
 */
#include "CHtmlView.h"

#include "HtmlViewControl.h"

namespace {

platform::gui::HtmlViewControl* viewOf(HWND window) {
    const auto object = platform::gui::windowObject(window);
    auto* view = object ? platform::gui::htmlViewOf(*object) : nullptr;
    return view && view->browser ? view : nullptr;
}

QString text(LPCWSTR value) {
    return value ? QString::fromUtf16(value) : QString();
}

}  // namespace

BOOL CHtmlView::Navigate(LPCWSTR url) {
    auto* view = viewOf(m_hWnd);
    return view && view->navigate(url) ? TRUE : FALSE;
}

BOOL CHtmlView::SetBodyHtml(LPCWSTR html) {
    auto* view = viewOf(m_hWnd);
    return view && view->setBody(text(html)) ? TRUE : FALSE;
}

BOOL CHtmlView::SetBodyScroll(LPCWSTR value) {
    auto* view = viewOf(m_hWnd);
    // Before the first page has loaded there is no body to change, so this fails.
    if (!view || !view->loaded) return FALSE;
    // Case and surrounding spaces are ignored: " NO " stops scrolling, while any other value, null
    // or empty included, allows it.
    view->scrolls = text(value).trimmed().compare(u"no", Qt::CaseInsensitive) != 0;
    return TRUE;
}

BOOL CHtmlView::SetBodyStyle(LPCWSTR property, LPCWSTR value) {
    auto* view = viewOf(m_hWnd);
    return view && view->setStyle(text(property), text(value)) ? TRUE : FALSE;
}

CSize CHtmlView::GetContentSize() const {
    const auto* view = viewOf(m_hWnd);
    const QSize size = view ? view->contentSize() : QSize(0, 0);
    return CSize(size.width(), size.height());
}

CSize CHtmlView::GetClientSize() const {
    const auto* view = viewOf(m_hWnd);
    const QSize size = view ? view->clientSize() : QSize(0, 0);
    return CSize(size.width(), size.height());
}

void CHtmlView::ScrollTo(int x, int y) {
    if (auto* view = viewOf(m_hWnd)) view->scrollTo(x, y);
}

void CHtmlView::SetKeyDownHook(std::function<bool(UINT)> hook) {
    // Replaces any earlier hook.
    if (auto* view = viewOf(m_hWnd)) view->keyHook = std::move(hook);
}
