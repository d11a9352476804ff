#pragma once
// The edit kind's state over its QLineEdit. Qt keeps the text, the caret, the
// selection and the clipboard work; the kind adds the Win32 side: keys and
// characters arrive as the window's messages first, notifications go to the
// parent, and the colours come from WM_CTLCOLOREDIT. Internal to the windows
// layer.
#include <QLineEdit>

#include "WindowObject.h"

namespace platform::gui {

// The QLineEdit of an edit. It fills no background (the window's picture
// under it shows the brush its parent chose) and takes no mouse input (the
// window's mouse messages drive it). It is its host widget's focus proxy, so
// that it shows the caret; its keys go to the host widget, which makes them
// the window's messages.
class EditField final : public QLineEdit {
public:
    EditField(HWND window, QWidget* host);

    // The window's mouse message at a client point, as Qt's event.
    void mouse(UINT message, WPARAM keys, QPoint at);
    // A key of the window's WM_KEYDOWN that moves the caret or deletes;
    // false for other keys.
    bool navigate(UINT vk);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab belongs to the dialog keyboard, never to Qt's focus chain.
    bool focusNextPrevChild(bool) override { return false; }

private:
    const HWND window_;
};

class EditControl final : public NativeControl {
public:
    explicit EditControl(WindowObject& window);
    ~EditControl() override;

    void place(const QRect& client) override;

    WindowObject& window;
    QPointer<EditField> field;

    // Tells the parent (WM_COMMAND with the edit's id).
    void notify(WORD code);
    // Asks the parent for the colours into `dc` and fills the client area
    // with its brush; the DC's text colour becomes the text's.
    void paint(HDC dc);
    // A typed character: printable ones are inserted, the control
    // characters of Backspace and the clipboard keys do their work.
    void type(char16_t c);
    void applyStyle();
    void applyFont();
};

// The edit state of a window of the edit kind (null for other windows).
EditControl* editOf(const WindowObject& window);

}  // namespace platform::gui
