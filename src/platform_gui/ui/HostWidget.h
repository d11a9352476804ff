#pragma once
// The Qt widget of a window: it shows the window's picture and turns Qt's
// events into the window's messages. It knows its window only by handle, so
// an event that arrives after the window was destroyed finds nothing to do.
#include <QWidget>

class QMimeData;

#include "Window.h"

namespace platform::gui {

class HostWidget final : public QWidget {
public:
    HostWidget(HWND window, QWidget* parent, Qt::WindowFlags flags);

    HWND window() const { return window_; }
    // True while the widget is handling one of its events (it must then not
    // be deleted at once).
    bool busy() const { return depth_ > 0; }
    // Geometry set by the layer itself, which must not come back as a move
    // or size by the user.
    void placeAt(const QRect& geometry);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Files dropped from the desktop, for a window that accepts them.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void activation(bool active);
    void handOnToPopup();
    void mouse(QMouseEvent* event, bool release);
    void key(QKeyEvent* event, bool down);
    void userGeometry();
    bool takesInput() const;
    bool acceptsFiles(const QMimeData* data) const;

    HWND window_;
    int depth_ = 0;
    bool placing_ = false;
};

}  // namespace platform::gui
