/*
 * Puts a QLineEdit under an edit window and drives it from the window's messages rather than from
 * Qt's own input. EditField ignores the mouse and hands its keys to the host widget, so input
 * comes back as the window's messages, which the edit kind's procedure replays through mouse,
 * navigate and EditControl::type. EditControl owns the field, keeps its style and font in step
 * with the window, and reports text changes to the parent.
 */
#include "EditControl.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QValidator>

#include "Controls.h"
#include "HostWidget.h"
#include "SystemMetrics.h"
#include "platform_gui/gdi/DeviceContext.h"
#include "platform_gui/gdi/Fonts.h"

namespace platform::gui {
namespace {

// Qt's line edit leaves this many pixels beside the text.
constexpr int kTextMargin = 2;

// Without ES_AUTOHSCROLL the text may not grow wider than the field.
class FitsValidator final : public QValidator {
public:
    explicit FitsValidator(QLineEdit* field) : QValidator(field), field_(field) {}
    State validate(QString& text, int&) const override {
        // The room is the width less the margin on both sides and one more pixel: a 100-pixel
        // field accepts text up to 95 pixels wide and refuses an edit that would widen it further.
        const int room = field_->width() - 2 * kTextMargin - 1;
        return field_->fontMetrics().horizontalAdvance(text) <= room ? Acceptable : Invalid;
    }

private:
    QLineEdit* field_;
};

Qt::MouseButtons buttonsOf(WPARAM keys) {
    Qt::MouseButtons buttons;
    if (keys & MK_LBUTTON) buttons |= Qt::LeftButton;
    if (keys & MK_RBUTTON) buttons |= Qt::RightButton;
    if (keys & MK_MBUTTON) buttons |= Qt::MiddleButton;
    return buttons;
}

Qt::KeyboardModifiers modifiersOf(WPARAM keys) {
    Qt::KeyboardModifiers modifiers;
    if (keys & MK_SHIFT) modifiers |= Qt::ShiftModifier;
    if (keys & MK_CONTROL) modifiers |= Qt::ControlModifier;
    return modifiers;
}

QColor qtColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

EditField::EditField(HWND window, QWidget* host) : QLineEdit(host), window_(window) {
    setFrame(false);
    setDragEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    // With no focus policy and no mouse input, Qt cannot move focus or the selection by itself;
    // the window's messages do both.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(false);
    QPalette colours = palette();
    // A transparent base lets the brush that EditControl::paint fills under the field show
    // through.
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
}

void EditField::mouse(UINT message, WPARAM keys, QPoint at) {
    const Qt::MouseButtons buttons = buttonsOf(keys);
    const QPointF local(at);
    const QPointF global(mapToGlobal(at));
    switch (message) {
        case WM_LBUTTONDOWN: {
            QMouseEvent event(QEvent::MouseButtonPress, local, global, Qt::LeftButton, buttons, modifiersOf(keys));
            mousePressEvent(&event);
            break;
        }
        case WM_LBUTTONDBLCLK: {
            QMouseEvent event(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, buttons, modifiersOf(keys));
            mouseDoubleClickEvent(&event);
            break;
        }
        case WM_MOUSEMOVE: {
            // Moves without the left button are dropped, since only a drag extends the selection;
            // like Qt's own move events, this one names no button.
            if (!(keys & MK_LBUTTON)) break;
            QMouseEvent event(QEvent::MouseMove, local, global, Qt::NoButton, buttons, modifiersOf(keys));
            mouseMoveEvent(&event);
            break;
        }
        case WM_LBUTTONUP: {
            QMouseEvent event(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, buttons, modifiersOf(keys));
            mouseReleaseEvent(&event);
            break;
        }
        default:
            break;
    }
}

bool EditField::navigate(UINT vk) {
    // GetKeyState is negative while the key is down, so Shift extends the selection and Control
    // moves by words.
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    switch (vk) {
        case VK_LEFT:
            control ? cursorWordBackward(shift) : cursorBackward(shift);
            return true;
        case VK_RIGHT:
            control ? cursorWordForward(shift) : cursorForward(shift);
            return true;
        case VK_HOME:
            home(shift);
            return true;
        case VK_END:
            end(shift);
            return true;
        case VK_DELETE:
            // Delete counts as handled even when nothing is deleted, in a read-only field or with
            // Shift held.
            if (!isReadOnly() && !shift) del();
            return true;
        default:
            return false;
    }
}

// Keys become the window's messages through the host widget, as for every
// window; what they do to the text is the kind's default handling.
void EditField::keyPressEvent(QKeyEvent* event) {
    // Giving the event to the host widget and not to QLineEdit keeps Qt from editing; the text
    // changes when the window's messages come back through type and navigate.
    if (QObject* host = parentWidget()) host->event(event);
}

void EditField::keyReleaseEvent(QKeyEvent* event) {
    if (QObject* host = parentWidget()) host->event(event);
}

// Composed text is typed like keys: one WM_CHAR per character.
void EditField::inputMethodEvent(QInputMethodEvent* event) {
    const QString text = event->commitString();
    // Only the commit string is passed on, and the event is accepted without reaching QLineEdit,
    // so composed text enters through the window's characters.
    if (!text.isEmpty()) guardedCall([&] { keyFromQt(window_, 0, true, text); });
    event->accept();
}

void EditField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    guardedCall([&] { focusFromQt(window_, true); });
}

void EditField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Focus moving between the program's windows arrives as focus-in of the
    // next one (see HostWidget).
    if (event->reason() == Qt::ActiveWindowFocusReason) guardedCall([&] { focusFromQt(window_, false); });
}

EditControl::EditControl(WindowObject& owner) : window(owner) {
    field = new EditField(window.handle, window.widget);
    field->setText(QString::fromStdU16String(window.text.str()));
    field->setCursorPosition(0);
    applyStyle();
    applyFont();
    // As focus proxy the field receives Qt focus whenever the window's widget does, so it shows
    // the caret.
    window.widget->setFocusProxy(field);
    // Any change, typed or set through WM_SETTEXT, reaches the parent as EN_CHANGE through notify.
    QObject::connect(field, &QLineEdit::textChanged, field, [this] { notify(EN_CHANGE); });
    field->lower();
    field->show();
}

EditControl::~EditControl() {
    if (window.widget) window.widget->setFocusProxy(nullptr);
    delete field.data();
}

EditControl* editOf(const WindowObject& window) {
    return window.windowClass.kind == WindowKind::Edit ? static_cast<EditControl*>(window.native.get()) : nullptr;
}

void EditControl::place(const QRect& client) {
    if (!field) return;
    field->setGeometry(client);
    field->lower();
}

void EditControl::notify(WORD code) {
    // A top-level edit or one being destroyed sends nothing, so a parent never hears from a window
    // being torn down.
    if (!window.isChild() || window.destroying) return;
    SendMessageW(window.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(window.id), code),
                 reinterpret_cast<LPARAM>(window.handle));
}

void EditControl::paint(HDC dc) {
    // Disabled or read-only edits ask as a static, so the parent can give them its grey colours.
    const bool grey = (window.style & (WS_DISABLED | ES_READONLY)) != 0;
    const HWND colours = window.isChild() ? window.parent : window.handle;
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(colours, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                       reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(window.handle)));
    // The parent's handler may have destroyed the edit or its field, so both are checked again
    // after the send.
    if (window.destroying || !field) return;
    RECT client;
    GetClientRect(window.handle, &client);
    FillRect(dc, &client, brush ? brush : GetSysColorBrush(COLOR_WINDOW));
    QPalette text = field->palette();
    text.setColor(QPalette::Text, qtColor(GetTextColor(dc)));
    // The palette is set only when the colour changed, since this runs on every paint and setting
    // a palette makes Qt update the widget.
    if (text != field->palette()) field->setPalette(text);
}

void EditControl::type(char16_t c) {
    const bool writable = !field->isReadOnly();
    // Any echo mode but Normal counts as hidden, so neither copy nor cut reveals its text.
    const bool hidden = field->echoMode() != QLineEdit::Normal;
    switch (c) {
        case 0x01:  // Ctrl+A
            field->selectAll();
            break;
        case 0x03:  // Ctrl+C: a password is never copied
            if (!hidden) field->copy();
            break;
        case 0x08:  // Backspace
            if (writable) field->backspace();
            break;
        case 0x16:  // Ctrl+V
            if (writable) field->paste();
            break;
        case 0x18:  // Ctrl+X
            if (writable && !hidden) field->cut();
            break;
        case 0x1A:  // Ctrl+Z
            if (writable) field->undo();
            break;
        default:
            // Other control characters, such as Tab (0x09) or Enter (0x0D), and DEL are dropped,
            // not inserted.
            if (writable && c >= 0x20 && c != 0x7F) field->insert(QString(QChar(c)));
            break;
    }
}

void EditControl::applyStyle() {
    const DWORD style = window.style;
    field->setEchoMode((style & ES_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
    field->setReadOnly((style & ES_READONLY) != 0);
    // With both ES_CENTER and ES_RIGHT set, align matches neither, so the text falls back to the
    // left.
    const DWORD align = style & (ES_CENTER | ES_RIGHT);
    field->setAlignment(Qt::AlignVCenter | (align == ES_RIGHT    ? Qt::AlignRight
                                            : align == ES_CENTER ? Qt::AlignHCenter
                                                                 : Qt::AlignLeft));
    if (style & ES_AUTOHSCROLL) {
        // With ES_AUTOHSCROLL the text may scroll past the field, so the width check is removed
        // and deleted.
        delete field->validator();
        field->setValidator(nullptr);
    } else if (!field->validator()) {
        field->setValidator(new FitsValidator(field));
    }
}

void EditControl::applyFont() {
    const HGDIOBJ font = window.font ? static_cast<HGDIOBJ>(window.font) : GetStockObject(DEFAULT_GUI_FONT);
    LOGFONTW description;
    // The font changes only when the whole LOGFONTW was filled; otherwise the field keeps its
    // font.
    if (GetObjectW(font, sizeof description, &description) == sizeof description) {
        field->setFont(qtFont(description));
    }
}

}  // namespace platform::gui
