// The FTP proxy dialog: the edits follow the box, only OK writes the
// record (the texts also with the box unchecked), and the exit event closes
// it like every skinned dialog.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>

#include "application/ModalRun.h"
#include "application/wizard/WizardFTPProxySettingsDlg.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "support/ManualTimerClock.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::press;
using apptest::runModal;
using Wizard::CWizardFTPProxySettingsDlg;
using Wizard::WizardData;

class ProxyProbe : public CWizardFTPProxySettingsDlg {
public:
    // The probe opens the dialog over the given record with no parent window and exposes its three
    // controls.
    explicit ProxyProbe(WizardData* data) : CWizardFTPProxySettingsDlg(data, nullptr) {}
    using CWizardFTPProxySettingsDlg::m_Login;
    using CWizardFTPProxySettingsDlg::m_Password;
    using CWizardFTPProxySettingsDlg::m_UseProxy;

    // A press and release at (4, 4) inside the box toggles it the way a user's click does, through
    // the box's own mouse handling.
    void clickBox() {
        m_UseProxy.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        m_UseProxy.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    }
    // A field counts as enabled only when both the wrapper and its inner edit are. Login and
    // password must agree, so a mismatch fails the test here.
    bool editsEnabled() const {
        const bool login = m_Login.IsWindowEnabled() && m_Login.m_Edit.IsWindowEnabled();
        const bool password = m_Password.IsWindowEnabled() && m_Password.m_Edit.IsWindowEnabled();
        EXPECT_EQ(login, password);
        return login;
    }
    static CString textOf(const PrettyUI::CPrettyEdit& edit) {
        CString text;
        edit.m_Edit.GetWindowText(text);
        return text;
    }
};

class ProxyDialogTest : public ::testing::Test {
protected:
    // The record opens with the proxy on, a login and a password. The dictionary fonts installed
    // here are released in the destructor by clearing the font realiser.
    ProxyDialogTest() {
        platform::gui::installDictionaryFonts();
        data.useFtpProxy = true;
        data.proxyLogin = u"fw@proxy:8021";
        data.proxyPassword = u"fwpw";
        data.ftpPath = u"ftp://host";
    }
    ~ProxyDialogTest() override { CLangDictionary::SetFontRealiser(nullptr); }

    WizardData data;
    testsupport::TestToolkitHost host;
    testsupport::ManualTimerClock clock;
};

// The checked box opens with both edits enabled, and only the password edit masks its text. Each
// click toggles the edits, and a record with the proxy off opens with them disabled.
TEST_F(ProxyDialogTest, ShowsTheRecordAndTheEditsFollowTheBox) {
    ProxyProbe dialog(&data);
    runModal(dialog, [&] {
        EXPECT_TRUE(dialog.m_UseProxy.checked);
        EXPECT_EQ(ProxyProbe::textOf(dialog.m_Login), u"fw@proxy:8021");
        EXPECT_EQ(ProxyProbe::textOf(dialog.m_Password), u"fwpw");
        EXPECT_TRUE(dialog.m_Password.m_bPassword);
        EXPECT_FALSE(dialog.m_Login.m_bPassword);
        EXPECT_TRUE(dialog.editsEnabled());
        dialog.clickBox();
        EXPECT_FALSE(dialog.m_UseProxy.checked);
        EXPECT_FALSE(dialog.editsEnabled());
        dialog.clickBox();
        EXPECT_TRUE(dialog.editsEnabled());
        press(dialog, IDCANCEL);
    });
    data.useFtpProxy = false;
    ProxyProbe unchecked(&data);
    runModal(unchecked, [&] {
        EXPECT_FALSE(unchecked.editsEnabled());
        press(unchecked, IDCANCEL);
    });
}

// Unchecking the box and changing the login, then pressing OK, must store the proxy as off yet
// keep the typed login. The password stays as loaded and no other field of the record changes.
TEST_F(ProxyDialogTest, OkWritesTheBoxAndKeepsTheTextsWhenUnchecked) {
    ProxyProbe dialog(&data);
    const WizardData before = data;
    EXPECT_EQ(runModal(dialog,
                       [&] {
                           dialog.clickBox();
                           dialog.m_Login.m_Edit.SetWindowText(u"other@fw");
                           press(dialog, IDOK);
                       }),
              IDOK);
    EXPECT_FALSE(data.useFtpProxy);
    EXPECT_EQ(data.proxyLogin, u"other@fw");
    EXPECT_EQ(data.proxyPassword, u"fwpw");
    WizardData expected = before;
    expected.useFtpProxy = false;
    expected.proxyLogin = u"other@fw";
    EXPECT_TRUE(data == expected) << "only the proxy fields change";
}

// Both ways of ending must return IDCANCEL and leave the record equal to its copy taken before the
// dialog opened, whatever was clicked or typed.
TEST_F(ProxyDialogTest, CancelAndTheExitEventLeaveTheRecordAsItWas) {
    const WizardData before = data;
    struct Case {
        const char* name;
        std::function<void(ProxyProbe&)> end;
    } cases[] = {
        {"Cancel", [](ProxyProbe& d) { press(d, IDCANCEL); }},
        {"exit event",
         [this](ProxyProbe&) {
             // The exit event is raised by setting the host's flag, moving the manual clock on
             // 3000 ms and processing the pending events, so the dialog sees the signalled exit.
             host.exitSignalled = true;
             clock.advance(3000);
             QCoreApplication::processEvents();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is cleared for every case, so an exit left signalled by one case cannot end the
        // next case's dialog.
        host.exitSignalled = false;
        ProxyProbe dialog(&data);
        EXPECT_EQ(runModal(dialog,
                           [&] {
                               dialog.clickBox();
                               dialog.m_Login.m_Edit.SetWindowText(u"changed@fw");
                               dialog.m_Password.m_Edit.SetWindowText(u"changed");
                               c.end(dialog);
                           }),
                  IDCANCEL);
        EXPECT_TRUE(data == before);
    }
}

}  // namespace
