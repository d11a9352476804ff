// The user list: striped rows, its two columns of marks chosen by the item
// data, no check boxes and no header.
#include <gtest/gtest.h>

#include "SkinListWindows.h"
#include "prettyui/Artwork.h"
#include "prettyui/DIB.h"
#include "prettyui/UserListCtrl.h"

namespace {

using prettytest::Image;
using prettytest::shows;
using PrettyUI::kKeyWhite;

// Makes the protected header member visible to the tests.
class TestUserList : public PrettyUI::CUserListCtrl {
public:
    using CUserListCtrl::m_Header;
};

// A PNG of the program as the screen shows it.
Image pngImage(UINT id) {
    PrettyUI::CDIB dib;
    // The id is streamed into the failure message to show which resource did not load.
    EXPECT_TRUE(dib.LoadFromResource(id, PrettyUI::CDIB::SIT_PNG)) << id;
    Image image;
    image.width = dib.GetWidth();
    image.height = dib.GetHeight();
    for (int y = 0; y < image.height; ++y) {
        // Memory rows run bottom-up, each pixel blue, green, red, unused.
        const BYTE* pixel = dib.GetBits() + static_cast<size_t>(image.height - 1 - y) * image.width * 4;
        // Pixels are appended row by row, top to bottom.
        for (int x = 0; x < image.width; ++x, pixel += 4) image.pixels.push_back(RGB(pixel[2], pixel[1], pixel[0]));
    }
    return image;
}

class UserListCtrlTest : public prettytest::ListFixture<TestUserList> {
protected:
    // As the settings page makes it: the dialog item may carry check boxes,
    // which the list drops.
    void makeUsers() {
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, CRect(100, 100, 500, 400), nullptr, 0));
        // A plain list view is created first, with check boxes switched on. It is then subclassed,
        // so the list itself must drop the check boxes.
        const HWND window = CreateWindowExW(0, WC_LISTVIEW, u"",
                                            WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL, 10,
                                            10, 320, 200, parent, nullptr, nullptr, nullptr);
        ::SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES);
        ASSERT_TRUE(list.SubclassWindow(window));
        list.InsertColumn(0, u"#", LVCFMT_LEFT, 40);
        list.InsertColumn(1, u"User name", LVCFMT_LEFT, 140);
        list.InsertColumn(2, u"Login", LVCFMT_LEFT, 60);
        list.InsertColumn(3, u"Delete", LVCFMT_LEFT, 60);
        for (int row = 0; row < 4; ++row) {
            // The first column shows "1" to "4".
            list.InsertItem(row, std::u16string(1, char16_t(u'1' + row)).c_str());
            list.SetItemText(row, 1, u"someone");
            // Even rows get item data 0 and odd rows get 7, so rows 0 and 1 show the two different
            // pairs of marks.
            list.SetItemData(row, row % 2 ? 7 : 0);
        }
    }
    CRect cell(int row, int column) {
        CRect rect;
        EXPECT_TRUE(list.GetSubItemRect(row, column, LVIR_BOUNDS, rect));
        return rect;
    }
};

TEST_F(UserListCtrlTest, RowsAreStripedAndShowTheMarksTheirItemDataChooses) {
    makeUsers();
    const Image image = shown();
    // For each row: its stripe fill, the resource ids that must appear in the Login and Delete
    // cells, and the ids that must not.
    const struct {
        int row;
        COLORREF fill;
        UINT login, notLogin, remove, notRemove;
    } rows[] = {
        {0, 0xEBEBEB, 4298, 4301, 4300, 4299},
        {1, 0xFFFFFF, 4301, 4298, 4299, 4300},
        {2, 0xEBEBEB, 4298, 4301, 4300, 4299},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        // A point 5 pixels in and 3 down in the Login cell shows the row's stripe.
        EXPECT_EQ(image.at(cell(r.row, 2).left + 5, cell(r.row, 2).top + 3), r.fill);
        const CRect login = cell(r.row, 2), remove = cell(r.row, 3);
        // Marks sit 24 pixels in and 1 pixel down from the cell's corner, with kKeyWhite passed as
        // the key colour.
        EXPECT_TRUE(shows(image, pngImage(r.login), login.left + 24, login.top + 1, kKeyWhite));
        EXPECT_FALSE(shows(image, pngImage(r.notLogin), login.left + 24, login.top + 1, kKeyWhite));
        EXPECT_TRUE(shows(image, pngImage(r.remove), remove.left + 24, remove.top + 1, kKeyWhite));
        EXPECT_FALSE(shows(image, pngImage(r.notRemove), remove.left + 24, remove.top + 1, kKeyWhite));
    }
}

TEST_F(UserListCtrlTest, HasNoCheckBoxesAndNoHeader) {
    makeUsers();
    // Exactly full-row select remains; the check box bit set before subclassing is gone.
    EXPECT_EQ(list.GetExtendedStyle(), DWORD{LVS_EX_FULLROWSELECT});
    const Image image = shown();
    EXPECT_FALSE(
        shows(image, prettytest::artworkImage(4022), rowRect(0).left + 4, rowRect(0).top + 4, PrettyUI::kKeyMagenta));
    // The header keeps zero height, so row 0 begins at y = 0 and is 19 pixels high.
    EXPECT_EQ(list.m_Header.GetHeight(), 0);
    CRect header;
    list.m_Header.GetWindowRect(&header);
    EXPECT_EQ(header.Height(), 0);
    EXPECT_EQ(rowRect(0).top, 0) << "the rows start at the top";
    EXPECT_EQ(rowRect(0).Height(), 19);
}

}  // namespace
