/*
 * Sets up the Qt tree under a list view or tree view as a passive model that is never shown
 * directly, and holds helpers both kinds share to turn Win32 scroll requests and scroll state into
 * QScrollBar values and back.
 */
#include "HostedTree.h"

#include <QHeaderView>
#include <QScrollBar>
#include <cstdlib>

#include "SystemMetrics.h"

namespace platform::gui {

HostedTree::HostedTree(QWidget* parent) : QTreeWidget(parent) {
    // Both bars are hidden and take no input, so the windows move them only through the helpers
    // below; vertical steps are whole rows, horizontal steps pixels.
    setFrameShape(QFrame::NoFrame);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

std::optional<int> scrollTarget(const QScrollBar& bar, WPARAM wParam, int line, int page) {
    switch (LOWORD(wParam)) {
        case SB_LINEUP:
            return bar.value() - line;
        case SB_LINEDOWN:
            return bar.value() + line;
        case SB_PAGEUP:
            return bar.value() - page;
        case SB_PAGEDOWN:
            return bar.value() + page;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // The thumb position is read as a signed 16-bit high word, so values above 32767 come
            // out negative.
            return static_cast<short>(HIWORD(wParam));
        case SB_TOP:
            return 0;
        case SB_BOTTOM:
            return bar.maximum();
        default:
            return std::nullopt;
    }
}

bool moveScrollBar(QScrollBar& bar, int delta) {
    const int before = bar.value();
    // QScrollBar clamps setValue to its range, so at the maximum a further positive delta returns
    // false.
    bar.setValue(before + delta);
    return bar.value() != before;
}

SCROLLINFO scrollBarInfo(const QScrollBar& bar, int total) {
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    // nMax is the last unit's index: a total of 100 with a page step of 20 gives nMax 99 and nPage
    // 20, and a total of 0 gives nMax 0 and a page of at most 1.
    info.nMax = std::max(0, total - 1);
    info.nPage = static_cast<UINT>(std::min(bar.pageStep(), info.nMax + 1));
    info.nPos = info.nTrackPos = bar.value();
    return info;
}

bool beyondDragRectangle(QPoint from, QPoint to) {
    const QPoint moved = to - from;
    // A move of exactly SM_CXDRAG pixels still counts as inside the rectangle.
    return std::abs(moved.x()) > GetSystemMetrics(SM_CXDRAG) || std::abs(moved.y()) > GetSystemMetrics(SM_CYDRAG);
}

}  // namespace platform::gui
