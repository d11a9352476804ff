/*
 * Builds two hand-made pictures: a dropped drive combo on a dialog-coloured face, and the version
 * popup menu caught with the pointer over one of its items. DriveCombo draws its own closed face.
 * When its drop list first asks for colours, it subclasses the list with ColourList and stores
 * each item's colour as item data. versionMenu runs the menu's modal tracking and does its work
 * from a zero-delay timer inside it: move the pointer, let the menu repaint, take the picture,
 * then close with Escape.
 */
#include "ListsAndMenus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include "platform_gui/gdi/Fonts.h"
#include "platform_gui/ui/CComboBox.h"
#include "platform_gui/ui/CMenu.h"
#include "platform_gui/ui/PaintDC.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "settings/DateTimeTexts.h"

namespace {

constexpr COLORREF kAbsent = RGB(0xAF, 0xAF, 0xAF);

CFont* galleryFont() {
    return platform::gui::pointFont(u"Tahoma", 80);
}

void drawText(HDC target, const CString& text, RECT r, COLORREF colour, UINT format) {
    CDC dc;
    dc.Attach(target);
    // The old font goes back before detaching, so the caller's DC keeps its own font.
    CFont* old = dc.SelectObject(galleryFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(colour);
    dc.DrawText(text, &r, format | DT_VCENTER | DT_SINGLELINE);
    dc.SelectObject(old);
    dc.Detach();
}

// Items in the colour of their data, the selected one blue, as the skinned
// drop list draws them.
class ColourList : public CListBox {
public:
    void DrawItem(LPDRAWITEMSTRUCT item) override {
        // A negative ID means an empty list, and nothing is drawn.
        if (static_cast<int>(item->itemID) < 0) return;
        const bool selected = (item->itemState & ODS_SELECTED) != 0;
        const auto colour = static_cast<COLORREF>(item->itemData);
        CDC dc;
        dc.Attach(item->hDC);
        // A selected absent item gets the darker blue and other selected items the brighter blue;
        // unselected items are filled with their own colour.
        dc.FillSolidRect(&item->rcItem, selected ? (colour == kAbsent ? RGB(0x0A, 0x24, 0x6A) : RGB(0x29, 0x5F, 0xEB))
                                                 : colour);
        dc.Detach();
        CString text;
        GetText(static_cast<int>(item->itemID), text);
        RECT r = item->rcItem;
        // Text starts 15 pixels in from the item's left edge.
        r.left += 15;
        drawText(item->hDC, text, r, selected ? RGB(255, 255, 255) : RGB(0, 0, 0), DT_LEFT);
    }
};

// The combo subclasses its list when the list first asks for its colours,
// and gives its items their colours then.
class DriveCombo : public CComboBox {
public:
    ColourList list;
    void MeasureItem(LPMEASUREITEMSTRUCT item) override { item->itemHeight = 18; }
    void DrawItem(LPDRAWITEMSTRUCT item) override {
        CDC dc;
        dc.Attach(item->hDC);
        dc.FillSolidRect(&item->rcItem, RGB(255, 255, 255));
        dc.Detach();
        CString text;
        // With ID -1 (no selection) the text stays empty, so only the white face is drawn.
        if (static_cast<int>(item->itemID) >= 0) GetLBText(static_cast<int>(item->itemID), text);
        drawText(item->hDC, text, item->rcItem, RGB(0, 0, 0), DT_CENTER);
    }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        // Only the first colour request subclasses, because later ones find list.m_hWnd set. Item
        // 2, "E:", gets kAbsent and the others white; the message still goes on to the base.
        if (message == WM_CTLCOLORLISTBOX && !list.m_hWnd) {
            list.SubclassWindow(reinterpret_cast<HWND>(lParam));
            for (int i = 0; i < list.GetCount(); ++i) list.SetItemData(i, i == 2 ? kAbsent : RGB(255, 255, 255));
        }
        return CComboBox::OnWndMsg(message, wParam, lParam, result);
    }
};

class Face : public CWnd {
protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != WM_ERASEBKGND) return CWnd::OnWndMsg(message, wParam, lParam, result);
        RECT client;
        GetClientRect(&client);
        // Fills the whole client with the button face colour and reports the erase as done.
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
        *result = 1;
        return TRUE;
    }
};

// The version menu: a title in the caption colour, then the times, the
// selected one grey.
class VersionMenu : public CMenu {
public:
    // Written as the program's menu writes them.
    std::vector<CString> times{formatTime(CTime(2024, 3, 12, 9, 15, 0)), formatTime(CTime(2024, 4, 2, 18, 40, 0)),
                               formatTime(CTime(2024, 4, 28, 7, 5, 0))};
    CString title = u"Available versions";

    static constexpr int kWidth = 130;
    static constexpr int kHeight = 20;

    VersionMenu() {
        CreatePopupMenu();
        // ID -1 stored as UINT_PTR comes back as -1 when DrawItem casts itemID to int, which picks
        // the title branch.
        AppendMenu(MF_OWNERDRAW, static_cast<UINT_PTR>(-1));
        // IDs 1 to 3 follow the title, one per time, which is why DrawItem reads times[id - 1].
        for (UINT_PTR id = 1; id <= times.size(); ++id) AppendMenu(MF_OWNERDRAW, id);
    }
    void MeasureItem(LPMEASUREITEMSTRUCT item) override {
        item->itemWidth = kWidth;
        item->itemHeight = kHeight;
    }
    void DrawItem(LPDRAWITEMSTRUCT item) override {
        CDC dc;
        dc.Attach(item->hDC);
        const auto id = static_cast<int>(item->itemID);
        if (id < 0) {
            dc.FillSolidRect(&item->rcItem, GetSysColor(COLOR_ACTIVECAPTION));
            dc.Draw3dRect(&item->rcItem, RGB(255, 255, 255), RGB(255, 255, 255));
            drawText(item->hDC, title, item->rcItem, RGB(255, 255, 255), DT_CENTER);
        } else {
            const bool selected = (item->itemState & ODS_SELECTED) != 0;
            dc.FillSolidRect(&item->rcItem, selected ? RGB(0xC8, 0xC8, 0xC8) : RGB(255, 255, 255));
            drawText(item->hDC, times[static_cast<size_t>(id - 1)], item->rcItem, RGB(0, 0, 0), DT_CENTER);
        }
        dc.Detach();
    }
};

}  // namespace

std::vector<std::unique_ptr<CWnd>> droppedCombo() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto face = std::make_unique<Face>();
    face->CreateEx(0, nullptr, u"Combo box", WS_POPUP, CRect(40, 40, 280, 200), nullptr, 0);
    auto combo = std::make_unique<DriveCombo>();
    combo->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                  CRect(20, 20, 200, 140), face.get(), 1);
    for (const char16_t* drive : {u"C: [System]", u"D: [Backup]", u"E:", u"F: [USB stick]", u"G: [Photos]"}) {
        combo->AddString(drive);
    }
    combo->SetCurSel(1);
    face->ShowWindow(SW_SHOWNA);
    combo->ShowDropDown();
    // Moves the drop list's highlight to item 3 after it opens; SetCurSel(1) set the text of the
    // closed face.
    combo->list.SetCurSel(3);
    windows.push_back(std::move(face));
    windows.push_back(std::move(combo));
    return windows;
}

QImage versionMenu(QImage (*picture)()) {
    // On the stack: it lives only for this call, and the menu is tracked and closed within it.
    Face owner;
    owner.CreateEx(0, nullptr, u"Versions", WS_POPUP, CRect(40, 40, 300, 200), nullptr, 0);
    owner.ShowWindow(SW_SHOWNA);
    VersionMenu menu;
    const POINT at{80, 70};
    QImage shown;
    // Queued before TrackPopupMenu, which blocks in its own loop; the timer fires inside that loop
    // while the menu is open.
    QTimer::singleShot(0, [&] {
        QWidget* widget = platform::gui::windowWidget(owner);
        // The pointer over the second time (the popup's frame is 3 pixels).
        const QPoint over(at.x + 20, at.y + 3 + 2 * VersionMenu::kHeight + 5);
        QMouseEvent move(QEvent::MouseMove, QPointF(over - widget->mapToGlobal(QPoint(0, 0))), QPointF(over),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        // Lets the menu take the move and repaint its highlight before the picture is taken.
        QApplication::processEvents();
        shown = picture();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape ends the tracking, so TrackPopupMenu returns with shown already holding the
        // picture.
        QApplication::sendEvent(widget, &escape);
    });
    // With TPM_RETURNCMD and TPM_NONOTIFY the choice is returned rather than sent to the owner,
    // and it is ignored here.
    menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, &owner);
    return shown;
}
