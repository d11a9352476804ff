#pragma once
// The QTreeWidget under a list view or tree view window, and the Win32
// scrolling both kinds do over its scroll bars (the vertical one counts rows,
// the horizontal one pixels). Internal to the windows layer.
#include <QTreeWidget>
#include <optional>

#include "WindowObject.h"

class QScrollBar;

namespace platform::gui {

// It paints nothing (its viewport shows the window's picture), takes no
// input (the window's messages drive it) and shows no scroll bars.
class HostedTree : public QTreeWidget {
public:
    explicit HostedTree(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override {}
    void scrollContentsBy(int, int) override {}
};

// The position WM_VSCROLL or WM_HSCROLL (wParam) asks of the bar, with the
// line and page in the bar's units; none for a code that does not scroll.
std::optional<int> scrollTarget(const QScrollBar& bar, WPARAM wParam, int line, int page);
// Moves the bar by `delta` within its range; true when its value changed.
bool moveScrollBar(QScrollBar& bar, int delta);
// The bar as GetScrollInfo gives it: `total` units, its page and position.
SCROLLINFO scrollBarInfo(const QScrollBar& bar, int total);
// Whether a press at `from` that moved to `to` has left the drag rectangle
// (SM_CXDRAG x SM_CYDRAG either side).
bool beyondDragRectangle(QPoint from, QPoint to);

}  // namespace platform::gui
