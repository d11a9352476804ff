// The temporary password prompt: what OK gives, that the other ways out do
// not confirm, its title, the prompt above the entry and the masked entry.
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

// Lifts the protected title getter and both controls into public view, so the tests can type into
// the entry and read the prompt's text and place and the entry's style.
class TempPasswordProbe : public CTempPasswordDlg {
public:
    using CTempPasswordDlg::CTempPasswordDlg;
    using CTempPasswordDlg::GetTitle;
    using CTempPasswordDlg::m_Password;
    using CTempPasswordDlg::m_Prompt;
};

class TempPasswordDlg : public ::testing::Test {
protected:
    // The dictionary fonts are installed from the constructor, before any test body builds a
    // dialog.
    TempPasswordDlg() { platform::gui::installDictionaryFonts(); }
    testsupport::TestToolkitHost host_;
};

TEST_F(TempPasswordDlg, OkGivesWhatWasEnteredEvenWhenEmpty) {
    // An empty string and one with a space and a non-ASCII letter: OK must hand back exactly what
    // was typed, the empty case included.
    for (const CString& typed : {CString(), CString(u"pass wörd")}) {
        SCOPED_TRACE(typed.toUtf8());
        TempPasswordProbe dialog(u"Enter the password");
        // runModal runs the lambda once the dialog is up; the lambda types and presses OK, so the
        // result must be IDOK.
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
             // The exit flag is raised before the timer message is sent, so that poll tick finds
             // it set.
             host_.exitSignalled = true;
             dialog.SendMessage(WM_TIMER, CTempPasswordDlg::TIMER_EXIT_POLL, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lowered before each case so that Cancel runs with the flag down, and lowered again after
        // the loop.
        host_.exitSignalled = false;
        TempPasswordProbe dialog(u"Enter the password");
        // Text is typed first, so the empty password afterwards shows that a non-OK ending does
        // not hand out what was typed.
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

// The title tab names the dialog; the prompt, a sentence ending in a colon,
// stands above the entry it asks for.
TEST_F(TempPasswordDlg, TheTitleNamesTheDialogAndThePromptStandsAboveTheMaskedEntry) {
    TempPasswordProbe dialog(u"The password of 2025's backups:");
    DWORD style = 0;
    CString prompt;
    CRect promptPlace;
    CRect entryPlace;
    runModal(dialog, [&] {
        style = dialog.m_Password.m_Edit.GetStyle();
        dialog.m_Prompt.GetWindowText(prompt);
        dialog.m_Prompt.GetWindowRect(&promptPlace);
        dialog.m_Password.GetWindowRect(&entryPlace);
        press(dialog, IDCANCEL);
    });
    EXPECT_EQ(dialog.GetTitle(), u"Password of the stored data");
    EXPECT_EQ(prompt, u"The password of 2025's backups:");
    // The prompt's bottom at or above the entry's top, with the same left edge, places the prompt
    // directly above the entry.
    EXPECT_LE(promptPlace.bottom, entryPlace.top);
    EXPECT_EQ(promptPlace.left, entryPlace.left);
    EXPECT_TRUE(style & ES_PASSWORD);
}

}  // namespace
