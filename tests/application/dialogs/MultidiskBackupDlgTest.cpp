// The next-disc prompt: its message for each kind of request, built from a
// dictionary of the test's own, inside the page with the prompt's picture;
// and the prompt the operations ask through, which says yes only for the
// continue button.
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>

#include "application/ModalRun.h"
#include "application/dialogs/MultidiskBackupDlg.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "platform_gui/ui/CDialog.h"
#include "shared/Paths.h"
#include "support/TestEnvironment.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using dialogs::CMultidiskBackupDlg;

// "Backup set ä" tests that the heading's upper-casing also covers non-ASCII letters; kHead
// expects "BACKUP SET Ä".
constexpr char kFixtureDictionary[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Dictionary DefaultLangName="English">
  <Language LangName="English" CodePage="1252" PageIsMandatory="0">
    <Message Name="MsgBackupSet" Content="Backup set ä"/>
    <Message Name="MsgDataIsSelected" Content="selected"/>
    <Message Name="MsgDisksEstimated" Content="estimated"/>
    <Message Name="MsgAskWriteDiskLabel" Content="Label it:"/>
    <Message Name="MsgEstimation" Content="Needs %s."/>
    <Message Name="MsgEstimationMultiDisk" Content="Needs several."/>
    <Message Name="MsgInsertBlankDiskThen" Content="Then a blank one."/>
    <Message Name="MsgInsertBlankDisk" Content="A blank one."/>
    <Message Name="MsgInsertLastDisk" Content="The last one."/>
  </Language>
</Dictionary>
)";

// The test's dictionary while it lives; the shipped one afterwards.
class FixtureDictionary {
public:
    // Create replaces the dictionary singleton with the file just written, and the language must
    // be set and loaded before Translate returns its messages.
    FixtureDictionary() {
        folder_.write("brimvel.xml", kFixtureDictionary);
        CLangDictionary::Create(folder_.at("brimvel.xml"));
        CLangDictionary::Instance().SetLanguage(u"English");
        CLangDictionary::Instance().LoadLanguage();
    }
    // The shipped dictionary is restored from the source tree, so tests that run later translate
    // with the real messages.
    ~FixtureDictionary() {
        CLangDictionary::Create(CString::fromUtf8(BRIMVEL_SOURCE_DICTIONARY));
        CLangDictionary::Instance().SetLanguage(u"English");
        CLangDictionary::Instance().LoadLanguage();
    }

private:
    // `folder_` is destroyed after the destructor body, so the fixture file still exists while the
    // shipped dictionary is being loaded.
    testsupport::TempTree folder_;
};

// Only kind, disc text and label vary between cases. Set number 12 and "1.5 GB" show up in kHead.
MultidiskBackupInfo request(int kind, const char16_t* discs, const char16_t* label) {
    MultidiskBackupInfo info;
    info.kind = kind;
    info.setNumber = 12;
    info.sizeText = u"1.5 GB";
    info.discsText = discs;
    info.labelText = label;
    return info;
}

// The set name is upper-cased and followed by the set number, as in "BACKUP SET Ä 12", with the
// size text placed before "selected".
const CString kHead =
    u"<b><font style='FONT-SIZE: 8pt; FONT-FAMILY: Verdana; COLOR:#545454'>BACKUP SET Ä 12</font></b>"
    u"<br><br><b><font style='FONT-SIZE: 8pt; FONT-FAMILY: Verdana;'>1.5 GB selected</font></b><br>";
const CString kEstimated = u"<font style='FONT-SIZE: 8pt; FONT-FAMILY: Verdana;'>3 CD or 1 DVD estimated</font><br>";
const CString kLabel =
    u"<br><br><font style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma;'>Label it:</font>&nbsp;&nbsp;"
    u"<b><font style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma; BACKGROUND-COLOR:#F08000; COLOR:#F0F0F0'>"
    u"&nbsp;BRIMVEL_Set12_Disk2&nbsp;</font></b>";
// This opens bold and font for the insert sentence. Each case closes with "</font><b>" exactly as
// BuildBody emits it.
const CString kInsert = u"<br><br><b><font style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma;'>";

// Kind 1 asks for a blank disc and kind 0 does not. A label replaces the "Needs %s." line. With no
// disc text, "<br>" stands in for the estimate, and the multi-disc sentence and "The last one."
// appear.
TEST(MultidiskBackupBody, EachRequestIsToldInItsOwnWords) {
    FixtureDictionary dictionary;
    const struct {
        const char* name;
        MultidiskBackupInfo info;
        CString body;
    } cases[] = {
        {"a blank disc after labelling the last",
         request(1, u"3 CD or 1 DVD", u"BRIMVEL_Set12_Disk2"),
         kHead + kEstimated + kLabel + kInsert + u"Then a blank one.</font><b>"},
        {"a blank disc, no label",
         request(1, u"3 CD or 1 DVD", u""),
         kHead + kEstimated + u"<font style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma;'>Needs 3 CD or 1 DVD.</font>" +
             kInsert + u"A blank one.</font><b>"},
        {"the last label, no disc to insert",
         request(0, u"3 CD or 1 DVD", u"BRIMVEL_Set12_Disk2"),
         kHead + kEstimated + kLabel},
        {"the set's last disc without label or estimate",
         request(0, u"", u""),
         kHead + u"<br>" + u"<font style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma;'>Needs several.</font>" + kInsert +
             u"The last one.</font><b>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // BuildBody is static, so the body is checked without creating any window.
        EXPECT_EQ(CMultidiskBackupDlg::BuildBody(c.info), c.body);
    }
}

// The image path is built from getModulePath(), so the expected page is computed the same way
// instead of being a fixed string.
TEST(MultidiskBackupBody, ThePageSetsThePictureBesideTheBody) {
    EXPECT_EQ(CMultidiskBackupDlg::BuildPage(u"<b>body</b>"),
              u"<table style='WIDTH:100%;HEIGHT:100%;'><tr><td style='WIDTH: 56pt;' valign='top'><img src='res://" +
                  getModulePath() +
                  u"/PNG/4509' valign='top'></td><td valign='top' style='FONT-SIZE: 8pt; FONT-FAMILY: Tahoma; "
                  u"COLOR:#5e5e5e'><b>body</b></td></tr></table>");
}

// The probe only re-exposes protected members; its behaviour stays the base dialog's.
class MultidiskPromptProbe : public CMultidiskBackupDlg {
public:
    using CMultidiskBackupDlg::CMultidiskBackupDlg;
    using CMultidiskBackupDlg::GetTitle;
    using CMultidiskBackupDlg::m_btnCancel;
    using CMultidiskBackupDlg::m_btnContinue;
    using CMultidiskBackupDlg::m_strPage;
};

class MultidiskBackupPromptTest : public ::testing::Test {
protected:
    // The dictionary fonts are installed in the constructor, before any dialog is created.
    MultidiskBackupPromptTest() { platform::gui::installDictionaryFonts(); }
    testsupport::TestToolkitHost host_;
};

// The controls are read inside runModal, while the dialog is up, and the page is checked after it
// has ended.
TEST_F(MultidiskBackupPromptTest, TheDialogShowsTheRequestUnderItsTitle) {
    const MultidiskBackupInfo info = request(1, u"2 CD", u"");
    MultidiskPromptProbe dialog(info);
    CString continueText, cancelText;
    apptest::runModal(dialog, [&] {
        dialog.m_btnContinue.GetWindowText(continueText);
        dialog.m_btnCancel.GetWindowText(cancelText);
        apptest::press(dialog, IDCANCEL);
    });
    EXPECT_EQ(dialog.GetTitle(), CLangDictionary::Translate(u"MsgMultiDiskTitle"));
    EXPECT_EQ(continueText, CLangDictionary::Translate(u"ContinueBackupBtn"));
    EXPECT_EQ(cancelText, CLangDictionary::Translate(u"CancelBackupBtn"));
    // The shown page must be exactly BuildPage applied to BuildBody of the same request.
    EXPECT_EQ(dialog.m_strPage, CMultidiskBackupDlg::BuildPage(CMultidiskBackupDlg::BuildBody(info)));
}

TEST_F(MultidiskBackupPromptTest, AskSaysYesOnlyForTheContinueButton) {
    const struct {
        const char* name;
        std::function<void(HWND)> end;
        bool answer;
    } cases[] = {
        {"continue", [](HWND d) { ::SendMessageW(d, WM_COMMAND, IDOK, 0); }, true},
        {"cancel", [](HWND d) { ::SendMessageW(d, WM_COMMAND, IDCANCEL, 0); }, false},
        {"the close box", [](HWND d) { ::SendMessageW(d, WM_CLOSE, 0, 0); }, false},
        {"the exit event",
         [this](HWND d) {
             host_.exitSignalled = true;
             ::SendMessageW(d, WM_TIMER, CMultidiskBackupDlg::TIMER_EXIT_POLL, 0);
         },
         false},
    };
    // One prompt is reused for every case, so each case also shows that an earlier ending leaves
    // it able to ask again.
    dialogs::MultidiskBackupPrompt prompt;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is reset so the previous case's exit cannot end this prompt.
        host_.exitSignalled = false;
        bool ended = false;
        int looks = 0;
        QTimer watch;
        // Every 10 ms the timer looks for a shown dialog holding the browser control. `ended`
        // makes sure each case's ending runs once.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const HWND shown = apptest::shownDialogWith(CMultidiskBackupDlg::IDC_BROWSER);
            if (ended) return;
            // A prompt that never shows its message is still ended, so
            // the test cannot hang.
            if (!shown && ++looks > 2000) {
                // After more than 2000 ticks, about 20 s, any shown dialog with a Cancel button is
                // cancelled.
                if (const HWND any = apptest::shownDialogWith(IDCANCEL)) ::SendMessageW(any, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            if (!shown) return;
            // `ended` is set before c.end, so any tick that arrives during the ending returns
            // early.
            ended = true;
            c.end(shown);
        });
        watch.start(10);
        // Ask blocks until the prompt closes, and the timer is what drives each case to its
        // ending.
        EXPECT_EQ(prompt.Ask(request(1, u"", u"")), c.answer);
        EXPECT_TRUE(ended);
    }
    // The flag is cleared again so it does not leak into later tests that share the host.
    host_.exitSignalled = false;
}

}  // namespace
