#include "HostWidget.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <map>

#include "DragSource.h"
#include "DropFiles.h"
#include "WindowObject.h"

namespace platform::gui {
namespace {

// The edge or corner a user's resize from `before` to `now` dragged; 0 for
// a move.
WPARAM draggedEdge(const QRect& before, const QRect& now) {
    const bool left = now.left() != before.left() && now.right() == before.right();
    const bool right = now.right() != before.right();
    const bool top = now.top() != before.top() && now.bottom() == before.bottom();
    const bool bottom = now.bottom() != before.bottom();
    if (top) return left ? WMSZ_TOPLEFT : right ? WMSZ_TOPRIGHT : WMSZ_TOP;
    if (bottom) return left ? WMSZ_BOTTOMLEFT : right ? WMSZ_BOTTOMRIGHT : WMSZ_BOTTOM;
    return left ? WMSZ_LEFT : right ? WMSZ_RIGHT : 0;
}

WPARAM keyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    WPARAM keys = 0;
    if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
    return keys;
}

UINT downMessage(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return WM_LBUTTONDOWN;
        case Qt::RightButton:
            return WM_RBUTTONDOWN;
        case Qt::MiddleButton:
            return WM_MBUTTONDOWN;
        default:
            return 0;
    }
}

UINT virtualKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool keypad = (modifiers & Qt::KeypadModifier) != 0;
    if (key == Qt::Key_Plus) return keypad ? VK_ADD : VK_OEM_PLUS;
    if (key == Qt::Key_Minus) return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return static_cast<UINT>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    static const std::map<int, UINT> keys = {
        {Qt::Key_Backspace, VK_BACK},  {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},
        {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},  {Qt::Key_Shift, VK_SHIFT},
        {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},      {Qt::Key_Escape, VK_ESCAPE},
        {Qt::Key_Space, VK_SPACE},     {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT},
        {Qt::Key_End, VK_END},         {Qt::Key_Home, VK_HOME},     {Qt::Key_Left, VK_LEFT},
        {Qt::Key_Up, VK_UP},           {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},
        {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE},
    };
    const auto it = keys.find(key);
    return it == keys.end() ? 0 : it->second;
}

bool isInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return true;
        default:
            return false;
    }
}

}  // namespace

// A window takes no input while it or one of its ancestors up to the
// top-level window is disabled.
bool HostWidget::takesInput() const {
    for (auto object = windowObject(window_); object; object = windowObject(object->parent)) {
        if (object->style & WS_DISABLED) return false;
        if (!object->isChild()) break;
    }
    return true;
}

HostWidget::HostWidget(HWND window, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), window_(window) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

void HostWidget::placeAt(const QRect& geometry) {
    placing_ = true;
    setGeometry(geometry);
    placing_ = false;
}

bool HostWidget::event(QEvent* event) {
    if (isInput(event->type()) && !takesInput()) {
        if (event->type() == QEvent::MouseButtonPress) handOnToPopup();
        return true;
    }
    if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) && isWindow()) {
        activation(event->type() == QEvent::WindowActivate);
        if (event->type() == QEvent::WindowActivate) handOnToPopup();
    }
    ++depth_;
    const bool result = QWidget::event(event);
    --depth_;
    return result;
}

// A click on a window blocked by a window of its own, or its activation
// (the window manager's, or the program's from the tray), goes on to that
// window once the event that brought it has been handled.
void HostWidget::handOnToPopup() {
    const auto* top = dynamic_cast<HostWidget*>(QWidget::window());
    if (!top) return;
    QMetaObject::invokeMethod(
        this, [blocked = top->window_] { guardedCall([&] { activateBlockingPopup(blocked); }); }, Qt::QueuedConnection);
}

// A top-level window hears of its own activation (WM_NCACTIVATE) and, when
// the program as a whole gains or loses the user, of that (WM_ACTIVATEAPP).
void HostWidget::activation(bool active) {
    // The program's window that was active last; a destroyed one leaves the
    // program inactive.
    static HWND activeWindow = nullptr;
    guardedCall([&] {
        const auto object = windowObject(window_);
        if (!object) return;
        if (active) {
            const bool programWasActive = IsWindow(activeWindow);
            activeWindow = window_;
            if (!programWasActive) dispatch(*object, WM_ACTIVATEAPP, TRUE, 0);
        }
        if (IsWindow(window_)) dispatch(*object, WM_NCACTIVATE, active ? TRUE : FALSE, 0);
        // Qt names the next active window before it tells the last one.
        if (!active && !dynamic_cast<HostWidget*>(QApplication::activeWindow())) {
            activeWindow = nullptr;
            if (IsWindow(window_)) dispatch(*object, WM_ACTIVATEAPP, FALSE, 0);
        }
    });
}

void HostWidget::paintEvent(QPaintEvent* event) {
    guardedCall([&] {
        if (const auto object = windowObject(window_)) paintNow(*object);
    });
    const auto object = anyWindowObject(window_);
    if (!object || !object->picture) return;
    const QRect area = event->rect().intersected(QRect(0, 0, object->picture->width, object->picture->height));
    if (area.isEmpty()) return;
    // The picture's fourth byte is not alpha: the copy shown is opaque.
    QImage shown(area.size(), QImage::Format_RGB32);
    {
        std::lock_guard lock(gdiMutex());
        for (int y = 0; y < area.height(); ++y) {
            const uint32_t* from = object->picture->row(area.y() + y) + area.x();
            auto* to = reinterpret_cast<uint32_t*>(shown.scanLine(y));
            for (int x = 0; x < area.width(); ++x) to[x] = from[x] | 0xFF000000u;
        }
    }
    QPainter painter(this);
    // Logical pixels, enlarged without smoothing on high-DPI screens.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(area, shown);
}

void HostWidget::mouse(QMouseEvent* event, bool release) {
    const Qt::MouseButton button = event->button();
    UINT message = WM_MOUSEMOVE;
    if (button != Qt::NoButton) {
        message = downMessage(button);
        if (!message) return;
        if (release) ++message;
    }
    const QPoint screen = mapToGlobal(event->position().toPoint());
    const WPARAM keys = keyState(event->buttons(), event->modifiers());
    const uint64_t time = event->timestamp();
    guardedCall([&] { mouseFromQt(window_, message, screen, keys, time); });
}

void HostWidget::mousePressEvent(QMouseEvent* event) {
    mouse(event, false);
}
void HostWidget::mouseReleaseEvent(QMouseEvent* event) {
    mouse(event, true);
}
// Double clicks are told apart by the layer (the class's CS_DBLCLKS decides).
// Qt delivers the second press and then its double-click event: that event
// is a press only when its press did not come first.
void HostWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    const int vk = event->button() == Qt::LeftButton    ? VK_LBUTTON
                   : event->button() == Qt::RightButton ? VK_RBUTTON
                                                        : VK_MBUTTON;
    if (GetKeyState(vk) < 0) return;
    mouse(event, false);
}
void HostWidget::mouseMoveEvent(QMouseEvent* event) {
    mouse(event, false);
}

void HostWidget::wheelEvent(QWheelEvent* event) {
    const QPoint screen = mapToGlobal(event->position().toPoint());
    const WPARAM keys = keyState(event->buttons(), event->modifiers());
    const int delta = event->angleDelta().y();
    guardedCall([&] {
        wheelFromQt(window_, MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(delta)),
                    MAKELPARAM(static_cast<WORD>(screen.x()), static_cast<WORD>(screen.y())));
    });
}

bool HostWidget::acceptsFiles(const QMimeData* data) const {
    const auto object = windowObject(window_);
    // A drag of our own restores nothing when it comes back.
    return object && (object->exStyle & WS_EX_ACCEPTFILES) && data && !isOwnDrag(data) && data->hasUrls();
}

void HostWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsFiles(event->mimeData())) event->acceptProposedAction();
}

void HostWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptsFiles(event->mimeData())) event->acceptProposedAction();
}

void HostWidget::dropEvent(QDropEvent* event) {
    if (!acceptsFiles(event->mimeData())) return;
    event->acceptProposedAction();
    std::vector<CString> names = dropNames(event->mimeData()->urls());
    guardedCall([&] { deliverDrop(window_, std::move(names)); });
}

void HostWidget::leaveEvent(QEvent*) {
    guardedCall([&] {
        // A captured pointer has not left: a drag below the window goes on.
        const auto object = windowObject(window_);
        if (!object || !object->trackLeave || GetCapture() == window_) return;
        object->trackLeave = false;
        dispatch(*object, WM_MOUSELEAVE, 0, 0);
    });
}

// The characters a key types. Where the platform gives none for Ctrl+A..Z or
// Backspace, the control character is made as Windows does (edits copy and
// paste on Ctrl+C and Ctrl+V as the characters 3 and 22).
QString typed(const QKeyEvent* event, UINT vk) {
    if (!event->text().isEmpty()) return event->text();
    if (vk == VK_BACK) return QStringLiteral("\b");
    const bool control = (event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & Qt::AltModifier);
    if (control && vk >= 'A' && vk <= 'Z') return QString(QChar(static_cast<char16_t>(vk - 'A' + 1)));
    return {};
}

void HostWidget::key(QKeyEvent* event, bool down) {
    const UINT vk = virtualKey(event->key(), event->modifiers());
    const QString text = down ? typed(event, vk) : QString();
    guardedCall([&] { keyFromQt(window_, vk, down, text); });
}

void HostWidget::keyPressEvent(QKeyEvent* event) {
    key(event, true);
}
void HostWidget::keyReleaseEvent(QKeyEvent* event) {
    key(event, false);
}

void HostWidget::focusInEvent(QFocusEvent*) {
    guardedCall([&] { focusFromQt(window_, true); });
}

// Focus that moves between the program's windows arrives as focus-in of the
// next one; only losing it to another application ends it here.
void HostWidget::focusOutEvent(QFocusEvent* event) {
    if (event->reason() != Qt::ActiveWindowFocusReason) return;
    guardedCall([&] { focusFromQt(window_, false); });
}

void HostWidget::closeEvent(QCloseEvent* event) {
    // The window decides itself whether it closes (WM_CLOSE, whose default
    // destroys it).
    event->ignore();
    guardedCall([&] {
        if (const auto object = windowObject(window_)) dispatch(*object, WM_CLOSE, 0, 0);
    });
}

void HostWidget::userGeometry() {
    if (placing_ || !isWindow()) return;
    guardedCall([&] {
        const auto object = windowObject(window_);
        if (!object || object->destroying) return;
        const QRect now = geometry();
        const QRect before = widgetGeometry(*object);
        if (now == before) return;
        // A resize by the window manager: the window may correct it first.
        RECT wanted{now.left(), now.top(), now.left() + now.width(), now.top() + now.height()};
        if (const WPARAM edge = now.size() != before.size() ? draggedEdge(before, now) : 0)
            dispatch(*object, WM_SIZING, edge, reinterpret_cast<LPARAM>(&wanted));
        SetWindowPos(window_, nullptr, wanted.left, wanted.top, wanted.right - wanted.left, wanted.bottom - wanted.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

void HostWidget::moveEvent(QMoveEvent*) {
    userGeometry();
}
void HostWidget::resizeEvent(QResizeEvent*) {
    userGeometry();
}

}  // namespace platform::gui
