#pragma once
// The tree view kind's state over its QTreeWidget. Qt keeps the items (one
// QTreeWidgetItem each, the handle, item data, images, children count and
// state bits in item roles), the selection (the current item) and the scroll
// positions (the top visible row, and the horizontal offset in pixels); the
// kind adds the handles, the rows that expanded items show, the Win32
// notifications, the geometry in client coordinates and the painting.
// Internal to the windows layer.
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "HostedTree.h"
#include "TreeControls.h"

namespace platform::gui {

// The QTreeWidget of a tree view. Qt's own layout never moves its scroll
// bars or expands items: the kind sets both from its rows.
class ItemTree final : public HostedTree {
public:
    explicit ItemTree(QWidget* parent);
    void scrollTo(const QModelIndex&, ScrollHint) override {}

protected:
    void updateGeometries() override {}
};

class TreeViewControl final : public NativeControl {
public:
    explicit TreeViewControl(WindowObject& window);
    ~TreeViewControl() override;

    void place(const QRect& client) override;
    bool takeMouse(UINT message, LPARAM point) override;
    std::optional<SCROLLINFO> scrollInfo(int bar) override;

    WindowObject& window;
    QPointer<ItemTree> tree;
    HIMAGELIST normalImages = nullptr;
    HIMAGELIST stateImages = nullptr;
    // Set while the row height and the text widths must be measured again.
    bool measureDue = true;

    // False once the window is being destroyed: a notification's handler may
    // have ended it.
    bool alive() const { return !window.destroying && tree; }
    // Measures when due and sets the scroll ranges from the rows.
    void sync();

    // Items. A handle names one item for its life and nothing after it.
    QTreeWidgetItem* find(HTREEITEM handle) const;
    static HTREEITEM handleOf(const QTreeWidgetItem* item);
    HTREEITEM insert(const TVINSERTSTRUCTW& insert);
    // TVI_ROOT (or null) deletes every item. An item that a notification is
    // about, or that holds one, goes when the notification has returned.
    bool remove(HTREEITEM handle);
    HTREEITEM next(HTREEITEM handle, UINT code);
    bool getItem(TVITEMW& description) const;
    bool setItem(const TVITEMW& description);
    UINT state(const QTreeWidgetItem* item) const;
    // It has child items, or its children count says so.
    bool hasChildren(const QTreeWidgetItem* item) const;

    // Changes with their notifications. `byInput` expansions always notify;
    // the others only until the item has once been expanded.
    bool expand(HTREEITEM handle, UINT action, bool byInput);
    bool select(HTREEITEM handle, UINT cause);
    // Expands the item's parents and scrolls it into view.
    bool ensureVisible(HTREEITEM handle);

    // Geometry, in client coordinates: the left edges of a shown item's
    // parts, from the indent column that holds its button to its label.
    struct Places {
        int top;
        int lines;
        int state;
        int image;
        int label;
        int right;
    };
    static constexpr int kIndent = 19;
    // The items that expanded parents show, in order.
    const std::vector<QTreeWidgetItem*>& rows();
    int rowOf(QTreeWidgetItem* item);
    int rowHeight() const { return rowHeight_; }
    int topRow() const;
    int perPage() const;
    std::optional<Places> places(QTreeWidgetItem* item);
    HTREEITEM hitTest(TVHITTESTINFO& info);
    bool itemRect(RECT& rect, bool textOnly);
    void scrollRows(int rows);
    void scrollPixels(int dx);

    // Input.
    void pressLeft(LPARAM point, bool doubleClick);
    void pressRight(LPARAM point);
    bool key(UINT vk);
    void focusLost();

private:
    struct Press {
        HTREEITEM item;
        QPoint at;
        bool onItem;
    };
    LRESULT notify(NMHDR& header, UINT code, std::initializer_list<HTREEITEM> about = {});
    void describe(const QTreeWidgetItem* item, TVITEMW& description, bool full) const;
    void setStateBits(QTreeWidgetItem* item, UINT bits);
    int depth(const QTreeWidgetItem* item) const;
    int linesLeft(const QTreeWidgetItem* item) const;
    // The places across the item (its top left 0).
    Places columns(QTreeWidgetItem* item);
    int textWidth(QTreeWidgetItem* item);
    int contentWidth();
    void measure();
    void setRanges();
    void invalidateItem(QTreeWidgetItem* item);
    bool busy(const QTreeWidgetItem* item) const;
    void forget(QTreeWidgetItem* item);
    void moveCaretOutOf(QTreeWidgetItem* item);
    bool removeAll();
    void removePending();
    void moveCaret(int row);
    void endPress();

    std::unordered_map<uintptr_t, QTreeWidgetItem*> items_;
    std::vector<QTreeWidgetItem*> rows_;
    bool rowsDue_ = true;
    int rowHeight_ = 16;
    HDC measureDc_ = nullptr;
    // The items notifications are about, while they run, and the deletions
    // that wait for them.
    std::vector<HTREEITEM> busy_;
    std::vector<HTREEITEM> pending_;
    std::optional<Press> press_;
};

// The control of a tree view window (null for other windows).
TreeViewControl* treeViewOf(const WindowObject& window);

}  // namespace platform::gui
