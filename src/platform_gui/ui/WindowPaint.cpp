// Update regions, erasing and painting into each window's picture.
#include <algorithm>

#include "HostWidget.h"
#include "WindowDC.h"
#include "WindowObject.h"
#include "platform/errors/LastError.h"
#include "platform_gui/gdi/DeviceContext.h"
#include "platform_gui/gdi/Region.h"

namespace platform::gui {
namespace {

// Converts edges to origin and size: RECT{2,3,12,8} becomes QRect(2,3,10,5).
QRect toQRect(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

RECT toRECT(const QRect& r) {
    // An empty QRect gives an all-zero RECT, so GetUpdateRect reports 0,0,0,0 when nothing is
    // pending.
    return r.isEmpty() ? RECT{} : RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

QRect clientRect(const WindowObject& window) {
    // The client rectangle in client coordinates, always with its origin at 0,0.
    return QRect(QPoint(0, 0), window.clientArea().size());
}

void showLater(WindowObject& window, const QRegion& windowArea) {
    // Takes window coordinates; the QPointer is null once the widget is gone, and then nothing is
    // scheduled.
    if (window.widget) window.widget->update(windowArea);
}

// The children that an invalidation of the parent reaches: all of them with
// RDW_ALLCHILDREN, none with RDW_NOCHILDREN, else those of a parent without
// WS_CLIPCHILDREN.
bool reachesChildren(const WindowObject& window, UINT flags) {
    if (flags & RDW_ALLCHILDREN) return true;
    if (flags & RDW_NOCHILDREN) return false;
    return !(window.style & WS_CLIPCHILDREN);
}

template <class Visit>
void forChildrenUnder(WindowObject& window, const QRegion& area, const Visit& visit) {
    // Iterates over a copy, so that changes to the children list during a visit cannot break the
    // loop; handles that no longer resolve are skipped.
    for (const HWND handle : std::vector<HWND>(window.children)) {
        const auto child = windowObject(handle);
        if (!child) continue;
        // The child's client coordinates of the parent's area.
        const QRegion part =
            area.translated(-child->rect.left - child->client.left, -child->rect.top - child->client.top);
        visit(*child, part);
    }
}

void redrawTree(WindowObject& window, const QRegion& area, UINT flags) {
    if (flags & RDW_INVALIDATE) {
        // Children are left out here because this function reaches them itself, according to the
        // flags.
        invalidate(window, area, (flags & RDW_ERASE) != 0, false);
        if ((flags & RDW_FRAME) && isVisible(window)) {
            window.framePending = true;
            // A frame redraw marks the whole window rectangle for showing, not just the client
            // area.
            showLater(window, QRegion(0, 0, window.width(), window.height()));
        }
    }
    if (flags & RDW_VALIDATE) validate(window, area);
    if (reachesChildren(window, flags)) {
        forChildrenUnder(window, area, [&](WindowObject& child, const QRegion& part) {
            // Each child gets only the part of the area that falls within its own client
            // rectangle, and the same flags.
            redrawTree(child, part.intersected(clientRect(child)), flags);
        });
    }
}

void paintFrame(WindowObject& window) {
    if (!window.framePending) return;
    // Cleared before sending, so a paint nested inside WM_NCPAINT does not send it a second time;
    // wParam 1 asks for the whole frame.
    window.framePending = false;
    dispatch(window, WM_NCPAINT, 1, 0);
}

// Sends WM_ERASEBKGND for the update region when an erase is due; an erase
// the window did not do is reported by the next BeginPaint (fErase).
void eraseNow(WindowObject& window) {
    if (!isVisible(window)) return;
    paintFrame(window);
    if (!window.erasePending || window.update.isEmpty()) return;
    // The DC is clipped to the update region, and erasePending is cleared before dispatching so
    // that a re-entrant paint does not erase twice.
    const HDC dc = makeWindowDC(window, true, window.update);
    window.erasePending = false;
    // A zero result means the handler did not erase, which BeginPaint later reports as fErase.
    window.eraseLeft = dispatch(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    releaseWindowDC(window.handle, dc);
}

void paintTree(WindowObject& window, bool children, bool eraseOnly) {
    // Erasing only is what RDW_ERASENOW asks for; RDW_UPDATENOW runs the full paint.
    if (eraseOnly) {
        eraseNow(window);
    } else {
        paintNow(window);
    }
    if (!children) return;
    for (const HWND handle : std::vector<HWND>(window.children)) {
        if (const auto child = windowObject(handle)) paintTree(*child, true, eraseOnly);
    }
}

// Copies what `painted` holds into the window's picture where both reach.
void keepPaint(const BitmapObject& painted, WindowObject& window) {
    std::lock_guard lock(gdiMutex());
    BitmapObject& picture = *window.picture;
    // Only the overlap of the two bitmaps is copied, row by row, from the top-left corner.
    const int w = std::min(picture.width, painted.width), h = std::min(picture.height, painted.height);
    for (int y = 0; y < h; ++y) std::copy(painted.row(y), painted.row(y) + w, picture.row(y));
}

}  // namespace

void resizePicture(WindowObject& window) {
    // Negative sizes become 0, and sizes above kMaxBitmapSide are capped at it.
    const int width = std::clamp(window.width(), 0, kMaxBitmapSide);
    const int height = std::clamp(window.height(), 0, kMaxBitmapSide);
    std::lock_guard lock(gdiMutex());
    const auto& old = window.picture;
    // An unchanged size keeps the existing picture, and with it every DC drawing on it.
    if (old && old->width == width && old->height == height) return;
    auto picture = std::make_shared<BitmapObject>(
        width, height, false, false, std::vector<uint32_t>(static_cast<size_t>(width) * height, 0xFFFFFFu));
    if (old) {
        const int w = std::min(width, old->width), h = std::min(height, old->height);
        for (int y = 0; y < h; ++y) std::copy(old->row(y), old->row(y) + w, picture->row(y));
    }
    window.picture = std::move(picture);
}

void invalidate(WindowObject& window, const QRegion& area, bool erase, bool children) {
    // A hidden window collects no update region; its children are not reached either.
    if (!isVisible(window)) return;
    const QRegion part = area.intersected(clientRect(window));
    if (!part.isEmpty()) {
        window.update += part;
        // Once set, erasePending stays set until BeginPaint or a validation that empties the
        // region.
        if (erase) window.erasePending = true;
        showLater(window, part.translated(window.client.left, window.client.top));
    }
    if (!children) return;
    forChildrenUnder(window, area,
                     [&](WindowObject& child, const QRegion& childArea) { invalidate(child, childArea, erase, true); });
}

void validate(WindowObject& window, const QRegion& area) {
    window.update -= area;
    // A partial validation leaves a pending erase in place; only an empty region drops it.
    if (window.update.isEmpty()) window.erasePending = false;
}

void paintNow(WindowObject& window) {
    if (window.destroying || !isVisible(window)) return;
    eraseNow(window);
    // destroying is checked again because the frame and erase messages can start the window's
    // destruction.
    if (window.update.isEmpty() || window.destroying) return;
    const QRegion before = window.update;
    // Holding the old picture keeps it alive for the copy below, even if the paint replaces
    // window.picture.
    const std::shared_ptr<BitmapObject> painted = window.picture;
    dispatch(window, WM_PAINT, 0, 0);
    // A window sized by its own paint (a control fitting itself to its text)
    // got a new picture while the paint's DC still drew on the old one.
    if (painted && window.picture != painted) keepPaint(*painted, window);
    // A handler that never began painting would be asked again and again;
    // what it left is taken as painted.
    if (!window.destroying && window.update == before) validate(window, before);
}

HDC makeWindowDC(WindowObject& window, bool clientArea, const std::optional<QRegion>& visible) {
    const QRect client = window.clientArea();
    QRegion area = clientArea ? QRegion(client) : QRegion(0, 0, window.width(), window.height());
    // The visible region arrives in client coordinates and is shifted by the client origin into
    // the window coordinates used by area.
    if (visible) area &= visible->translated(client.topLeft());
    // With a client DC the surface origin is the client corner, so client point 0,0 lands on that
    // corner of the picture.
    const POINT surface = clientArea ? POINT{client.x(), client.y()} : POINT{0, 0};
    return createWindowDC(window.handle, window.picture, surface, area);
}

HDC clientDC(HWND window) {
    const auto object = windowObject(window);
    return object ? makeWindowDC(*object, true, std::nullopt) : nullptr;
}

int releaseWindowDC(HWND window, HDC dc) {
    const HWND owner = windowOfDC(dc);
    // A null window accepts a DC of any window; naming a different window than the DC's own
    // returns 0 and keeps the DC.
    if (!owner || (window && window != owner)) return 0;
    DeleteDC(dc);
    // Off the UI thread the DC is deleted but the widget is not touched.
    if (!onUiThread()) return 1;
    if (const auto object = anyWindowObject(owner); object && object->widget) object->widget->update();
    return 1;
}

}  // namespace platform::gui

using namespace platform::gui;

BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags) {
    const auto object = windowObject(window);
    if (!object) return FALSE;
    // The region takes precedence over the rectangle; with neither, the whole client area is used.
    const QRegion area = region ? regionOf(region) : rect ? QRegion(toQRect(*rect)) : QRegion(clientRect(*object));
    redrawTree(*object, area, flags);
    // Uses the same rule as redrawTree, so the immediate paint reaches exactly the children that
    // were invalidated.
    const bool children = reachesChildren(*object, flags);
    if (flags & RDW_UPDATENOW) {
        paintTree(*object, children, false);
    } else if (flags & RDW_ERASENOW) {
        paintTree(*object, children, true);
    }
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    return RedrawWindow(window, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase) {
    return RedrawWindow(window, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND window, const RECT* rect) {
    const auto object = windowObject(window);
    if (!object) return FALSE;
    validate(*object, rect ? QRegion(toQRect(*rect)) : QRegion(clientRect(*object)));
    return TRUE;
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL) {
    const auto object = windowObject(window);
    if (!object) return FALSE;
    // The erase argument is ignored, and nothing is painted here.
    if (rect) *rect = toRECT(object->update.boundingRect());
    return object->update.isEmpty() ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND window) {
    const auto object = windowObject(window);
    if (!object) return FALSE;
    paintNow(*object);
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    const auto object = windowObject(window);
    if (!object || !paint) return nullptr;
    WindowObject& w = *object;
    paintFrame(w);
    const QRegion area = w.update.intersected(clientRect(w));
    const bool erase = w.erasePending;
    // BeginPaint takes the whole pending region at once, so invalidations made during the paint
    // remain for the next one.
    w.update = QRegion();
    w.erasePending = false;
    *paint = PAINTSTRUCT{};
    paint->hdc = makeWindowDC(w, true, area);
    paint->rcPaint = toRECT(area.boundingRect());
    // An erase left undone earlier sets fErase; when an erase is due now, the WM_ERASEBKGND result
    // decides instead, and a zero answer means the paint must erase.
    paint->fErase = std::exchange(w.eraseLeft, false) ? TRUE : FALSE;
    if (erase) paint->fErase = dispatch(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE : TRUE;
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (!paint) return FALSE;
    // BeginPaint has already emptied the update region, so only the DC remains to be released.
    releaseWindowDC(window, paint->hdc);
    return TRUE;
}

HDC GetWindowDC(HWND window) {
    const auto object = windowObject(window);
    return object ? makeWindowDC(*object, false, std::nullopt) : nullptr;
}
