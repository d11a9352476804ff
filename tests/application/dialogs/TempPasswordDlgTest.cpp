// The temporary password prompt: what OK gives, that the other ways out do
// not confirm, the prompt as its title and the masked entry.
#include <gtest/gtest.h>

#include <functional>

#include "application/ModalRun.h"
#include "application/dialogs/TempPasswordDlg.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/Controls.h"
#include "support/TestToolkitHost.h"

namespace {

using apptest::press;
using apptest::runModal;
using dialogs::CTempPasswordDlg;

class TempPasswordProbe : public CTempPasswordDlg {
public:
    using CTempPasswordDlg::CTempPasswordDlg;
    using CTempPasswordDlg::GetTitle;
    using CTempPasswordDlg::m_Password;
};

class TempPasswordDlg : public ::testing::Test {
protected:
    TempPasswordDlg() { platform::gui::installDictionaryFonts(); }
    testsupport::TestToolkitHost host_;
};

TEST_F(TempPasswordDlg, OkGivesWhatWasEnteredEvenWhenEmpty) {
    for (const CString& typed : {CString(), CString(u"pass wörd")}) {
        SCOPED_TRACE(typed.toUtf8());
        TempPasswordProbe dialog(u"Enter the password");
        EXPECT_EQ(runModal(dialog,
                           [&] {
                               dialog.m_Password.m_Edit.SetWindowText(typed);
                               press(dialog, IDOK);
                           }),
                  IDOK);
        EXPECT_EQ(dialog.GetPassword(), typed);
    }
}

TEST_F(TempPasswordDlg, CancelAndTheExitPollEndWithoutOk) {
    const struct {
        const char* name;
        std::function<void(CTempPasswordDlg&)> end;
    } cases[] = {
        {"Cancel", [](CTempPasswordDlg& dialog) { press(dialog, IDCANCEL); }},
        {"exit poll",
         [this](CTempPasswordDlg& dialog) {
             host_.exitSignalled = true;
             dialog.SendMessage(WM_TIMER, CTempPasswordDlg::TIMER_EXIT_POLL, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host_.exitSignalled = false;
        TempPasswordProbe dialog(u"Enter the password");
        EXPECT_NE(runModal(dialog,
                           [&] {
                               dialog.m_Password.m_Edit.SetWindowText(u"typed");
                               c.end(dialog);
                           }),
                  IDOK);
        EXPECT_EQ(dialog.GetPassword(), CString());
    }
    host_.exitSignalled = false;
}

TEST_F(TempPasswordDlg, TheTitleIsThePromptAndTheEntryIsMasked) {
    TempPasswordProbe dialog(u"The password of 2025's backups");
    DWORD style = 0;
    runModal(dialog, [&] {
        style = dialog.m_Password.m_Edit.GetStyle();
        press(dialog, IDCANCEL);
    });
    EXPECT_EQ(dialog.GetTitle(), u"The password of 2025's backups");
    EXPECT_TRUE(style & ES_PASSWORD);
}

}  // namespace
