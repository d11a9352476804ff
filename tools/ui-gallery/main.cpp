// Opens windows of the UI layer with fixture content and saves each one as a
// PNG, with a contact sheet of the toolkit's pictures, so that a person can
// look at them (scripts/screenshots runs this under
// Xvfb). Usage: ui-gallery [output folder]
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "ComboBoxes.h"
#include "ContactSheet.h"
#include "DriveCombos.h"
#include "FileTypeDialogs.h"
#include "FtpTestDialogs.h"
#include "GalleryWindows.h"
#include "HtmlViewers.h"
#include "ListVariants.h"
#include "ListsAndMenus.h"
#include "LoginDialogs.h"
#include "MailAndReminderDialogs.h"
#include "MessageBoxes.h"
#include "PrettyTrees.h"
#include "ProgressDialogs.h"
#include "PromptDialogs.h"
#include "ScrollBars.h"
#include "SettingsPages.h"
#include "SkinButtons.h"
#include "SkinDialogs.h"
#include "SkinList.h"
#include "SkinPanels.h"
#include "SkinnedControls.h"
#include "TabsAndVersions.h"
#include "WizardFrame.h"
#include "application/program/Program.h"
#include "platform/shell/IconProvider.h"
#include "platform_gui/gdi/Fonts.h"
#include "platform_gui/gdi/TextWatch.h"
#include "platform_gui/resources/IconService.h"
#include "platform_gui/resources/Resources.h"
#include "platform_gui/ui/CEdit.h"
#include "platform_gui/ui/CHtmlView.h"
#include "platform_gui/ui/CListCtrl.h"
#include "platform_gui/ui/CTreeCtrl.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "settings/DateTimeTexts.h"
#include "shared/EasyException.h"
#include "xml/LangDictionary.h"

namespace {

// The painted window: a round-cornered popup with bands, text, lines and a
// bordered child with a standard scroll bar.
std::vector<std::unique_ptr<CWnd>> paintedWindow() {
    // The caller keeps the returned windows alive for as long as they must stay on screen; the
    // popup comes first and its child second.
    std::vector<std::unique_ptr<CWnd>> windows;
    auto popup = std::make_unique<PaintedWnd>([](CDC& dc, const CRect& client) {
        // Draws a vertical gradient one pixel row at a time from white down to a light blue;
        // std::max(1, ...) keeps a zero-height client from dividing by zero.
        for (int y = 0; y < client.Height(); ++y) {
            // For the 130-pixel-high popup, y = 0 gives 255 and y = 129 gives 255 - 11610 / 130 =
            // 255 - 89 = 166, so the blue channel stays at 255 while red and green fall.
            const int level = 255 - y * 90 / std::max(1, client.Height());
            dc.FillSolidRect(0, y, client.Width(), 1, RGB(level, level, 255));
        }
        // The grey rule at y = 30 sits just under the title band, which runs from y = 8 to 28,
        // with 8 pixels kept free at each side.
        CPen grey(PS_SOLID, 1, RGB(0x9E, 0x9E, 0x9E));
        CPen* old = dc.SelectObject(&grey);
        dc.MoveTo(8, 30);
        dc.LineTo(client.Width() - 8, 30);
        // The old pen is put back before the local pen is destroyed, so the DC is never left
        // holding a deleted object.
        dc.SelectObject(old);
        CFont font;
        // CreatePointFont takes tenths of a point, so 90 gives a 9-point face.
        font.CreatePointFont(90, u"Tahoma");
        CFont* oldFont = dc.SelectObject(&font);
        // Transparent mode keeps DrawText from painting a solid box over the gradient.
        dc.SetBkMode(TRANSPARENT);
        CRect title(8, 8, client.Width() - 8, 28);
        dc.DrawText(CString(u"Brimvel window layer"), &title, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        dc.SelectObject(oldFont);
    });
    // CRect(40, 40, 280, 170) makes a 240 by 130 popup; it is created hidden and is shown only
    // after its region and child are in place.
    popup->CreateEx(0, nullptr, u"Gallery", WS_POPUP, CRect(40, 40, 280, 170), nullptr, 0);
    CRgn region;
    // The region is in window coordinates and rounds each corner with a 20 by 20 ellipse.
    region.CreateRoundRectRgn(0, 0, 241, 130, 20, 20);
    // Detach releases the handle from the CRgn wrapper so its destructor does not delete it; Win32
    // then owns the region through SetWindowRgn, and FALSE skips a redraw of the still-hidden
    // window.
    popup->SetWindowRgn(static_cast<HRGN>(region.Detach()), FALSE);

    auto child = std::make_unique<PaintedWnd>([](CDC& dc, const CRect& client) {
        dc.FillSolidRect(&client, GetSysColor(COLOR_INFOBK));
        dc.SetBkMode(TRANSPARENT);
        CRect text = client;
        dc.DrawText(CString(u"child, WS_BORDER"), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    });
    // The child spans x 16 to 224 and y 44 to 112 of the popup, below the grey rule, with control
    // id 1.
    child->CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, CRect(16, 44, 224, 112),
                    popup.get(), 1);
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    info.nMax = 99;
    info.nPage = 25;
    info.nPos = 30;
    // The page of 25 against a maximum of 99 gives a thumb about a quarter of the track, at
    // position 30; FALSE skips the repaint because the popup is not yet shown.
    child->SetScrollInfo(SB_VERT, &info, FALSE);
    // SW_SHOWNA shows the popup without activating it.
    popup->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(popup));
    windows.push_back(std::move(child));
    return windows;
}

// A report list whose rows its own class draws through custom draw, as the
// skinned lists do: shaded rows, a grid, check marks, red text for glowing
// rows and a highlight for the selection.
class CustomDrawnList : public CListCtrl {
protected:
    // The list reacts only to its own NM_CUSTOMDRAW notifications, which reach it reflected as
    // WM_REFLECT_BASE + WM_NOTIFY; every other message goes to the base class unchanged.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != WM_REFLECT_BASE + WM_NOTIFY) return CListCtrl::OnWndMsg(message, wParam, lParam, result);
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Other reflected notifications return FALSE, meaning the list does not handle them here.
        if (header->code != NM_CUSTOMDRAW) return FALSE;
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        switch (draw->nmcd.dwDrawStage) {
            case CDDS_PREPAINT:
                *result = CDRF_NOTIFYITEMDRAW;
                return TRUE;
            case CDDS_ITEMPREPAINT:
                drawRow(*draw);
                *result = CDRF_SKIPDEFAULT;
                return TRUE;
            // Any other stage, such as postpaint, is left to default handling.
            default:
                *result = CDRF_DODEFAULT;
                return TRUE;
        }
    }

private:
    void drawRow(const NMLVCUSTOMDRAW& draw) {
        // For a list view, dwItemSpec carries the index of the row being drawn.
        const int row = static_cast<int>(draw.nmcd.dwItemSpec);
        CDC dc;
        // The DC belongs to the notification; Attach wraps it, and the Detach at the end keeps the
        // CDC destructor from releasing a DC it does not own.
        dc.Attach(draw.nmcd.hdc);
        CRect bounds(draw.nmcd.rc);
        const bool selected = (draw.nmcd.uItemState & CDIS_SELECTED) != 0;
        // Rows alternate shades: row 0 and other even rows get 232, odd rows get the lighter 246.
        const int grey = row % 2 ? 246 : 232;
        dc.FillSolidRect(&bounds, selected ? RGB(0x0A, 0x24, 0x6A) : RGB(grey, grey, grey));
        // This pen draws the bottom grid line and the column separators and stays selected until
        // the end, when oldPen is restored.
        CPen line(PS_SOLID, 1, RGB(0xC0, 0xC0, 0xC0));
        CPen* oldPen = dc.SelectObject(&line);
        dc.MoveTo(bounds.left, bounds.bottom - 1);
        dc.LineTo(bounds.right, bounds.bottom - 1);
        // Centred above the row's grid line, whatever the font makes the row's height.
        const int boxTop = bounds.top + std::max(0, (bounds.Height() - 1 - 13) / 2);
        // The box is 13 by 13, from 5 to 18 pixels in from the row's left edge.
        CRect box(bounds.left + 5, boxTop, bounds.left + 18, boxTop + 13);
        dc.FillSolidRect(&box, RGB(255, 255, 255));
        dc.Draw3dRect(&box, RGB(0x80, 0x80, 0x80), RGB(0x80, 0x80, 0x80));
        // With LVS_EX_CHECKBOXES the list keeps state image 2 for checked rows, so the tick is
        // drawn only for those.
        if (GetItemState(row, LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2)) {
            CPen mark(PS_SOLID, 2, RGB(0, 0x80, 0));
            dc.SelectObject(&mark);
            dc.MoveTo(box.left + 3, box.top + 6);
            dc.LineTo(box.left + 5, box.top + 9);
            dc.LineTo(box.left + 10, box.top + 3);
            // The grid pen is selected again before the two-pixel mark pen leaves scope, so the DC
            // never holds the destroyed pen.
            dc.SelectObject(&line);
        }
        dc.SetBkMode(TRANSPARENT);
        COLORREF ink = selected ? RGB(255, 255, 255) : RGB(0, 0, 0);
        // The glow test comes after the selection colour, so a glowing row is red even when
        // selected.
        if (GetItemState(row, LVIS_GLOW)) ink = RGB(255, 0, 0);
        dc.SetTextColor(ink);
        CFont font;
        font.CreatePointFont(80, u"Tahoma");
        CFont* oldFont = dc.SelectObject(&font);
        // The loop covers three columns, the number reportList inserts.
        for (int column = 0; column < 3; ++column) {
            CRect cell;
            GetSubItemRect(row, column, LVIR_BOUNDS, cell);
            if (column == 0) {
                // For column 0, LVIR_BOUNDS gives the bounds of the whole row, so the right edge
                // is cut back to the first column's width and the left edge moves 25 pixels past
                // the check box, which ends at 18.
                cell.right = cell.left + GetColumnWidth(0);
                cell.left += 25;
            } else {
                // Later columns get a one-pixel separator just left of their cell, drawn with the
                // grid pen, and 6 pixels of padding for their text.
                dc.MoveTo(cell.left - 1, cell.top);
                dc.LineTo(cell.left - 1, cell.bottom);
                cell.left += 6;
            }
            dc.DrawText(GetItemText(row, column), &cell, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        }
        // The font and pen are restored before Detach so the detached DC keeps its original
        // objects.
        dc.SelectObject(oldFont);
        dc.SelectObject(oldPen);
        dc.Detach();
    }
};

// A dialog-coloured popup holding a custom-drawn report list with a bar
// window over one row's third column.
std::vector<std::unique_ptr<CWnd>> reportList() {
    std::vector<std::unique_ptr<CWnd>> windows;
    // PaneWnd is the dialog-coloured popup; at CRect(40, 40, 420, 230) it is 380 by 190.
    auto popup = std::make_unique<PaneWnd>();
    popup->CreateEx(0, nullptr, u"Report list", WS_POPUP, CRect(40, 40, 420, 230), nullptr, 0);
    auto list = std::make_unique<CustomDrawnList>();
    list->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                 CRect(10, 10, 370, 180), popup.get(), 1);
    // The check-box style makes the list keep the state images that drawRow reads; full-row select
    // lets a click anywhere in a row select it.
    list->SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    // The column widths 140 + 130 + 86 add up to 356, which fits within the 360-pixel-wide list.
    list->InsertColumn(0, u"Item", LVCFMT_LEFT, 140);
    list->InsertColumn(1, u"Last backup", LVCFMT_LEFT, 130);
    list->InsertColumn(2, u"Progress", LVCFMT_LEFT, 86);
    const char16_t* names[] = {u"My Documents", u"Mail", u"Pictures", u"Projects", u"notes.txt", u"Music", u"Videos"};
    // Written as the program's lists write them.
    const CString dates[] = {formatTime(CTime(2024, 5, 1, 10, 0, 0)),
                             formatTime(CTime(2024, 5, 1, 10, 2, 0)),
                             CString(),
                             formatTime(CTime(2024, 4, 28, 18, 30, 0)),
                             CString(),
                             CString(),
                             CString()};
    // Seven rows, one for each entry of names and dates.
    for (int row = 0; row < 7; ++row) {
        list->InsertItem(row, names[row]);
        list->SetItemText(row, 1, dates[row]);
        // Rows 2 and 5 are skipped, so Pictures and Music stay unchecked while the other five rows
        // get the checked state image.
        if (row % 3 != 2) list->SetItemState(row, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
    }
    // Row 4, notes.txt, glows, so drawRow paints its text red.
    list->SetItemState(4, LVIS_GLOW, LVIS_GLOW);
    // Row 1, Mail, is selected, so it gets the dark highlight and white text.
    list->SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    CRect cell;
    // This is the Progress cell of row 3, Projects, in the list's client coordinates, which match
    // the bar's coordinates because the list is the bar's parent.
    list->GetSubItemRect(3, 2, LVIR_BOUNDS, cell);
    auto bar = std::make_unique<PaintedWnd>([](CDC& dc, const CRect& client) {
        dc.FillSolidRect(&client, RGB(255, 255, 255));
        // The filled part is two fifths of the width; an 80-pixel bar gets 32 blue pixels.
        dc.FillSolidRect(0, 0, client.Width() * 2 / 5, client.Height(), RGB(0x31, 0x6A, 0xC5));
        dc.Draw3dRect(&client, RGB(0x80, 0x80, 0x80), RGB(0x80, 0x80, 0x80));
    });
    bar->CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE,
                  CRect(cell.left + 2, cell.top + 3, cell.right - 4, cell.bottom - 3), list.get(), 2);
    popup->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(popup));
    windows.push_back(std::move(bar));
    windows.push_back(std::move(list));
    return windows;
}

// A tree in the classic look with check boxes from the skin's state images
// (blank, unchecked, checked, partial) and icons, three levels deep, the
// selection shown without the focus.
std::vector<std::unique_ptr<CWnd>> checkTree() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto popup = std::make_unique<PaneWnd>();
    // The popup is 260 by 250 and holds a 240 by 230 tree.
    popup->CreateEx(0, nullptr, u"Check tree", WS_POPUP, CRect(40, 40, 300, 290), nullptr, 0);
    auto tree = std::make_unique<CTreeCtrl>();
    tree->Create(
        WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
        CRect(10, 10, 250, 240), popup.get(), 1);
    // The lists live as long as the gallery's windows: the tree does not own them.
    static CImageList states, icons;
    // 16 by 16 images with a mask, room for 4 and growing by 4.
    states.Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 4);
    CBitmap boxes;
    // CBitmap takes the loaded handle and deletes it when boxes leaves scope; Add copies the strip
    // into the list as 16-pixel images, with white as the mask colour.
    boxes.Attach(LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(4058)));
    states.Add(&boxes, RGB(255, 255, 255));
    icons.Create(16, 16, ILC_COLOR32 | ILC_MASK, 9, 4);
    // The rows' icon fields are indices into this list.
    addItemIcons(icons);
    // State index 0 shows no image, so the first image in the strip is never drawn, and a row's
    // box of 1, 2 or 3 picks unchecked, checked or partial.
    tree->SetImageList(&states, TVSIL_STATE);
    tree->SetImageList(&icons, TVSIL_NORMAL);
    // level is the depth from 0 to 2, and box is the state image index, where 0 means no check
    // box.
    struct Row {
        int level;
        const char16_t* text;
        int icon;
        UINT box;
    };
    const Row rows[] = {
        {0, u"Items to back up", kItemsIcon, 0},
        {1, u"My Documents", kDocumentsIcon, 2},
        {2, u"Letters", kFolderIcon, 1},
        {2, u"Photos", kFolderIcon, 1},
        {1, u"Mail", kMailStoreIcon, 3},
        {2, u"Inbox", kMailFolderIcon, 2},
        {2, u"Sent Items", kMailFolderIcon, 1},
        {2, u"Drafts", kMailFolderIcon, 1},
        {1, u"Desktop", kDesktopIcon, 1},
        {0, u"My Computer", kComputerIcon, 0},
        {1, u"Local Disk (C:)", kDriveIcon, 1},
    };
    // parents[level] holds the item that a row at that level is inserted under; level 0 goes under
    // TVI_ROOT.
    HTREEITEM parents[3] = {TVI_ROOT, nullptr, nullptr};
    HTREEITEM item = nullptr;
    for (const Row& row : rows) {
        item = tree->InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE, row.text, row.icon, row.icon,
                                INDEXTOSTATEIMAGEMASK(row.box), TVIS_STATEIMAGEMASK, 0, parents[row.level], TVI_LAST);
        // Level 0 and level 1 rows become the parent for the deeper rows that follow, so rows must
        // come in depth-first order, each one after a row one level up.
        if (row.level < 2) parents[row.level + 1] = item;
    }
    // The drive shows its button before its folders are listed.
    TVITEMW drive;
    drive.mask = TVIF_CHILDREN | TVIF_HANDLE;
    // After the loop, item is the last row inserted, Local Disk (C:).
    drive.hItem = item;
    drive.cChildren = 1;
    // cChildren = 1 gives the drive an expand button even though it has no child items.
    tree->SetItem(&drive);
    for (HTREEITEM top = tree->GetRootItem(); top; top = tree->GetNextSiblingItem(top)) {
        tree->Expand(top, TVE_EXPAND);
        for (HTREEITEM item = tree->GetChildItem(top); item; item = tree->GetNextSiblingItem(item)) {
            // Only children that have items of their own are expanded; the drive has none, so it
            // stays collapsed and shows its button.
            if (tree->GetChildItem(item)) tree->Expand(item, TVE_EXPAND);
        }
    }
    // The root's first child is My Documents and its next sibling is Mail, so Mail is selected;
    // TVS_SHOWSELALWAYS keeps the selection visible without focus.
    tree->SelectItem(tree->GetNextSiblingItem(tree->GetChildItem(tree->GetRootItem())));
    popup->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(popup));
    windows.push_back(std::move(tree));
    return windows;
}

// A dialog-coloured popup with an edit holding a selected text and an HTML
// view showing a table with a resource picture.
std::vector<std::unique_ptr<CWnd>> editAndHtml() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto popup = std::make_unique<PaneWnd>();
    popup->CreateEx(0, nullptr, u"Edit and HTML view", WS_POPUP, CRect(40, 40, 380, 260), nullptr, 0);
    auto edit = std::make_unique<CEdit>();
    // WS_EX_CLIENTEDGE gives the sunken border, and WC_EDIT names the standard edit class.
    edit->CreateEx(WS_EX_CLIENTEDGE, WC_EDIT, u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(10, 10, 330, 32),
                   popup.get(), 1);
    edit->SetWindowText(u"/home/user/Documents/Backup");
    // Characters 0 to 10 are "/home/user/", so the range 11 to 20 selects "Documents".
    edit->SetSel(11, 20);
    // The edit gets focus because an edit without ES_NOHIDESEL hides its selection when it is not
    // focused.
    edit->SetFocus();
    auto html = std::make_unique<CHtmlView>();
    html->Create(u"", WS_CHILD | WS_VISIBLE, CRect(10, 42, 330, 210), popup.get(), 2);
    // The view is given a blank document first, and then its body is replaced.
    html->Navigate(u"about:blank");
    html->SetBodyHtml(
        u"<p style='FONT-FAMILY: Tahoma; FONT-SIZE: 8pt'>The backup of <b>My Documents</b> ended.</p>"
        u"<table border=1 cellspacing=0 cellpadding=3 style='FONT-FAMILY: Tahoma; FONT-SIZE: 8pt'>"
        u"<tr><th bgcolor='#d8e9ec'></th><th bgcolor='#d8e9ec'>Item</th><th bgcolor='#d8e9ec'>Files</th></tr>"
        u"<tr><td><img src='res://brimvel/PNG/4298'></td><td>My Documents</td><td align=right>1,204</td></tr>"
        u"<tr><td><img src='res://brimvel/PNG/4299'></td><td>Mail</td><td align=right>37</td></tr>"
        u"<tr><td><img src='res://brimvel/PNG/4300'></td><td>Pictures</td><td align=right>880</td></tr></table>");
    // The body is set to white so the table does not take on another background.
    html->SetBodyStyle(u"backgroundColor", u"white");
    popup->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(popup));
    windows.push_back(std::move(edit));
    windows.push_back(std::move(html));
    return windows;
}

// A window as shown: its picture and its children's, transparent outside
// the window region.
QImage shot(QWidget* widget) {
    // ARGB32 gives every pixel an alpha channel so the pixels outside the region can be made
    // transparent.
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion mask = widget->mask();
    // A widget with no mask keeps its full rectangle as grabbed.
    if (mask.isEmpty()) return image;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // 0 in ARGB32 is fully transparent, so corners cut off by a window region, such as the
            // painted window's rounded ones, come out see-through.
            if (!mask.contains(QPoint(x, y))) image.setPixel(x, y, 0);
        }
    }
    return image;
}

// Counts the ancestors above the widget, so a window with no parent gives 0 and a window owned by
// it gives 1.
int depth(const QWidget* widget) {
    int levels = 0;
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) ++levels;
    return levels;
}

// Every shown window in its place on the screen, owned ones over their
// owners, so that a drop list or a popup menu shows with its window.
QImage scene() {
    std::vector<QWidget*> shown;
    QRect area;
    // Hidden top-level widgets are left out of both the list and the picture's area.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible()) continue;
        shown.push_back(widget);
        // The area is the union of the shown geometries; for the painted window alone it is 240 by
        // 130 at (40, 40).
        area |= widget->geometry();
    }
    // Sorting by depth draws owned windows after their owners, so they paint over them; the stable
    // sort keeps Qt's order among windows of equal depth.
    std::stable_sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return depth(a) < depth(b); });
    QImage image(area.size(), QImage::Format_ARGB32);
    // The fill leaves the gaps between windows transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Each window is placed relative to the area's top-left, so a window at (40, 40) in a scene
    // starting there lands at (0, 0).
    for (QWidget* widget : shown) painter.drawImage(widget->geometry().topLeft() - area.topLeft(), shot(widget));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The fonts are installed before any window is made, so every entry measures text with them.
    application::installProgramFonts();
    // The desktop's icons, as the program installs them for its trees and lists.
    platform::gui::IconService icons;
    // The provider is taken out again before main returns, while the local icons object still
    // exists.
    platform::setIconProvider(&icons);
    try {
        // Every entry translates through this dictionary, so a failure here stops the run with
        // exit code 1 and no pictures.
        CLangDictionary::Create(CString::fromUtf8(BRIMVEL_SOURCE_DICTIONARY));
        CLangDictionary::Instance().SetLanguage(u"English");
        CLangDictionary::Instance().LoadLanguage();
    } catch (const CEasyException& e) {
        std::fprintf(stderr, "ui-gallery: no dictionary: %s\n", e.detail1().toUtf8().c_str());
        return 1;
    }
    // Without an argument, output goes to screenshots under the working directory.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "ui-gallery: cannot make %s\n", qPrintable(folder));
        return 1;
    }
    struct Entry {
        const char* name;
        std::function<QImage()> picture;
    };
    // The windows an entry opens, as shown.
    const auto windowsOf = [](std::vector<std::unique_ptr<CWnd>> (*open)()) {
        // The returned picture function opens the windows, lets them paint, and takes the scene
        // while the windows vector still holds them; they are destroyed when the function returns.
        return [open] {
            const auto windows = open();
            // A control that sizes itself while it paints is painted again
            // in a later round.
            for (int round = 0; round < 3; ++round) QApplication::processEvents();
            // An opener that returns no windows yields a null image, which the loop counts as a
            // failure.
            return windows.empty() ? QImage() : scene();
        };
    };
    // The windows an entry opens in one language of the dictionary, drawn
    // before the dictionary turns back to English: a window may paint again
    // when shown, and reads its title then.
    const auto inLanguage = [](std::vector<std::unique_ptr<CWnd>> (*open)(), const CString& language) {
        // shownIn is declared before windows, so the windows are destroyed before it, while the
        // chosen language is still in force.
        const ShownInLanguage shownIn(language);
        const auto windows = open();
        QApplication::processEvents();
        return windows.empty() ? QImage() : scene();
    };
    // The next-disc prompt in one language, refused when its title tab was
    // drawn in another language than its page.
    const auto nextDiscIn = [&inLanguage](const CString& language) {
        // inLanguage is captured by reference; it is a local of main that outlives the loop that
        // calls this.
        return [&inLanguage, language] {
            // The title is read in the current language first and then in the chosen language,
            // inside a scope that ends before anything is drawn.
            const CString english = CLangDictionary::Translate(u"MsgMultiDiskTitle");
            CString title;
            {
                const ShownInLanguage shownIn(language);
                title = CLangDictionary::Translate(u"MsgMultiDiskTitle");
            }
            std::vector<CString> drawn;
            // Only texts drawn with fromPoint set are collected.
            platform::gui::watchDrawnTexts([&](const platform::gui::DrawnText& d) {
                if (d.fromPoint) drawn.emplace_back(d.text.c_str());
            });
            QImage picture = inLanguage(nextDiscDialog, language);
            // The watcher is cleared before drawn goes out of scope, so the callback never writes
            // to a dead vector.
            platform::gui::watchDrawnTexts({});
            const auto shows = [&](const CString& text) {
                return std::find(drawn.begin(), drawn.end(), text) != drawn.end();
            };
            // For English, title equals english, so only the first test can refuse; in another
            // language the prompt is also refused when the English title appears among the drawn
            // texts.
            if (!shows(title) || (title != english && shows(english))) {
                std::fprintf(stderr, "ui-gallery: the next-disc prompt in %s has no title \"%s\"\n",
                             language.toUtf8().c_str(), title.toUtf8().c_str());
                // Returning a null image makes the loop report and count this language as a
                // failure.
                return QImage();
            }
            return picture;
        };
    };
    // Entries run in list order; each one's windows are gone before the next one opens.
    int failures = 0;
    for (const Entry& entry : {Entry{"painted-window", windowsOf(paintedWindow)},
                               Entry{"report-list", windowsOf(reportList)},
                               Entry{"check-tree", windowsOf(checkTree)},
                               Entry{"dropped-combo", windowsOf(droppedCombo)},
                               Entry{"version-menu", [] { return versionMenu(scene); }},
                               Entry{"edit-and-html", windowsOf(editAndHtml)},
                               Entry{"skin-panels", windowsOf(skinPanels)},
                               Entry{"skin-buttons", windowsOf(skinButtons)},
                               Entry{"scroll-bars", windowsOf(scrollBars)},
                               Entry{"skin-list", windowsOf(skinList)},
                               Entry{"progress-list", windowsOf(progressList)},
                               Entry{"extended-list", windowsOf(extendedList)},
                               Entry{"user-list", windowsOf(userList)},
                               Entry{"backup-items-list", windowsOf(backupItemsList)},
                               Entry{"pretty-check-tree", windowsOf(prettyCheckTree)},
                               Entry{"items-to-back-up-tree", windowsOf(itemsToBackupTree)},
                               Entry{"skin-dialog", windowsOf(titledSkinDialog)},
                               Entry{"skin-message-box", windowsOf(messageBoxSkinDialog)},
                               Entry{"file-types-dialog", windowsOf(fileTypesDialog)},
                               Entry{"default-file-types-dialog", windowsOf(defaultFileTypesDialog)},
                               Entry{"skinned-controls", windowsOf(skinnedControls)},
                               Entry{"combo-boxes", windowsOf(comboBoxes)},
                               Entry{"drive-combos", windowsOf(driveCombos)},
                               Entry{"html-viewer-dialog", windowsOf(htmlViewerDialog)},
                               Entry{"ftp-test-dialog", windowsOf(ftpTestDialog)},
                               Entry{"login-dialogs", [] { return loginDialogSheet(scene); }},
                               Entry{"html-fragments", windowsOf(htmlFragments)},
                               Entry{"message-box-error", windowsOf(errorMessageBox)},
                               Entry{"message-box-warning", windowsOf(warningMessageBox)},
                               Entry{"message-box-question", windowsOf(questionMessageBox)},
                               Entry{"message-box-success", windowsOf(successMessageBox)},
                               Entry{"message-box-overwrite", windowsOf(overwriteMessageBox)},
                               Entry{"message-box-german", windowsOf(germanMessageBox)},
                               Entry{"tab-strip", windowsOf(tabStrip)},
                               Entry{"skin-version-menu", [] { return skinVersionMenu(scene); }},
                               Entry{"outlook-folders-dialog", windowsOf(outlookFoldersDialog)},
                               Entry{"mail-store-folders-dialog", windowsOf(mailStoreFoldersDialog)},
                               Entry{"reminder-dialog", [&] { return inLanguage(reminderDialog, u"English"); }},
                               Entry{"reminder-dialog-german", [&] { return inLanguage(reminderDialog, u"Deutsch"); }},
                               Entry{"reminder-dialog-thai", [&] { return inLanguage(reminderDialog, u"ภาษาไทย"); }},
                               Entry{"progress-dialog", windowsOf(progressDialog)},
                               Entry{"popup-progress-dialog", windowsOf(popupProgressDialog)},
                               Entry{"temp-password-dialog", windowsOf(tempPasswordDialog)},
                               Entry{"next-disc-dialog", nextDiscIn(u"English")},
                               Entry{"next-disc-dialog-german", nextDiscIn(u"Deutsch")},
                               Entry{"next-disc-dialog-danish", nextDiscIn(u"Dansk")},
                               Entry{"next-disc-dialog-french", nextDiscIn(u"Français")},
                               Entry{"next-disc-dialog-italian", nextDiscIn(u"Italiano")},
                               Entry{"next-disc-dialog-norwegian", nextDiscIn(u"Norsk")},
                               Entry{"next-disc-dialog-swedish", nextDiscIn(u"Svenska")},
                               Entry{"next-disc-dialog-finnish", nextDiscIn(u"Suomi")},
                               Entry{"next-disc-dialog-chinese-simplified", nextDiscIn(u"简体中文")},
                               Entry{"next-disc-dialog-chinese-traditional", nextDiscIn(u"繁體中文")},
                               Entry{"next-disc-dialog-japanese", nextDiscIn(u"日本語")},
                               Entry{"next-disc-dialog-thai", nextDiscIn(u"ภาษาไทย")},
                               Entry{"folder-browser-dialog", windowsOf(folderBrowserDialog)},
                               Entry{"wizard-frame", windowsOf(wizardFrame)},
                               Entry{"wizard-target-page", windowsOf(wizardTargetPage)},
                               Entry{"ftp-proxy-dialog", windowsOf(ftpProxyDialog)},
                               Entry{"settings-destination-drive", windowsOf(pathSettingsDrive)},
                               Entry{"settings-destination-share", windowsOf(pathSettingsShare)},
                               Entry{"settings-destination-ftp", windowsOf(pathSettingsFtp)},
                               Entry{"settings-advanced", windowsOf(advancedSettings)},
                               Entry{"settings-general", windowsOf(generalSettings)},
                               Entry{"settings-language", windowsOf(languageSettings)},
                               Entry{"password-change-dialog", windowsOf(passwordChangeDialog)},
                               Entry{"storage-location-chooser", windowsOf(storageChooser)},
                               Entry{"wizard-step-source", windowsOf(wizardSourceStep)},
                               Entry{"wizard-step-target", windowsOf(wizardTargetStep)},
                               Entry{"wizard-step-options", windowsOf(wizardOptionsStep)},
                               Entry{"settings-user-accounts", windowsOf(userAccountsSettings)},
                               Entry{"settings-tab-destination", windowsOf(settingsTabDestination)},
                               Entry{"settings-tab-user-accounts", windowsOf(settingsTabUserAccounts)},
                               Entry{"settings-tab-general", windowsOf(settingsTabGeneral)},
                               Entry{"settings-tab-advanced", windowsOf(settingsTabAdvanced)},
                               Entry{"settings-tab-language", windowsOf(settingsTabLanguage)}}) {
        const QImage picture = entry.picture();
        const QString file = folder + QLatin1Char('/') + QLatin1String(entry.name) + QStringLiteral(".png");
        // A null picture and a failed save are each counted as a single failure and named by the
        // file path; neither prints a line on stdout.
        if (picture.isNull() || !picture.save(file)) {
            std::fprintf(stderr, "ui-gallery: cannot write %s\n", qPrintable(file));
            ++failures;
            continue;
        }
        // stdout lists only the files that were written.
        std::printf("%s\n", qPrintable(file));
    }
    // The contact sheet is written after the entries even if some of them failed.
    const QString sheet = folder + QStringLiteral("/artwork.png");
    if (artworkContactSheet().save(sheet)) {
        std::printf("%s\n", qPrintable(sheet));
    } else {
        std::fprintf(stderr, "ui-gallery: cannot write %s\n", qPrintable(sheet));
        ++failures;
    }
    platform::setIconProvider(nullptr);
    // The exit code is 1 if any picture or the sheet failed, and 0 otherwise.
    return failures ? 1 : 0;
}
