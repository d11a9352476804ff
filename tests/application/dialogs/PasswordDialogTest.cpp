// The password change dialog: the order of its refusals, what OK gives, the
// old-password entry when no old password is asked for, the masked entries
// and their labels.
#include <gtest/gtest.h>

#include <vector>

#include "application/ModalRun.h"
#include "application/dialogs/PasswordDialog.h"
#include "platform/messages/MessageBoxService.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "support/ScriptedMessageBoxService.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::press;
using apptest::runModal;
using dialogs::CPasswordDialog;

class PasswordProbe : public CPasswordDialog {
public:
    using CPasswordDialog::CPasswordDialog;
    using CPasswordDialog::GetTitle;
    using CPasswordDialog::m_Confirm;
    using CPasswordDialog::m_NewPassword;
    using CPasswordDialog::m_OldPassword;
};

// The texts typed into the old, new and confirmation entries, in that order.
struct Entries {
    const char16_t* old;
    const char16_t* fresh;
    const char16_t* confirmation;
};

class PasswordDialogTest : public ::testing::Test {
protected:
    PasswordDialogTest() { platform::gui::installDictionaryFonts(); }
    // The scripted service is installed per test, so every refusal box is recorded instead of
    // shown.
    void SetUp() override { platform::setMessageBoxService(&boxes); }
    void TearDown() override { platform::setMessageBoxService(nullptr); }

    // Types the entries into a dialog for the password "Secret1", presses OK
    // once; the keys of the boxes shown and whether OK ended the dialog.
    std::vector<CString> attempt(PasswordProbe& dialog, const Entries& typed, INT_PTR& result) {
        // The current password is set before runModal, because the checks on OK compare against
        // it.
        dialog.currentPassword = u"Secret1";
        // Boxes accumulate across attempts in one test, so only those after `before` belong to
        // this attempt.
        const size_t before = boxes.shown().size();
        result = runModal(dialog, [&] {
            dialog.m_OldPassword.m_Edit.SetWindowText(typed.old);
            dialog.m_NewPassword.m_Edit.SetWindowText(typed.fresh);
            dialog.m_Confirm.m_Edit.SetWindowText(typed.confirmation);
            press(dialog, IDOK);
            // A refusal keeps the dialog open: Cancel ends it then.
            if (boxes.shown().size() > before) press(dialog, IDCANCEL);
        });
        std::vector<CString> keys;
        const auto shown = boxes.shown();
        // Only the keys from this attempt are returned, in the order they were shown.
        for (size_t i = before; i < shown.size(); ++i) keys.push_back(shown[i].key);
        return keys;
    }

    testsupport::ScopedEnv interactive{"BRIMVEL_NONINTERACTIVE", nullptr};
    testsupport::TestToolkitHost host;
    testsupport::ScriptedMessageBoxService boxes;
};

// The old-password check comes before every other refusal, even with empty or differing new
// entries. Comparisons are case-sensitive: "secret1" is wrong, "newpass" does not confirm
// "NewPass", and "SECRET1" counts as a change.
TEST_F(PasswordDialogTest, RefusalsComeInTheirOrderAndOnlyAValidChangeEndsWithOk) {
    const struct {
        const char* name;
        Entries typed;
        const char16_t* refusal;  // null: accepted
    } cases[] = {
        {"wrong old password before empty new entries", {u"secret1", u"", u""}, u"ErrBadOldPassword"},
        {"wrong old password before different entries", {u"Wrong", u"abc", u"xyz"}, u"ErrBadOldPassword"},
        {"confirmation differing in case only", {u"Secret1", u"NewPass", u"newpass"}, u"PasswordInvalidConfirmation"},
        {"empty new password", {u"Secret1", u"", u""}, u"ErrEmptyPassword"},
        {"the current password again", {u"Secret1", u"Secret1", u"Secret1"}, u"ErrEqualPassword"},
        {"one character", {u"Secret1", u"x", u"x"}, nullptr},
        {"the current password in another case", {u"Secret1", u"SECRET1", u"SECRET1"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PasswordProbe dialog;
        INT_PTR result = 0;
        const std::vector<CString> keys = attempt(dialog, c.typed, result);
        if (c.refusal) {
            ASSERT_EQ(keys.size(), 1u);
            EXPECT_EQ(keys[0], c.refusal);
            // Each refusal must use exactly the OK button with the error icon.
            EXPECT_EQ(boxes.shown().back().style, UINT(MSG_BUTTONS_OK | MSG_ICON_ERROR));
            EXPECT_EQ(result, IDCANCEL);
            // A refused attempt leaves newPassword empty.
            EXPECT_EQ(dialog.newPassword, CString());
        } else {
            EXPECT_TRUE(keys.empty());
            EXPECT_EQ(result, IDOK);
            EXPECT_EQ(dialog.newPassword, c.typed.fresh);
        }
    }
}

// The text typed into the disabled old entry is not checked, so "anything" does not cause
// ErrBadOldPassword.
TEST_F(PasswordDialogTest, WithoutTheOldPasswordItsEntryIsDisabledAndUnchecked) {
    PasswordProbe dialog;
    dialog.askOldPassword = false;
    bool oldEnabled = true;
    dialog.currentPassword = u"Secret1";
    const INT_PTR result = runModal(dialog, [&] {
        oldEnabled = dialog.m_OldPassword.IsWindowEnabled();
        dialog.m_OldPassword.m_Edit.SetWindowText(u"anything");
        dialog.m_NewPassword.m_Edit.SetWindowText(u"Other");
        dialog.m_Confirm.m_Edit.SetWindowText(u"Other");
        press(dialog, IDOK);
    });
    EXPECT_FALSE(oldEnabled);
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.newPassword, u"Other");
}

// A default-constructed dialog asks for the old password.
TEST_F(PasswordDialogTest, TheOldEntryIsEnabledWhenAskedForAndEveryEntryIsMasked) {
    PasswordProbe dialog;
    bool oldEnabled = false;
    std::vector<DWORD> styles;
    runModal(dialog, [&] {
        oldEnabled = dialog.m_OldPassword.IsWindowEnabled();
        // The style is read from the inner edit, which is the one that carries ES_PASSWORD.
        for (PrettyUI::CPrettyEdit* entry : {&dialog.m_OldPassword, &dialog.m_NewPassword, &dialog.m_Confirm})
            styles.push_back(entry->m_Edit.GetStyle());
        press(dialog, IDCANCEL);
    });
    EXPECT_TRUE(oldEnabled);
    for (const DWORD style : styles) EXPECT_TRUE(style & ES_PASSWORD);
    EXPECT_EQ(dialog.GetTitle(), CLangDictionary::Translate(u"PasswordDialogCaption"));
}

// Each entry has a label of its own on its row, left of it.
TEST_F(PasswordDialogTest, EveryEntryHasALabelBesideIt) {
    PasswordProbe dialog;
    std::vector<CString> labels;
    runModal(dialog, [&] {
        for (PrettyUI::CPrettyEdit* entry : {&dialog.m_OldPassword, &dialog.m_NewPassword, &dialog.m_Confirm}) {
            CRect box;
            entry->GetWindowRect(&box);
            CString label;
            // A candidate label is a visible child with text that lies wholly to the left of the
            // entry and overlaps its row vertically. If several match, the last one in child order
            // wins.
            for (CWnd* child = dialog.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
                CRect place;
                child->GetWindowRect(&place);
                CString text;
                child->GetWindowText(text);
                if (child != entry && child->IsWindowVisible() && place.right <= box.left &&
                    place.top < box.bottom && box.top < place.bottom && !text.IsEmpty())
                    label = text;
            }
            labels.push_back(label);
        }
        press(dialog, IDCANCEL);
    });
    const std::vector<CString> expected = {CLangDictionary::Translate(u"MsgOldPassword"),
                                           CLangDictionary::Translate(u"MsgNewPassword"),
                                           CLangDictionary::Translate(u"MsgConfirmPassword")};
    // The labels must appear in entry order: old, new, then confirmation.
    EXPECT_EQ(labels, expected);
}

}  // namespace
