#pragma once
// For the pretty tree tests: trees attached to a tree item of a parent that
// records WM_CHECK_TREE_CHANGED, items made from a table of levels and check
// states, clicks through the layer and where the bars show their thumbs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <map>
#include <vector>

#include "ControlHosts.h"
#include "ScrollBarWindows.h"
#include "prettyui/Artwork.h"
#include "prettyui/Pretty2CheckTreeCtrl.h"
#include "prettyui/ToolkitMessages.h"

namespace prettytest {

template <class Tree>
class Exposed : public Tree {
public:
    using Tree::m_HScroll;
    using Tree::m_VScroll;
};
using TestPrettyTree = Exposed<PrettyUI::CPrettyTreeCtrl>;
using TestCheckTree = Exposed<PrettyUI::CPretty2CheckTreeCtrl>;

// A tree item of `parent` at `rect` (its client coordinates), taken over by
// `tree` as a dialog's item is.
inline void attachTree(CWnd& parent, CTreeCtrl& tree, const CRect& rect, DWORD style = 0) {
    const HWND item = CreateWindowExW(0, WC_TREEVIEW, u"", WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                                      rect.Width(), rect.Height(), parent, nullptr, nullptr, nullptr);
    ASSERT_TRUE(item);
    ASSERT_TRUE(tree.SubclassWindow(item));
}

// One item of a tree made from a table: its depth below the top-level items
// and its check state.
struct Row {
    int level;
    const char16_t* text;
    int state;
};

// Inserts the rows in order; each row goes below the last row one level up.
// The items by text.
inline std::map<std::u16string, HTREEITEM> fill(CTreeCtrl& tree, const std::vector<Row>& rows) {
    std::map<std::u16string, HTREEITEM> items;
    std::vector<HTREEITEM> parents{TVI_ROOT};
    for (const Row& row : rows) {
        parents.resize(static_cast<size_t>(row.level) + 1);
        const HTREEITEM item =
            tree.InsertItem(TVIF_TEXT | TVIF_STATE, row.text, 0, 0, INDEXTOSTATEIMAGEMASK(static_cast<UINT>(row.state)),
                            TVIS_STATEIMAGEMASK, 0, parents.back(), TVI_LAST);
        EXPECT_TRUE(item) << CString(row.text).toUtf8();
        items[row.text] = item;
        parents.push_back(item);
    }
    return items;
}

// Where the vertical bar's thumb shows, from the top of the bar.
inline int thumbTop(HWND bar) {
    static const Image thumb = artworkImage(4045);
    return placeOf(bar, thumb, PrettyUI::kKeyWhite, true);
}

// Whether the item's box shows a tick now: every pixel where the ticked box
// of the artwork differs from the empty one, and is not its mask colour,
// shows as the ticked box has it.
inline bool showsTick(CTreeCtrl& tree, HTREEITEM item) {
    constexpr int kBox = 16;
    static const Image boxes = artworkImage(4058);
    tree.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const Image shown = windowImage(tree);
    CRect label, window;
    if (!tree.GetItemRect(item, &label, TRUE)) return false;
    tree.GetWindowRect(&window);
    CPoint origin(0, 0);
    tree.ClientToScreen(&origin);
    // The item's image, when the tree has images, lies between box and label.
    int imageWidth = 0, imageHeight = 0;
    const int image =
        ImageList_GetIconSize(tree.GetImageList(TVSIL_NORMAL), &imageWidth, &imageHeight) ? imageWidth + 1 : 0;
    const int left = origin.x - window.left + label.left - image - kBox;
    const int top = origin.y - window.top + label.top + (label.Height() - kBox) / 2;
    int tickPixels = 0;
    for (int y = 0; y < kBox; ++y)
        for (int x = 0; x < kBox; ++x) {
            const COLORREF ticked = boxes.at(2 * kBox + x, y), empty = boxes.at(kBox + x, y);
            if (ticked == empty || ticked == RGB(255, 255, 255)) continue;
            ++tickPixels;
            if (shown.at(left + x, top + y) != ticked) return false;
        }
    return tickPixels > 0;
}

inline void mouse(HWND window, QEvent::Type type, CPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QWidget* widget = platform::gui::windowWidget(window);
    const QPoint point(at.x, at.y);
    QMouseEvent event(type, QPointF(point), QPointF(widget->mapToGlobal(point)), button, buttons, Qt::NoModifier);
    // A second apart: no two presses make a double click.
    static uint64_t time = 0;
    event.setTimestamp(time += 1000);
    QCoreApplication::sendEvent(widget, &event);
}

inline void click(HWND window, CPoint at) {
    mouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    mouse(window, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

}  // namespace prettytest
