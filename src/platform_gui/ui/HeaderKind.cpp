// Headers: the columns of a list view, their layout, painting and resizing
// by the dividers.
#include <QScrollBar>
#include <cstdlib>

#include "ControlKinds.h"
#include "EditControl.h"
#include "HeaderControl.h"
#include "HostWidget.h"
#include "HtmlViewControl.h"
#include "ListViewControl.h"
#include "MonthCalControl.h"
#include "SystemMetrics.h"
#include "TreeViewControl.h"
#include "platform_gui/gdi/CDC.h"

namespace platform::gui {
namespace {

// How far from a divider a press still takes it.
constexpr int kDividerReach = 4;

// Converts Qt's width-and-height rectangle to a Win32 RECT whose right and bottom edges are
// exclusive, so QRect(10, 0, 50, 20) becomes {10, 0, 60, 20}.
RECT toRECT(const QRect& r) {
    return RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// Layout and painting both use this font, so the header's height matches the text drawn in it;
// with no WM_SETFONT the stock GUI font applies.
HFONT fontOf(const WindowObject& window) {
    return window.font ? window.font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Measures the font in a memory DC and adds 7 pixels of padding, so a font 13 pixels high gives a
// header 20 pixels high.
int defaultHeight(const WindowObject& window) {
    const HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, fontOf(window));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    DeleteDC(dc);
    return metrics.tmHeight + 7;
}

// Takes the rectangle's top band: the header's place, and what is left below.
LRESULT layout(HeaderControl& header, HDLAYOUT* request) {
    // A request without its rectangle or WINDOWPOS fails with FALSE rather than writing through a
    // null pointer.
    if (!request || !request->prc || !request->pwpos) return FALSE;
    RECT& area = *request->prc;
    // A hidden header takes no height, so the whole rectangle stays with the list.
    const int height = (header.window.style & WS_VISIBLE) ? defaultHeight(header.window) : 0;
    *request->pwpos =
        WINDOWPOS{header.window.handle, nullptr, area.left, area.top, area.right - area.left, height, SWP_NOZORDER};
    // Moving the top edge down is how the remaining area below the header goes back to the caller.
    area.top += height;
    return TRUE;
}

// Only the low two format bits hold the alignment; HDF_LEFT and the value 3 both fall to DT_LEFT.
UINT alignment(int format) {
    switch (format & 3) {
        case HDF_RIGHT:
            return DT_RIGHT;
        case HDF_CENTER:
            return DT_CENTER;
        default:
            return DT_LEFT;
    }
}

// Repaints the whole client area: a button-face fill, then for each column a raised box at its Qt
// section's place and its title inset 6 pixels a side. count() is 0 without a list, so the loop
// never calls columnTitle on a null list. The font goes onto the raw HDC and is put back before
// the CDC is detached.
void paint(HeaderControl& header) {
    PAINTSTRUCT ps;
    const HDC target = BeginPaint(header.window.handle, &ps);
    if (!target) return;
    CDC dc;
    dc.Attach(target);
    const QSize size = header.window.clientArea().size();
    CRect client(0, 0, size.width(), size.height());
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    const HGDIOBJ previous = SelectObject(target, fontOf(header.window));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    for (int column = 0; column < header.count(); ++column) {
        CRect box(toRECT(header.itemRect(column)));
        dc.Draw3dRect(&box, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        HDITEMW item;
        item.mask = HDI_FORMAT;
        // Only fmt is asked for here, and the column is within count(), so getItem always fills
        // it.
        header.getItem(column, item);
        box.DeflateRect(6, 0);
        const CString title(header.list()->columnTitle(column).toStdU16String());
        dc.DrawText(title, &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | alignment(item.fmt));
    }
    SelectObject(target, previous);
    dc.Detach();
    EndPaint(header.window.handle, &ps);
}

}  // namespace

// Set up as a passive copy of the list's columns: the last section never stretches, widths may
// reach 0, and it takes no focus or mouse input. It fills no background, so the window's picture
// shows through.
ColumnView::ColumnView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setStretchLastSection(false);
    setMinimumSectionSize(0);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

// When the parent is a list view, the view shares the list header's model and copies each section
// width once. Two signals then keep it in step: width changes in the list's header, and the
// horizontal offset of the list's tree scroll bar. Both connections have the view as their
// context, so they end when it is deleted. A header with no list keeps an empty view.
HeaderControl::HeaderControl(WindowObject& owner) : window(owner) {
    view = new ColumnView(window.widget);
    view->show();
    ListViewControl* columns = list();
    if (!columns) return;
    QHeaderView* listColumns = columns->columnView();
    view->setModel(listColumns->model());
    for (int i = 0; i < listColumns->count(); ++i) view->resizeSection(i, listColumns->sectionSize(i));
    QObject::connect(listColumns, &QHeaderView::sectionResized, view,
                     [target = view.data()](int i, int, int size) { target->resizeSection(i, size); });
    QObject::connect(columns->tree->horizontalScrollBar(), &QScrollBar::valueChanged, view,
                     [target = view.data()](int offset) { target->setOffset(offset); });
}

// QPointer gives null when Qt has already deleted the view with its parent widget, and deleting
// null does nothing.
HeaderControl::~HeaderControl() {
    delete view.data();
}

// Any other window kind gives null, so one call both checks the kind and finds the control.
HeaderControl* headerOf(const WindowObject& window) {
    return window.windowClass.kind == WindowKind::Header ? static_cast<HeaderControl*>(window.native.get()) : nullptr;
}

// Only a child window's parent is looked up, and a list view counts only once its tree exists.
// Everything that reads columns goes through this.
ListViewControl* HeaderControl::list() const {
    const auto parent = window.isChild() ? windowObject(window.parent) : nullptr;
    ListViewControl* columns = parent ? listViewOf(*parent) : nullptr;
    return columns && columns->tree ? columns : nullptr;
}

// A subclassed header may answer HDM_LAYOUT otherwise: the list asks again.
void HeaderControl::subclassed() {
    // Flagging layoutDue makes the list send its layout request again.
    if (ListViewControl* columns = list()) columns->layoutDue = true;
}

void HeaderControl::place(const QRect& client) {
    if (!view) return;
    // Lowered beneath its sibling widgets; without a view, place does nothing.
    view->setGeometry(client);
    view->lower();
}

int HeaderControl::count() const {
    const ListViewControl* columns = list();
    return columns ? columns->columns : 0;
}

// The viewport position already has the horizontal offset taken off. A section at 100, 80 wide,
// under offset 30 gives x 70 to 150, spanning the full client height.
QRect HeaderControl::itemRect(int column) const {
    return QRect(view->sectionViewportPosition(column), 0, view->sectionSize(column), window.clientArea().height());
}

// Fills only the fields that item.mask names. Width and order come from the Qt section, and
// format, image and title come from the list. A column out of range returns false and leaves item
// as it was.
bool HeaderControl::getItem(int column, HDITEMW& item) const {
    if (column < 0 || column >= count()) return false;
    const ListViewControl* columns = list();
    if (item.mask & HDI_WIDTH) item.cxy = view->sectionSize(column);
    // Keeps only the alignment bits and always adds HDF_STRING.
    if (item.mask & HDI_FORMAT) item.fmt = (columns->columnFormat(column) & 3) | HDF_STRING;
    if (item.mask & HDI_IMAGE) item.iImage = columns->columnImage(column);
    if (item.mask & HDI_ORDER) item.iOrder = view->visualIndex(column);
    if ((item.mask & HDI_TEXT) && item.pszText && item.cchTextMax > 0) {
        const std::u16string text = columns->columnTitle(column).toStdU16String();
        // Copies at most cchTextMax - 1 UTF-16 units and always ends with a terminator; a buffer
        // of 5 given "Name of file" gets "Name".
        const size_t n = std::min(text.size(), static_cast<size_t>(item.cchTextMax - 1));
        std::copy_n(text.data(), n, item.pszText);
        item.pszText[n] = u'\0';
    }
    return true;
}

int HeaderControl::columnAt(int x) const {
    // Scans from left to right; x before the first section or past the last gives -1.
    for (int column = 0; column < count(); ++column) {
        const QRect box = itemRect(column);
        if (x >= box.x() && x < box.x() + box.width()) return column;
    }
    return -1;
}

void HeaderControl::clickColumn(int column) {
    ListViewControl* columns = list();
    if (!columns) return;
    NMLISTVIEW click;
    click.iItem = -1;
    click.iSubItem = column;
    columns->notify(click.hdr, LVN_COLUMNCLICK);
}

// Any x within 4 pixels of a right edge counts, so an edge at 150 takes x from 146 to 154. The
// scan runs from the last column down, so where two edges are both within reach the later column
// wins.
int HeaderControl::dividerAt(int x) const {
    for (int column = count() - 1; column >= 0; --column) {
        const QRect box = itemRect(column);
        if (std::abs(x - (box.x() + box.width())) <= kDividerReach) return column;
    }
    return -1;
}

bool HeaderControl::mayTrack(int column) {
    // A top-level header may always be resized.
    if (!window.isChild()) return true;
    HDITEMW item;
    item.mask = HDI_WIDTH;
    item.cxy = view->sectionSize(column);
    NMHEADERW begin;
    begin.hdr = NMHDR{window.handle, window.id, HDN_BEGINTRACKW};
    begin.iItem = column;
    begin.pitem = &item;
    // A nonzero reply from the parent forbids the resize. The checks after the send also refuse
    // when the header was destroyed, or lost its view, while the parent handled it.
    return SendMessageW(window.parent, WM_NOTIFY, window.id, reinterpret_cast<LPARAM>(&begin)) == 0 &&
           !window.destroying && view;
}

void HeaderControl::setWidth(int column, int width) {
    // The width is set on the list's column, not on the view; without a list, nothing happens.
    ListViewControl* columns = list();
    if (!columns) return;
    LVCOLUMNW change;
    change.mask = LVCF_WIDTH;
    change.cx = width;
    columns->setColumn(column, change);
}

std::optional<LRESULT> headerProc(WindowObject& window, UINT message, WPARAM wParam, LPARAM lParam) {
    HeaderControl* header = headerOf(window);
    // A window that is not a header, or whose view is gone, gets nullopt for every message and so
    // falls to default handling.
    if (!header || !header->view) return std::nullopt;
    switch (message) {
        case HDM_GETITEMCOUNT:
            return header->count();
        case HDM_GETITEMW:
            return lParam && header->getItem(static_cast<int>(wParam), *reinterpret_cast<HDITEMW*>(lParam)) ? TRUE
                                                                                                            : FALSE;
        case HDM_GETITEMRECT: {
            auto* rect = reinterpret_cast<RECT*>(lParam);
            const int column = static_cast<int>(wParam);
            if (!rect || column < 0 || column >= header->count()) return FALSE;
            *rect = toRECT(header->itemRect(column));
            return TRUE;
        }
        case HDM_SETIMAGELIST:
            InvalidateRect(window.handle, nullptr, TRUE);
            // Stores only the handle and returns the list it replaces.
            return reinterpret_cast<LRESULT>(std::exchange(header->images, reinterpret_cast<HIMAGELIST>(lParam)));
        case HDM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(header->images);
        case HDM_LAYOUT:
            return layout(*header, reinterpret_cast<HDLAYOUT*>(lParam));
        case WM_PAINT:
            paint(*header);
            return 0;
        case WM_SETFONT:
            window.font = reinterpret_cast<HFONT>(wParam);
            if (ListViewControl* columns = header->list()) columns->layoutDue = true;
            // The low word of lParam asks for a redraw. The list lays out again in either case,
            // because the header's height follows its font.
            if (LOWORD(static_cast<uintptr_t>(lParam))) InvalidateRect(window.handle, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDOWN: {
            // A press near a divider starts a resize. Anywhere else it only records the column for
            // a click on release, and takes no capture.
            const int column = header->dividerAt(GET_X_LPARAM(lParam));
            if (column < 0) {
                const int pressed = header->columnAt(GET_X_LPARAM(lParam));
                if (pressed >= 0) header->pressedColumn = pressed;
                return 0;
            }
            if (!header->mayTrack(column)) return 0;
            // Keeping the starting x and width lets each move compute the width from the total
            // distance rather than step by step.
            header->track = HeaderControl::Track{column, GET_X_LPARAM(lParam), header->view->sectionSize(column)};
            SetCapture(window.handle);
            return 0;
        }
        case WM_LBUTTONDBLCLK: {
            const int column = header->dividerAt(GET_X_LPARAM(lParam));
            if (column >= 0 && header->mayTrack(column) && header->list())
                header->setWidth(column, header->list()->contentWidth(column));
            return 0;
        }
        case WM_MOUSEMOVE:
            if (header->track) {
                const auto& track = *header->track;
                // Starting at width 80 from x 150, a move to x 120 gives 50; a move to x 60 would
                // give -10, which is clamped to 0.
                header->setWidth(track.column, std::max(0, track.startWidth + GET_X_LPARAM(lParam) - track.startX));
            }
            return 0;
        case WM_LBUTTONUP:
            if (header->track) {
                header->track.reset();
                ReleaseCapture();
            }
            // The pressed column is cleared on every release; LVN_COLUMNCLICK follows only when
            // the release lands on the column that took the press.
            if (const std::optional<int> pressed = std::exchange(header->pressedColumn, std::nullopt);
                pressed && *pressed == header->columnAt(GET_X_LPARAM(lParam))) {
                header->clickColumn(*pressed);
            }
            return 0;
        // Capture lost to another window ends a resize that had no release.
        case WM_CAPTURECHANGED:
            header->track.reset();
            return 0;
        default:
            return std::nullopt;
    }
}

// Kinds not listed get null, which means no native control.
std::unique_ptr<NativeControl> nativeControl(WindowObject& window) {
    switch (window.windowClass.kind) {
        case WindowKind::ListView:
            return std::make_unique<ListViewControl>(window);
        case WindowKind::Header:
            return std::make_unique<HeaderControl>(window);
        case WindowKind::TreeView:
            return std::make_unique<TreeViewControl>(window);
        case WindowKind::ListBox:
            return listBoxControl(window);
        case WindowKind::ComboBox:
            return comboBoxControl(window);
        case WindowKind::Edit:
            return std::make_unique<EditControl>(window);
        case WindowKind::HtmlView:
            return std::make_unique<HtmlViewControl>(window);
        case WindowKind::MonthCal:
            return std::make_unique<MonthCalControl>(window);
        default:
            return nullptr;
    }
}

}  // namespace platform::gui
