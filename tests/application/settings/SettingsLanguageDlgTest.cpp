// The settings dialog's language page in a test parent: the languages of the
// shipped dictionary, the choice of language and date format told to the
// listener only when it changes something, the old Windows family's code
// page filter, and the frames' width.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "application/SettingsPageHost.h"
#include "application/settings/SettingsLanguageDlg.h"
#include "platform/process/OsProfile.h"
#include "platform_gui/gdi/DictionaryFonts.h"
#include "settings/SettingsFixture.h"
#include "support/ScopedLanguage.h"
#include "support/TestToolkitHost.h"
#include "xml/LangDictionary.h"

namespace {

using apptest::TestSettingsParent;
using dialogs::CSettingsLanguageDlg;
namespace keys = settings::keys;

// Every test stores and reads its settings under this profile, and the page's selection follows
// what was stored there before it opened.
const CString kMe = settings::kCurrentUserProfile;

// Keeps each notice as a name, in arrival order, so a test compares the whole sequence, and an
// empty one proves that nothing was told.
class RecordingListener : public dialogs::ILangSettingsEvents {
public:
    void OnLanguageChanged() override { calls.push_back("language"); }
    void OnDateFormatChanged() override { calls.push_back("date format"); }
    std::vector<std::string> calls;
};

class LanguageProbe : public CSettingsLanguageDlg {
public:
    using CSettingsLanguageDlg::m_DateFormat;
    using CSettingsLanguageDlg::m_DateFrame;
    using CSettingsLanguageDlg::m_Language;
    using CSettingsLanguageDlg::m_LanguageFrame;
    using CSettingsLanguageDlg::m_LangNames;

    // SetCurSel alone sends no notification, so the page's WM_COMMAND with CBN_SELENDOK is sent by
    // hand; that is what a user's confirmed choice in a combo box produces.
    void choose(CComboBox& list, int index) {
        list.SetCurSel(index);
        SendMessage(WM_COMMAND, MAKEWPARAM(list.GetDlgCtrlID(), CBN_SELENDOK));
    }
    // Returns -1 for a name the page left out; -1 is also what GetCurSel gives when nothing is
    // selected.
    int indexOf(const CString& name) const {
        for (size_t i = 0; i < m_LangNames.size(); ++i)
            if (m_LangNames[i] == name) return static_cast<int>(i);
        return -1;
    }
};

class SettingsLanguageDlgTest : public SettingsFixture {
protected:
    // Runs in the constructor, so the fonts are in place before SetUp and before any page is
    // created.
    SettingsLanguageDlgTest() { platform::gui::installDictionaryFonts(); }

    void SetUp() override {
        SettingsFixture::SetUp();
        addUser(u"anna");
    }
    void TearDown() override {
        // The page goes before its parent. The OS profile is reset so that a test calling
        // oldWindows does not leak into the next test.
        page.reset();
        parent.reset();
        platform::resetOsProfile();
        CLangDictionary::SetFontRealiser(nullptr);
        SettingsFixture::TearDown();
    }

    LanguageProbe& open() {
        // Destroying the old page first keeps it from outliving the old parent, which the next
        // line replaces when open is called again in a loop.
        page.reset();
        parent = std::make_unique<TestSettingsParent>(CSize(540, 300));
        page = std::make_unique<LanguageProbe>();
        EXPECT_TRUE(page->Create(CSettingsLanguageDlg::IDD, parent.get()));
        parent->Hold(*page);
        page->ShowWindow(SW_SHOW);
        // The listener is attached before LoadSettings, yet the tests expect no calls after
        // opening, so loading the settings tells the listener nothing.
        page->sink = &listener;
        page->LoadSettings();
        return *page;
    }
    // Version 4.10 outside the NT family; only pages opened after this call see it.
    static void oldWindows() {
        platform::OsProfile old;
        old.major = 4;
        old.minor = 10;
        old.ntFamily = false;
        platform::setOsProfile(old);
    }
    static CString language() { return settings::get<CString>(keys::CurrentLanguage, kMe); }

    testsupport::TestToolkitHost host;
    RecordingListener listener;
    std::unique_ptr<TestSettingsParent> parent;
    std::unique_ptr<LanguageProbe> page;
};

TEST_F(SettingsLanguageDlgTest, AnotherLanguageIsStoredAndToldOnceTheCurrentOneNever) {
    settings::set<CString>(keys::CurrentLanguage, u"Deutsch", kMe);
    LanguageProbe& p = open();
    const std::vector<CString> all = CLangDictionary::Instance().GetLangNames();
    EXPECT_EQ(p.m_LangNames, all) << "every language, in the dictionary's order";
    EXPECT_EQ(p.m_Language.GetCount(), static_cast<int>(all.size()));
    ASSERT_EQ(p.m_Language.GetCurSel(), p.indexOf(u"Deutsch"));
    // Choosing the language that is already current is a no-op for the listener.
    p.choose(p.m_Language, p.indexOf(u"Deutsch"));
    EXPECT_TRUE(listener.calls.empty());
    p.choose(p.m_Language, p.indexOf(u"Français"));
    EXPECT_EQ(language(), u"Français");
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"language"}));
}

TEST_F(SettingsLanguageDlgTest, AnUnknownLanguageSelectsTheFirstWithoutWriting) {
    // Lowercase "deutsch" matches no dictionary name, so the match is case-sensitive. The stored
    // value stays as written, and no notice is sent.
    settings::set<CString>(keys::CurrentLanguage, u"deutsch", kMe);
    LanguageProbe& p = open();
    EXPECT_EQ(p.m_Language.GetCurSel(), 0);
    EXPECT_EQ(language(), u"deutsch");
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(SettingsLanguageDlgTest, ADateFormatIsStoredAndToldOnlyWhenItChanges) {
    settings::set<int>(keys::DateTimeFormat, 2, kMe);
    LanguageProbe& p = open();
    ASSERT_EQ(p.m_DateFormat.GetCount(), 4);
    EXPECT_EQ(p.m_DateFormat.GetCurSel(), 2);
    // Index 2 is already selected after loading, so this choice sends no notice.
    p.choose(p.m_DateFormat, 2);
    EXPECT_TRUE(listener.calls.empty());
    p.choose(p.m_DateFormat, 0);
    EXPECT_EQ(settings::get<int>(keys::DateTimeFormat, kMe), 0);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"date format"}));
    // Without a listener the choice is still stored.
    p.sink = nullptr;
    p.choose(p.m_DateFormat, 3);
    EXPECT_EQ(settings::get<int>(keys::DateTimeFormat, kMe), 3);
}

// The system's own date format is named in the language shown, and again
// when the language changes; the choice stays.
TEST_F(SettingsLanguageDlgTest, TheSystemsDateFormatIsNamedInTheLanguageShown) {
    settings::set<int>(keys::DateTimeFormat, 0, kMe);
    LanguageProbe& p = open();
    // The texts are read again on each call, so the list is seen as it is after UpdateTexts.
    const auto entries = [&p] {
        std::vector<CString> texts(static_cast<size_t>(p.m_DateFormat.GetCount()));
        for (size_t i = 0; i < texts.size(); ++i) p.m_DateFormat.GetLBText(static_cast<int>(i), texts[i]);
        return texts;
    };
    const std::vector<CString> formats = {u"dd/mm/yy hh:mm:ss", u"yy/mm/dd hh:mm:ss", u"mm/dd/yy hh:mm:ss"};
    std::vector<CString> english = {u"<global settings>"};
    english.insert(english.end(), formats.begin(), formats.end());
    EXPECT_EQ(entries(), english);
    {
        testsupport::ScopedLanguage german(u"Deutsch");
        p.UpdateTexts();
        std::vector<CString> expected = {u"<Systemeinstellungen>"};
        expected.insert(expected.end(), formats.begin(), formats.end());
        EXPECT_EQ(entries(), expected);
        // Renaming the entries keeps the selection at index 0, and no notice is sent.
        EXPECT_EQ(p.m_DateFormat.GetCurSel(), 0);
    }
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(SettingsLanguageDlgTest, TheOldWindowsFamilyLeavesOutLanguagesInsistingOnOtherCodePages) {
    oldWindows();
    const struct {
        const char16_t* current;
        const char16_t* selected;
    } cases[] = {{u"Suomi", u"Suomi"}, {u"日本語", u"English"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.current).toUtf8());
        settings::set<CString>(keys::CurrentLanguage, c.current, kMe);
        // Each case reopens the page, so the list is rebuilt under the old-Windows profile with
        // that case's stored language.
        LanguageProbe& p = open();
        const CLangDictionary& dictionary = CLangDictionary::Instance();
        std::vector<CString> expected;
        // The expected list is built from the dictionary itself: every language whose page is not
        // mandatory, in dictionary order.
        for (int i = 0; i < dictionary.GetLangsCount(); ++i)
            if (!dictionary.GetPageIsMandatory(i)) expected.push_back(dictionary.GetLangName(i));
        ASSERT_EQ(expected.size(), 8u) << "the shipped dictionary's four that insist on their code page";
        EXPECT_EQ(p.m_LangNames, expected);
        EXPECT_EQ(p.m_Language.GetCurSel(), p.indexOf(c.selected));
        EXPECT_EQ(language(), c.current);
    }
}

TEST_F(SettingsLanguageDlgTest, SizingWidensBothFramesToEqualMargins) {
    LanguageProbe& p = open();
    // Resizing the page lays out the frames again. Each frame must then keep the same gap on its
    // right as on its left, measured in the page's client coordinates.
    p.MoveWindow(0, 0, 420, 240);
    CRect client;
    p.GetClientRect(&client);
    for (CWnd* frame : std::initializer_list<CWnd*>{&p.m_LanguageFrame, &p.m_DateFrame}) {
        CRect r;
        frame->GetWindowRect(&r);
        p.ScreenToClient(&r);
        EXPECT_EQ(client.right - r.right, r.left);
    }
}

}  // namespace
