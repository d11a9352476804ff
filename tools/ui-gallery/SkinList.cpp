/*
 * Builds a grey popup pane and a report-style list view inside it, then subclasses that list view
 * as a GalleryList so the skinned class draws it. The list gets its item icons and header mark
 * image before columns and rows are added, then check box state images, one selected row and one
 * glowing row. The pane and the list come back as separate entries, pane first, and both must stay
 * alive while shown.
 */
#include "SkinList.h"

#include <cstdint>

#include "GalleryWindows.h"
#include "platform_gui/gdi/ImageList.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/SkinListCtrl.h"

namespace {

// The list owns the pictures it shows: the owner of a real list would.
class GalleryList : public CSkinListCtrl {
public:
    // Must run after SubclassWindow, because it sets image lists on the live control and on its
    // header.
    void decorate() {
        m_bHighlightSelection = true;
        // Starts with room for 9 icons and grows by 1. The row icons inserted later index into
        // this list.
        icons.Create(16, 16, ILC_COLOR32 | ILC_MASK, 9, 1);
        addItemIcons(icons);
        SetImageList(&icons, LVSIL_NORMAL);
        marks.Create(9, 5, ILC_COLOR32, 1, 1);
        // A downward triangle on white.
        std::vector<uint32_t> triangle(9 * 5, 0xFFFFFF);
        // Row y paints columns y through 8 - y, so the dark runs are 9, 7, 5, 3 and 1 pixels wide
        // and narrow to a point. Every other pixel stays white.
        for (int y = 0; y < 5; ++y) {
            for (int x = y; x < 9 - y; ++x) triangle[static_cast<size_t>(y * 9 + x)] = 0x404040;
        }
        CBitmap mark;
        mark.CreateBitmap(9, 5, 1, 32, triangle.data());
        // No mask bitmap is given, so the white background is drawn as is.
        marks.Add(&mark, static_cast<CBitmap*>(nullptr));
        m_Header.SetImageList(marks.GetSafeHandle());
    }

private:
    CImageList icons;
    CImageList marks;
};

class ListPaneWnd : public CWnd {
protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        // Only painting is handled here. Every other message goes to the base window.
        if (message != WM_PAINT) return CWnd::OnWndMsg(message, wParam, lParam, result);
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, RGB(236, 236, 236));
        *result = 0;
        return TRUE;
    }
};

}  // namespace

std::vector<std::unique_ptr<CWnd>> skinList() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto pane = std::make_unique<ListPaneWnd>();
    pane->CreateEx(0, nullptr, u"Skinned list", WS_POPUP, CRect(40, 40, 400, 260), nullptr, 0);
    const HWND item =
        CreateWindowExW(0, WC_LISTVIEW, u"",
                        WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 10,
                        10, 320, 28 + 9 * 20, *pane, nullptr, nullptr, nullptr);
    auto list = std::make_unique<GalleryList>();
    list->SubclassWindow(item);
    list->decorate();
    list->InsertColumn(0, u"Item", LVCFMT_LEFT, 190);
    list->InsertColumn(1, u"Size", LVCFMT_LEFT, 130);
    // Both headers get image 0, which is the triangle added in decorate. Only iImage is read,
    // because the mask names just LVCF_IMAGE.
    for (int column = 0; column < 2; ++column) {
        LVCOLUMNW description;
        description.mask = LVCF_IMAGE;
        description.iImage = 0;
        list->SetColumn(column, &description);
    }
    ::SetWindowLongW(*list, GWL_USERDATA, 1);
    list->SetExtendedStyle(LVS_EX_CHECKBOXES);
    struct Row {
        const char16_t* name;
        int icon;
    };
    const Row rows[] = {{u"Documents", kDocumentsIcon}, {u"Pictures", kFolderIcon}, {u"Music", kFolderIcon},
                        {u"Mail", kMailStoreIcon},      {u"Desktop", kDesktopIcon}, {u"Projects", kFolderIcon},
                        {u"Videos", kFolderIcon},       {u"Settings", kFolderIcon}, {u"Archive", kFolderIcon},
                        {u"Fonts", kFolderIcon},        {u"Bookmarks", kFileIcon},  {u"Notes", kFileIcon}};
    // Sizes run 12, 49, 86 and so on in MB (row × 37 + 12). Rows 1, 4, 7 and 10 get state image 1
    // and the others get 2, so they show the opposite check box state.
    for (int row = 0; row < 12; ++row) {
        list->InsertItem(row, rows[row].name, rows[row].icon);
        CString size;
        size.Format(u"%d MB", row * 37 + 12);
        list->SetItemText(row, 1, size.GetString());
        list->SetItemState(row, INDEXTOSTATEIMAGEMASK(row % 3 == 1 ? 1 : 2), LVIS_STATEIMAGEMASK);
    }
    // Row 2 ("Music") is the selected row and row 4 ("Desktop") the glowing one.
    list->SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    list->SetItemState(4, LVIS_GLOW, LVIS_GLOW);
    pane->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(pane));
    // The list is stored after the pane, whose window is its parent.
    windows.push_back(std::move(list));
    return windows;
}
