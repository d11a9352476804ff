#pragma once
// The header kind's state over its QHeaderView. A list view's header shows
// the list's columns: its QHeaderView works on the list's model, and its
// sections and the list's columns keep one width and one horizontal offset.
// Internal to the windows layer.
#include <QHeaderView>

#include "ListControls.h"
#include "WindowObject.h"

namespace platform::gui {

// The QHeaderView of a header: it paints nothing (the window's WM_PAINT
// draws the columns) and takes no input (the window's messages drive it).
class ColumnView final : public QHeaderView {
public:
    explicit ColumnView(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override {}
};

class ListViewControl;

class HeaderControl final : public NativeControl {
public:
    explicit HeaderControl(WindowObject& window);
    ~HeaderControl() override;

    void subclassed() override;
    void place(const QRect& client) override;

    WindowObject& window;
    QPointer<ColumnView> view;
    HIMAGELIST images = nullptr;

    // The list whose columns the header shows (null for a header of its own).
    ListViewControl* list() const;
    int count() const;
    QRect itemRect(int column) const;
    bool getItem(int column, HDITEMW& item) const;
    // The column whose right edge is near x, -1 when none.
    int dividerAt(int x) const;
    // HDN_BEGINTRACK: true when the owner lets the column be resized.
    bool mayTrack(int column);
    void setWidth(int column, int width);

    struct Track {
        int column;
        int startX;
        int startWidth;
    };
    std::optional<Track> track;
    // The column a press outside the dividers went to: a release on it is
    // a click on the column (LVN_COLUMNCLICK from the list).
    std::optional<int> pressedColumn;

    // The column under x, -1 when none.
    int columnAt(int x) const;
    void clickColumn(int column);
};

HeaderControl* headerOf(const WindowObject& window);

}  // namespace platform::gui
