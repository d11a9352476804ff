#pragma once
// For the skinned list and header tests: a list attached to a list view of a
// plain parent as a dialog item would be, with room for 10 rows of 20 pixels
// below its header, input through the layer and its pictures.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <string>
#include <vector>

#include "ButtonWindows.h"
#include "ScrollBarWindows.h"
#include "prettyui/SkinListCtrl.h"
#include "support/ManualTimerClock.h"
#include "support/RealInput.h"

namespace prettytest {

class TestSkinList : public CSkinListCtrl {
public:
    using CSkinListCtrl::m_bHighlightSelection;
    using CSkinListCtrl::m_crBackground;
    using CSkinListCtrl::m_Header;
    using CSkinListCtrl::m_VScroll;
    // Where the list got WM_LBUTTONUP.
    std::vector<CPoint> releases;
    COLORREF rowColour = 0xFFFFFF;

    COLORREF GetRowColor(int, int) override { return rowColour; }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_LBUTTONUP) releases.emplace_back(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return CSkinListCtrl::OnWndMsg(message, wParam, lParam, result);
    }
};

// `List` is attached to the list view; it shows its header as `m_Header`.
template <class List>
class ListFixture : public ::testing::Test {
protected:
    static constexpr int kRowHeight = 20;
    static constexpr int kRowsPerPage = 10;

    // `headerHeight` is the header's appearance height; the list is as high
    // as a 28-pixel header and 10 rows.
    void make(int rows = 12, int headerHeight = 28, DWORD parentStyle = WS_POPUP | WS_VISIBLE) {
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"", parentStyle, CRect(100, 100, 500, 500), nullptr, 0));
        const HWND window = CreateWindowExW(0, WC_LISTVIEW, u"",
                                            WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL |
                                                LVS_SHOWSELALWAYS,
                                            10, 10, 300, 28 + kRowsPerPage * kRowHeight, parent, nullptr, nullptr,
                                            nullptr);
        list.m_Header.SetAppearance(4036, 4035, 4037, headerHeight);
        ASSERT_TRUE(list.SubclassWindow(window));
        list.InsertColumn(0, u"Name", LVCFMT_LEFT, 150);
        list.InsertColumn(1, u"Size", LVCFMT_LEFT, 100);
        list.SetExtendedStyle(LVS_EX_CHECKBOXES);
        for (int i = 0; i < rows; ++i) list.InsertItem(i, (u"row " + std::u16string(1, char16_t(u'A' + i))).c_str());
        list.UpdateWindow();
    }

    CRect rowRect(int row) {
        CRect rect;
        EXPECT_TRUE(list.GetItemRect(row, &rect, LVIR_BOUNDS)) << row;
        return rect;
    }
    static CPoint shifted(CPoint p, int dx, int dy) { return CPoint(p.x + dx, p.y + dy); }
    CPoint checkPoint(int row) { return CPoint(rowRect(row).left + 8, rowRect(row).CenterPoint().y); }
    CPoint textPoint(int row) { return CPoint(rowRect(row).left + 100, rowRect(row).CenterPoint().y); }
    bool checked(int row) { return (list.GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) == 2; }
    void setChecked(int row, bool on) {
        list.SetItemState(row, INDEXTOSTATEIMAGEMASK(on ? 2 : 1), LVIS_STATEIMAGEMASK);
    }

    // Through Qt's window system layer, as a user's mouse gives them.
    void press(CPoint at) { testsupport::input::press(list, at); }
    void moveHeld(CPoint at) { testsupport::input::move(list, at); }
    // Handed straight to the list's widget, so no paint runs before the test
    // reads what the move invalidated.
    void move(CPoint at) {
        QWidget* widget = platform::gui::windowWidget(list);
        const QPoint point(at.x, at.y);
        QMouseEvent event(QEvent::MouseMove, QPointF(point), QPointF(widget->mapToGlobal(point)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
    void release(CPoint at) { testsupport::input::release(list, at); }

    Image shown() {
        list.UpdateWindow();
        return windowImage(list);
    }

    DictionaryFonts fonts;
    testsupport::ManualTimerClock clock;
    CWnd parent;
    List list;
};

class SkinListFixture : public ListFixture<TestSkinList> {};

}  // namespace prettytest
