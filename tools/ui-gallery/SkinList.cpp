#include "SkinList.h"

#include <cstdint>

#include "platform_gui/gdi/ImageList.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/SkinListCtrl.h"

namespace {

// A 32-bit picture of one colour, as the image lists take it.
void fill(CBitmap& bitmap, int width, int height, uint32_t rgb) {
    const std::vector<uint32_t> pixels(static_cast<size_t>(width * height), rgb);
    bitmap.CreateBitmap(width, height, 1, 32, pixels.data());
}

// The list owns the pictures it shows: the owner of a real list would.
class GalleryList : public CSkinListCtrl {
public:
    void decorate() {
        m_bHighlightSelection = true;
        icons.Create(16, 16, ILC_COLOR32, 3, 1);
        for (uint32_t rgb : {0x3A7BD5u, 0x4CAF50u, 0xE0A030u}) {
            CBitmap icon;
            fill(icon, 16, 16, rgb);
            icons.Add(&icon, static_cast<CBitmap*>(nullptr));
        }
        SetImageList(&icons, LVSIL_NORMAL);
        marks.Create(9, 5, ILC_COLOR32, 1, 1);
        // A downward triangle on white.
        std::vector<uint32_t> triangle(9 * 5, 0xFFFFFF);
        for (int y = 0; y < 5; ++y) {
            for (int x = y; x < 9 - y; ++x) triangle[static_cast<size_t>(y * 9 + x)] = 0x404040;
        }
        CBitmap mark;
        mark.CreateBitmap(9, 5, 1, 32, triangle.data());
        marks.Add(&mark, static_cast<CBitmap*>(nullptr));
        m_Header.SetImageList(marks.GetSafeHandle());
    }

private:
    CImageList icons;
    CImageList marks;
};

class PaneWnd : public CWnd {
protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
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
    auto pane = std::make_unique<PaneWnd>();
    pane->CreateEx(0, nullptr, u"Skinned list", WS_POPUP, CRect(40, 40, 400, 260), nullptr, 0);
    const HWND item = CreateWindowExW(0, WC_LISTVIEW, u"",
                                      WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL |
                                          LVS_SHOWSELALWAYS,
                                      10, 10, 320, 28 + 9 * 20, *pane, nullptr, nullptr, nullptr);
    auto list = std::make_unique<GalleryList>();
    list->SubclassWindow(item);
    list->decorate();
    list->InsertColumn(0, u"Item", LVCFMT_LEFT, 190);
    list->InsertColumn(1, u"Size", LVCFMT_LEFT, 130);
    for (int column = 0; column < 2; ++column) {
        LVCOLUMNW description;
        description.mask = LVCF_IMAGE;
        description.iImage = 0;
        list->SetColumn(column, &description);
    }
    ::SetWindowLongW(*list, GWL_USERDATA, 1);
    list->SetExtendedStyle(LVS_EX_CHECKBOXES);
    const char16_t* names[] = {u"Documents", u"Pictures", u"Music",   u"Mail",    u"Desktop",  u"Projects",
                               u"Videos",    u"Settings", u"Archive", u"Fonts",   u"Bookmarks", u"Notes"};
    for (int row = 0; row < 12; ++row) {
        list->InsertItem(row, names[row], row % 3);
        CString size;
        size.Format(u"%d MB", row * 37 + 12);
        list->SetItemText(row, 1, size.GetString());
        list->SetItemState(row, INDEXTOSTATEIMAGEMASK(row % 3 == 1 ? 1 : 2), LVIS_STATEIMAGEMASK);
    }
    list->SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    list->SetItemState(4, LVIS_GLOW, LVIS_GLOW);
    pane->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(pane));
    windows.push_back(std::move(list));
    return windows;
}
