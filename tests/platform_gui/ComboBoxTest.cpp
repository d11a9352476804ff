// Combo boxes: height, the drop list's first erase and subclassing, choosing
// and cancelling by mouse and keys, and a combo destroyed while dropped.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "WindowTestSupport.h"
#include "platform_gui/ui/CComboBox.h"
#include "platform_gui/ui/CDialog.h"
#include "platform_gui/ui/DialogTemplate.h"

namespace {

using testsupport::RecordingWnd;

// MeasureItem hands this height to every item. The field height (16+6) and the dropped list height
// (5*16+2) are both derived from it.
constexpr int kItemHeight = 16;
// An owner-drawn, fixed-height drop list with strings. The editable fixture swaps CBS_DROPDOWNLIST
// for CBS_DROPDOWN.
constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;

// A drop list subclassed the way the skinned combo does: it records the
// items it draws.
class DropList : public CListBox {
public:
    // The itemID of each DrawItem call, kept in call order.
    std::vector<UINT> drawn;
    // When set and returning true, it swallows WM_LBUTTONDOWN with result 0 before the list's own
    // handling runs.
    std::function<bool(LPARAM)> onPress;
    void DrawItem(LPDRAWITEMSTRUCT item) override { drawn.push_back(item->itemID); }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_LBUTTONDOWN && onPress && onPress(lParam)) {
            *result = 0;
            return TRUE;
        }
        return CListBox::OnWndMsg(message, wParam, lParam, result);
    }
};

// A combo that measures its items and subclasses its drop list when the
// list first asks for its colours.
class TestCombo : public CComboBox {
public:
    // Stays unattached until the combo's first WM_CTLCOLORLISTBOX subclasses the real drop list
    // into it.
    DropList list;
    std::vector<UINT> messages;
    // Whether the drop list was already visible when it first asked for colours; the drop test
    // expects false.
    bool listShownAtColour = true;
    HWND colouredList = nullptr;

    // The window goes before the members its handlers use.
    ~TestCombo() override { DestroyWindow(); }
    void MeasureItem(LPMEASUREITEMSTRUCT item) override { item->itemHeight = kItemHeight; }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        messages.push_back(message);
        // Only the first colour request subclasses, because afterwards list.m_hWnd is set and
        // later requests pass straight through.
        if (message == WM_CTLCOLORLISTBOX && !list.m_hWnd) {
            colouredList = reinterpret_cast<HWND>(lParam);
            listShownAtColour = ::IsWindowVisible(colouredList) != FALSE;
            list.SubclassWindow(colouredList);
        }
        return CComboBox::OnWndMsg(message, wParam, lParam, result);
    }
};

// The parent records the combo's notifications with the state it sees then.
class Parent : public RecordingWnd {
public:
    // A snapshot taken while a notification is delivered: its code, the combo's CB_GETCURSEL, and
    // whether it was dropped.
    struct Notice {
        WORD code;
        int selection;
        bool dropped;
        bool operator==(const Notice&) const = default;
    };
    std::vector<Notice> notices;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        const auto combo = reinterpret_cast<HWND>(lParam);
        // The state is queried from the combo handle in lParam during the WM_COMMAND. This shows,
        // for example, that the list is already hidden when CBN_SELENDOK arrives.
        notices.push_back(Notice{HIWORD(wParam), static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0)),
                                 ::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0});
        return TRUE;
    }
};

void sendMouse(HWND window, QEvent::Type type, QPoint screen, Qt::MouseButton button) {
    QWidget* widget = platform::gui::windowWidget(window);
    ASSERT_NE(widget, nullptr);
    // Converts the screen point to widget-local coordinates. For example, a widget at global
    // (70,70) turns screen (100,90) into local (30,20).
    const QPoint local = screen - widget->mapToGlobal(QPoint(0, 0));
    // A release carries no held buttons; a press carries the pressed button.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(local), QPointF(screen), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void click(HWND window, QPoint screen) {
    sendMouse(window, QEvent::MouseButtonPress, screen, Qt::LeftButton);
    sendMouse(window, QEvent::MouseButtonRelease, screen, Qt::LeftButton);
}

void sendKey(HWND window, int key, QEvent::Type type = QEvent::KeyPress) {
    QKeyEvent event(type, key, Qt::NoModifier);
    QCoreApplication::sendEvent(platform::gui::windowWidget(window), &event);
}

// Five items; the combo was made 150 pixels high, its dropped height.
class ComboBox : public ::testing::Test {
protected:
    // The combo is created 150 pixels high (20 to 170) with id 9 and the five items, and it is
    // given focus so that key tests reach it.
    void SetUp() override {
        ASSERT_TRUE(parent.createPopup(CRect(50, 50, 400, 350)));
        ASSERT_TRUE(combo.Create(style(), CRect(20, 20, 160, 170), &parent, 9));
        for (const char16_t* text : {u"zero", u"one", u"two", u"three", u"four"}) combo.AddString(text);
        combo.SetFocus();
    }
    // Virtual so that EditableComboBox can create the same fixture with an edit field.
    virtual DWORD style() const { return kStyle; }

    // The screen point in the middle of item `index` of the dropped list.
    QPoint itemPoint(int index) const {
        CRect item;
        combo.list.GetItemRect(index, &item);
        CPoint middle = item.CenterPoint();
        // The item rect is in list client coordinates, but the mouse helpers take screen points.
        combo.list.ClientToScreen(&middle);
        return QPoint(middle.x, middle.y);
    }
    std::vector<WORD> codes() const {
        std::vector<WORD> result;
        for (const auto& notice : parent.notices) result.push_back(notice.code);
        return result;
    }

    Parent parent;
    TestCombo combo;
};

TEST_F(ComboBox, IsTheFieldHeightPlusSixHighAndTheFieldCanBeResized) {
    CRect r;
    combo.GetWindowRect(&r);
    // The window height is the item height plus 6, that is 22, not the 150 asked for at Create.
    EXPECT_EQ(r.Height(), kItemHeight + 6);
    EXPECT_EQ(combo.SetItemHeight(-1, 13), CB_OKAY);
    combo.GetWindowRect(&r);
    // SetItemHeight(-1, 13) sets the field height, so the window becomes 13+6 = 19 while the width
    // stays 160-20 = 140.
    EXPECT_EQ(r.Height(), 19);
    EXPECT_EQ(r.Width(), 140);
}

TEST_F(ComboBox, TheFirstDropLetsTheListAskForColoursBeforeItShows) {
    combo.ShowDropDown();
    ASSERT_NE(combo.colouredList, nullptr);
    EXPECT_FALSE(combo.listShownAtColour);
    EXPECT_EQ(combo.colouredList, combo.list.m_hWnd);
    EXPECT_TRUE(combo.GetDroppedState());
    EXPECT_TRUE(combo.list.IsWindowVisible());
    // The dropped list is a top-level window with no parent.
    EXPECT_EQ(::GetParent(combo.list), nullptr);
    // The subclassed list draws its own items, all five under the combo.
    EXPECT_EQ(combo.list.drawn, (std::vector<UINT>{0, 1, 2, 3, 4}));
    CRect face, dropped;
    combo.GetWindowRect(&face);
    combo.list.GetWindowRect(&dropped);
    // The list spans the combo's width from the combo's bottom edge and is 5*16+2 = 82 pixels high
    // for five items.
    EXPECT_EQ(dropped, CRect(face.left, face.bottom, face.right, face.bottom + 5 * kItemHeight + 2));
    EXPECT_EQ(codes(), (std::vector<WORD>{CBN_DROPDOWN}));
}

TEST_F(ComboBox, TheFirstDropScrollsTheSelectedItemIntoTheDroppedList) {
    for (int i = 0; i < 20; ++i) combo.AddString(u"more");
    combo.SetCurSel(12);
    combo.ShowDropDown();
    CRect client;
    combo.list.GetClientRect(&client);
    const int top = combo.list.GetTopIndex();
    EXPECT_LE(top, 12);
    // With 25 items and item 12 selected, the first drop must show item 12 within the rows that
    // fit the list's client height.
    EXPECT_LT(12, top + client.Height() / kItemHeight);
}

TEST_F(ComboBox, AClickOnAnItemChoosesItAndHidesTheList) {
    combo.ShowDropDown();
    click(combo.list, itemPoint(3));
    EXPECT_FALSE(combo.list.IsWindowVisible());
    EXPECT_EQ(combo.GetCurSel(), 3);
    // The list is hidden and the selection is already 3 by CBN_SELENDOK, and CBN_SELCHANGE comes
    // after CBN_CLOSEUP. At CBN_DROPDOWN nothing was selected yet, hence -1.
    EXPECT_EQ(parent.notices, (std::vector<Parent::Notice>{{CBN_DROPDOWN, -1, false},
                                                          {CBN_SELENDOK, 3, false},
                                                          {CBN_CLOSEUP, 3, false},
                                                          {CBN_SELCHANGE, 3, false}}));
    CString text;
    combo.GetWindowText(text);
    EXPECT_EQ(text, CString(u"three"));
}

TEST_F(ComboBox, APressOutsideClosesUnlessTheListHandlesItFirst) {
    combo.SetCurSel(1);
    combo.ShowDropDown();
    CRect dropped;
    combo.list.GetWindowRect(&dropped);
    const QPoint outside(dropped.right + 20, dropped.top + 5);
    combo.list.onPress = [](LPARAM) { return true; };
    click(combo.list, outside);
    // The first press is swallowed by onPress, so the list stays dropped.
    EXPECT_TRUE(combo.GetDroppedState());
    combo.list.onPress = nullptr;
    click(combo.list, outside);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 1);
    // Closing by an outside press keeps selection 1 and sends only CBN_CLOSEUP, with no choice
    // notifications.
    EXPECT_EQ(codes(), (std::vector<WORD>{CBN_DROPDOWN, CBN_CLOSEUP}));
}

TEST_F(ComboBox, KeysOfAnOpenListMoveChooseOrCancel) {
    combo.SetCurSel(1);
    combo.ShowDropDown();
    sendKey(combo, Qt::Key_Down);
    // Down moves only the open list's mark; Escape then closes and leaves the combo's selection at
    // 1 with a bare CBN_CLOSEUP.
    EXPECT_EQ(combo.list.GetCurSel(), 2);
    sendKey(combo, Qt::Key_Escape);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 1);
    combo.ShowDropDown();
    sendKey(combo, Qt::Key_Down);
    sendKey(combo, Qt::Key_Return);
    EXPECT_EQ(combo.GetCurSel(), 2);
    // Return commits the mark, sending the same SELENDOK, CLOSEUP, SELCHANGE sequence as a click.
    EXPECT_EQ(codes(), (std::vector<WORD>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP,
                                          CBN_SELCHANGE}));
}

TEST_F(ComboBox, KeysOfAClosedComboChangeTheSelectionOrDropIt) {
    combo.SetCurSel(1);
    sendKey(combo, Qt::Key_Down);
    EXPECT_EQ(combo.GetCurSel(), 2);
    sendKey(combo, Qt::Key_Up);
    sendKey(combo, Qt::Key_Up);
    EXPECT_EQ(combo.GetCurSel(), 0);
    // At the first item Up changes nothing and tells nothing.
    sendKey(combo, Qt::Key_Up);
    // On a closed combo each Up or Down selects at once with one CBN_SELCHANGE. The third Up,
    // already at item 0, adds nothing.
    EXPECT_EQ(parent.notices, (std::vector<Parent::Notice>{{CBN_SELCHANGE, 2, false},
                                                          {CBN_SELCHANGE, 1, false},
                                                          {CBN_SELCHANGE, 0, false}}));
    sendKey(combo, Qt::Key_F4);
    EXPECT_TRUE(combo.GetDroppedState());
    combo.ShowDropDown(FALSE);
    // Alt held with Down drops the list, just as F4 does.
    sendKey(combo, Qt::Key_Alt);
    sendKey(combo, Qt::Key_Down);
    sendKey(combo, Qt::Key_Alt, QEvent::KeyRelease);
    EXPECT_TRUE(combo.GetDroppedState());
}

TEST_F(ComboBox, DestroyedWhileDroppedItTakesItsListAndTellsNoOne) {
    combo.ShowDropDown();
    const HWND list = combo.list.m_hWnd;
    // A dropped list holds the mouse capture, which destroying the combo must release.
    ASSERT_EQ(::GetCapture(), list);
    parent.notices.clear();
    combo.DestroyWindow();
    EXPECT_FALSE(::IsWindow(list));
    EXPECT_EQ(::GetCapture(), nullptr);
    // No CBN_CLOSEUP or other notice reaches the parent during destruction.
    EXPECT_TRUE(parent.notices.empty());
}

TEST_F(ComboBox, ItsParentDestroyedWhileDroppedTellsNoOne) {
    combo.ShowDropDown();
    const HWND list = combo.list.m_hWnd;
    parent.notices.clear();
    // Destroying the parent destroys the combo, and the combo's dropped list goes with it.
    parent.DestroyWindow();
    EXPECT_FALSE(::IsWindow(list));
    EXPECT_TRUE(parent.notices.empty());
}

// A combo whose drop list has no class of its own: the combo's class draws
// the list's items too.
class DrawingCombo : public CComboBox {
public:
    std::vector<std::pair<UINT, UINT>> drawn;  // (CtlType, itemID) of the list's items
    void DrawItem(LPDRAWITEMSTRUCT item) override {
        // Skips the field's own drawing (ODS_COMBOBOXEDIT) so that only list items are recorded.
        if (!(item->itemState & ODS_COMBOBOXEDIT)) drawn.emplace_back(item->CtlType, item->itemID);
    }
};

TEST(ComboBoxItems, SortedAddsInvalidIndexesAndItemsOfAListWithoutItsOwnClass) {
    Parent parent;
    ASSERT_TRUE(parent.createPopup(CRect(50, 50, 400, 350)));
    DrawingCombo combo;
    ASSERT_TRUE(combo.Create(kStyle | CBS_SORT, CRect(20, 20, 160, 170), &parent, 9));
    EXPECT_EQ(combo.AddString(u"beta"), 0);
    // AddString returns the sorted insertion index: "Alpha" goes before "beta", then "gamma" lands
    // at 2.
    EXPECT_EQ(combo.AddString(u"Alpha"), 0);
    EXPECT_EQ(combo.AddString(u"gamma"), 2);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    CString text;
    // -1, 3 (one past the last item) and 100 all fail with CB_ERR and give empty text.
    for (const int index : {-1, 3, 100}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(combo.GetLBTextLen(index), CB_ERR);
        combo.GetLBText(index, text);
        EXPECT_TRUE(text.IsEmpty());
    }
    combo.SetCurSel(1);
    EXPECT_EQ(combo.SetCurSel(5), CB_ERR);
    // An out-of-range SetCurSel returns CB_ERR and also clears the selection made just before.
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    combo.GetLBText(0, text);
    EXPECT_EQ(text, CString(u"Alpha"));
    EXPECT_EQ(combo.SetItemHeight(-2, 10), CB_ERR);
    combo.ShowDropDown();
    EXPECT_EQ(combo.drawn,
              (std::vector<std::pair<UINT, UINT>>{{ODT_COMBOBOX, 0}, {ODT_COMBOBOX, 1}, {ODT_COMBOBOX, 2}}));
    combo.ShowDropDown(FALSE);
    combo.ResetContent();
    EXPECT_EQ(combo.GetCount(), 0);
}

TEST(ComboBoxInADialog, EscapeClosesAnOpenListBeforeItCancelsTheDialog) {
    constexpr UINT kDialog = 9360, kCombo = 5;
    platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
        kDialog,
        {200, 120},
        WS_POPUP | WS_VISIBLE,
        {platform::gui::DialogItem{kCombo, WC_COMBOBOX, {10, 10, 150, 100}, kStyle & ~WS_CHILD, 0, u""}}});
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(kDialog));
    const HWND combo = ::GetDlgItem(dialog, kCombo);
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one"));
    ::SetFocus(combo);
    ::SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    // The first Escape only closes the open list, so the dialog stays visible; the second one
    // cancels the dialog.
    sendKey(combo, Qt::Key_Escape);
    EXPECT_FALSE(::SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_TRUE(dialog.IsWindowVisible());
    sendKey(combo, Qt::Key_Escape);
    EXPECT_FALSE(dialog.IsWindowVisible());
}

TEST(ComboBoxInADialog, TabLeavesAComboFromItsEditAndComesBackIntoIt) {
    constexpr UINT kDialog = 9361, kCombo = 5, kButton = 6;
    constexpr DWORD editable = (kStyle & ~WS_CHILD & ~CBS_DROPDOWNLIST) | CBS_DROPDOWN;
    platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
        kDialog,
        {200, 120},
        WS_POPUP | WS_VISIBLE,
        {platform::gui::DialogItem{kCombo, WC_COMBOBOX, {10, 10, 150, 100}, editable, 0, u""},
         platform::gui::DialogItem{kButton, WC_BUTTON, {10, 60, 90, 84}, WS_VISIBLE | WS_TABSTOP, 0, u"OK"}}});
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(kDialog));
    const HWND combo = ::GetDlgItem(dialog, kCombo);
    // An editable combo keeps its edit as child 1001.
    const HWND edit = ::GetDlgItem(combo, 1001);
    const HWND button = ::GetDlgItem(dialog, kButton);
    ::SetFocus(combo);
    ASSERT_EQ(::GetFocus(), edit);
    sendKey(edit, Qt::Key_Tab);
    EXPECT_EQ(::GetFocus(), button);
    // Tab leaves the combo from its edit to the button, and Tab from the button lands back inside
    // the edit rather than on the combo.
    sendKey(button, Qt::Key_Tab);
    EXPECT_EQ(::GetFocus(), edit);
}

// A drop-down with an edit field: typing, the text of chosen items, and the
// keys the combo takes from its edit.
class EditableComboBox : public ComboBox {
protected:
    void SetUp() override {
        ComboBox::SetUp();
        edit = ::GetDlgItem(combo, 1001);
        // Drops the notices from the base SetUp so that each test counts only its own.
        parent.notices.clear();
    }
    DWORD style() const override { return (kStyle & ~CBS_DROPDOWNLIST) | CBS_DROPDOWN; }
    // Typed as the keyboard gives it to the focused window.
    void type(const QString& text) {
        for (const QChar c : text) {
            // Only the character text matters, hence Key_unknown; no key release is sent.
            QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(platform::gui::windowWidget(edit), &down);
        }
    }
    CString text() const {
        CString result;
        combo.GetWindowText(result);
        return result;
    }

    HWND edit = nullptr;
};

TEST_F(EditableComboBox, TypingIsTheComboTextAndClearsTheSelectionOfAClosedCombo) {
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(::GetFocus(), edit) << "the combo hands its focus to its edit";
    combo.SetCurSel(2);
    EXPECT_EQ(text(), CString(u"two"));
    EXPECT_TRUE(parent.notices.empty()) << "a selection shows its text without an edit notification";
    type(u"7x"_qs);
    EXPECT_EQ(text(), CString(u"two7x"));
    // Each typed character sends one CBN_EDITCHANGE, is appended to "two", and clears the
    // selection.
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(parent.notices, (std::vector<Parent::Notice>{{CBN_EDITCHANGE, -1, false}, {CBN_EDITCHANGE, -1, false}}));

    parent.notices.clear();
    combo.SetWindowText(u"abc");
    EXPECT_EQ(text(), CString(u"abc"));
    EXPECT_TRUE(parent.notices.empty());
    combo.SetCurSel(-1);
    // Setting the selection to -1, or ResetContent, empties the field; SetWindowText sends no
    // notification.
    EXPECT_EQ(text(), CString());
    combo.SetCurSel(3);
    combo.ResetContent();
    EXPECT_EQ(text(), CString());
}

TEST_F(EditableComboBox, AnOpenListMarksTheFirstItemBeginningWithTheTypedText) {
    combo.ShowDropDown();
    type(u"T"_qs);
    // "T" marks "two", the first item whose text begins with it regardless of case, and the
    // combo's selection follows. "Th" then marks "three", and "Thx" matches nothing, giving
    // CB_ERR.
    EXPECT_EQ(combo.list.GetCurSel(), 2);
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_EQ(text(), CString(u"T")) << "the marked item does not replace what was typed";
    type(u"h"_qs);
    EXPECT_EQ(combo.GetCurSel(), 3);
    type(u"x"_qs);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    sendKey(edit, Qt::Key_Escape);
    EXPECT_FALSE(combo.GetDroppedState());
    // Escape closes the list and keeps the typed text.
    EXPECT_EQ(text(), CString(u"Thx"));
}

TEST_F(EditableComboBox, ItemsChosenFromTheListOrByKeysShowTheirText) {
    combo.ShowDropDown();
    click(combo.list, itemPoint(2));
    EXPECT_EQ(text(), CString(u"two"));
    // After the click, focus returns to the edit.
    EXPECT_EQ(::GetFocus(), edit);
    sendKey(edit, Qt::Key_Down);
    // Down on the closed editable combo selects item 3 and shows its text.
    EXPECT_EQ(combo.GetCurSel(), 3);
    EXPECT_EQ(text(), CString(u"three"));
    sendKey(edit, Qt::Key_F4);
    EXPECT_TRUE(combo.GetDroppedState());
    sendKey(edit, Qt::Key_Up);
    sendKey(edit, Qt::Key_Return);
    EXPECT_EQ(text(), CString(u"two"));
    // The click gives SELENDOK, CLOSEUP, SELCHANGE; Down gives one SELCHANGE; F4, Up and Return
    // repeat the drop sequence. No CBN_EDITCHANGE appears, because chosen text is not edit input.
    EXPECT_EQ(codes(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE, CBN_SELCHANGE,
                                          CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
}

}  // namespace
