// Binding a dialog's controls to its items with their dictionary texts.
#include "prettyui/DlgItemBinder.h"

#include <gtest/gtest.h>

#include "FixtureDictionary.h"

namespace {

using PrettyUI::Helpers::CDlgItemBinder;

// "Both" is both a control entry and a message, so a case can show which one wins; OkButton's
// width and height differ from the items' 40 x 10, so a case can show that binding leaves the size
// alone.
constexpr char kDictionary[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Dictionary DefaultLangName="English">
  <Language LangName="English" CodePage="1252" PageIsMandatory="0">
    <ControlInfo Name="OkButton" Text="OK" width="75" height="23"/>
    <ControlInfo Name="Both" Text="control text" width="5" height="5"/>
    <Message Name="Both" Content="message text"/>
    <Message Name="MsgDone" Content="Backup finished"/>
  </Language>
</Dictionary>
)";

// A dialog-like parent with items 1 to 3 of 40 x 10 pixels, each showing its
// template text, and a dictionary of a few texts.
class DlgItemBinder : public ::testing::Test {
protected:
    // The parent is a 200 x 100 popup, and item `id` sits at y = id * 20, so the three items never
    // overlap.
    void SetUp() override {
        ASSERT_TRUE(dialog.CreateEx(0, nullptr, u"", WS_POPUP, CRect(0, 0, 200, 100), nullptr, 0));
        for (int id = 1; id <= 3; ++id) {
            CWnd item;
            item.CreateEx(0, nullptr, u"template", WS_CHILD | WS_VISIBLE, 0, id * 20, 40, 10, dialog.m_hWnd,
                          reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)));
            // Detaching leaves the window alive under the dialog but held by no wrapper, so a
            // test's control can still take it; an item that is already held makes Bind fail, as
            // the last test shows.
            item.Detach();
        }
    }
    static CString textOf(HWND window) {
        CString text;
        CWnd::FromHandle(window)->GetWindowText(text);
        return text;
    }
    // Looks the item up by id on the dialog, so the text is read whether or not a control is bound
    // to it.
    CString itemText(int id) const { return textOf(::GetDlgItem(dialog.m_hWnd, id)); }

    // Declared first, so the test dictionary is in place before the dialog exists and goes only
    // after the windows are gone.
    prettytest::FixtureDictionary dictionary{kDictionary};
    CWnd dialog;
    CWnd controls[3];
};

TEST_F(DlgItemBinder, EachKeyGivesItsText) {
    struct Case {
        const char* name;
        CString key;
        CString text;
    };
    const Case cases[] = {
        {"an empty key keeps the template's text", u"", u"template"},
        {"a control entry's text", u"OkButton", u"OK"},
        {"a control entry before a message", u"Both", u"control text"},
        {"a message key's text", u"MsgDone", u"Backup finished"},
        {"neither", u"Unknown", u"Unknown: <undefined message>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWnd control;
        CDlgItemBinder binder;
        binder.Add(2, &control, c.key);
        ASSERT_TRUE(binder.Bind(&dialog));
        EXPECT_EQ(control.m_hWnd, ::GetDlgItem(dialog.m_hWnd, 2));
        EXPECT_EQ(itemText(2), c.text);
        CRect place;
        control.GetWindowRect(&place);
        EXPECT_EQ(place.Size(), CSize(40, 10)) << "the entry's size is not applied";
        // Releases item 2 so that the next case, with a fresh binder and control, can bind it
        // again.
        control.UnsubclassWindow();
    }
}

TEST_F(DlgItemBinder, BindStopsAtTheFirstItemThatCannotBeSubclassed) {
    CWnd missing;
    CDlgItemBinder binder;
    // Entries are bound in the order they were added: item 1 binds and gets its text, item 9 does
    // not exist, so Bind returns false before it reaches item 2.
    binder.Add(1, &controls[0], u"OkButton");
    binder.Add(9, &missing, u"OkButton");
    binder.Add(2, &controls[1], u"MsgDone");
    EXPECT_FALSE(binder.Bind(&dialog));
    EXPECT_EQ(controls[0].m_hWnd, ::GetDlgItem(dialog.m_hWnd, 1));
    EXPECT_EQ(itemText(1), u"OK");
    EXPECT_EQ(controls[1].m_hWnd, nullptr) << "later entries stay unbound";
    EXPECT_EQ(itemText(2), u"template");
}

TEST_F(DlgItemBinder, AnItemAlreadyTakenOrNoControlFails) {
    CDlgItemBinder first;
    // With an empty key item 3 keeps "template"; while this binder's control holds it, a second
    // binder cannot take it and the text does not change.
    first.Add(3, &controls[2], u"");
    ASSERT_TRUE(first.Bind(&dialog));
    CWnd other;
    CDlgItemBinder second;
    second.Add(3, &other, u"OkButton");
    EXPECT_FALSE(second.Bind(&dialog));
    EXPECT_EQ(itemText(3), u"template");

    // A null control or a null parent makes Bind fail.
    CDlgItemBinder withNull;
    withNull.Add(1, nullptr, u"OkButton");
    EXPECT_FALSE(withNull.Bind(&dialog));
    CDlgItemBinder withoutDialog;
    withoutDialog.Add(1, &other, u"OkButton");
    EXPECT_FALSE(withoutDialog.Bind(nullptr));
    EXPECT_TRUE(CDlgItemBinder().Bind(&dialog)) << "nothing to bind";
}

}  // namespace
