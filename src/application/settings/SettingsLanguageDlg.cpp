#include "application/settings/SettingsLanguageDlg.h"

#include "application/settings/PageTemplate.h"
#include "platform/process/OsProfile.h"
#include "prettyui/DlgItemBinder.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

using Page = CSettingsLanguageDlg;
namespace keys = settings::keys;

constexpr int kDateDropHeight = 200;
// After the system's own format, which is named in the program's language.
constexpr const char16_t* kDateFormats[] = {u"dd/mm/yy hh:mm:ss", u"yy/mm/dd hh:mm:ss", u"mm/dd/yy hh:mm:ss"};

// The layout for a page of 479 x 236: the language frame above the date
// format frame, the frames first so that the lists lie above them.
void registerTemplate() {
    using platform::gui::DialogItem;
    RegisterPageTemplate(Page::IDD, {479, 236},
                         {DialogItem{Page::IDC_LANGUAGE_FRAME, WC_STATIC, {10, 4, 469, 64}, kPageStatic, 0, u""},
                          DialogItem{Page::IDC_DATE_FRAME, WC_STATIC, {10, 70, 469, 130}, kPageStatic, 0, u""},
                          DialogItem{Page::IDC_LANGUAGE, WC_COMBOBOX, {24, 28, 264, 228}, kPageDropList, 0, u""},
                          DialogItem{Page::IDC_DATE_FORMAT, WC_COMBOBOX, {24, 94, 264, 294}, kPageDropList, 0, u""}});
}

const CString& me() {
    static const CString profile(settings::kCurrentUserProfile);
    return profile;
}

}  // namespace

CSettingsLanguageDlg::CSettingsLanguageDlg() : CSettingsPage(IDD, nullptr) {
    registerTemplate();
}

CSettingsLanguageDlg::~CSettingsLanguageDlg() {
    // The controls go while the window that holds them is still there.
    DestroyWindow();
}

BOOL CSettingsLanguageDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    PrettyUI::Helpers::CDlgItemBinder binder;
    binder.Add(IDC_LANGUAGE_FRAME, &m_LanguageFrame, CString());
    binder.Add(IDC_LANGUAGE, &m_Language, CString());
    binder.Add(IDC_DATE_FRAME, &m_DateFrame, CString());
    binder.Add(IDC_DATE_FORMAT, &m_DateFormat, CString());
    // A control that could not be bound stays a plain one; the page works on.
    binder.Bind(this);
    for (PrettyUI::CComboCtrl* list : {&m_Language, &m_DateFormat}) list->SetTextColor(kTextColour);
    for (PrettyUI::CGroupBox* frame : {&m_LanguageFrame, &m_DateFrame}) frame->SetTextColor(kTextColour);
    m_DateFormat.SetDropListHeight(kDateDropHeight);
    // The frames are titled and the date formats listed from the start, not
    // only after a change of language.
    UpdateTexts();
    m_bInitialized = true;
    return TRUE;
}

void CSettingsLanguageDlg::UpdateTexts() {
    m_LanguageFrame.SetWindowText(CLangDictionary::Translate(u"MsgSelectLanguage"));
    m_DateFrame.SetWindowText(CLangDictionary::Translate(u"MsgGroupDateFormat"));
    const int selected = m_DateFormat.GetCurSel();
    m_DateFormat.ResetContent();
    m_DateFormat.AddString(CLangDictionary::Translate(u"MsgSystemDateFormat"));
    for (const char16_t* format : kDateFormats) m_DateFormat.AddString(format);
    m_DateFormat.SetCurSel(selected);
}

void CSettingsLanguageDlg::LoadSettings() {
    // The old Windows family shows only the languages its code page can
    // write, or those that do not insist on their own.
    const bool filtered = !platform::osProfile().ntFamily;
    m_Language.ResetContent();
    m_LangNames.clear();
    const CString current = settings::get<CString>(keys::CurrentLanguage, me());
    const CLangDictionary& dictionary = CLangDictionary::Instance();
    for (int i = 0; i < dictionary.GetLangsCount(); ++i) {
        if (filtered && dictionary.GetPageIsMandatory(i) && dictionary.GetCodePage(i) != kSystemCodePage) continue;
        m_LangNames.push_back(dictionary.GetLangName(i));
        m_Language.AddString(m_LangNames.back());
    }
    int selected = 0;
    for (size_t i = 0; i < m_LangNames.size(); ++i)
        if (m_LangNames[i] == current) selected = static_cast<int>(i);
    m_Language.SetCurSel(selected);
    m_DateFormat.SetCurSel(settings::get<int>(keys::DateTimeFormat, me()));
}

void CSettingsLanguageDlg::OnLanguageChosen() {
    const int index = m_Language.GetCurSel();
    if (index < 0 || static_cast<size_t>(index) >= m_LangNames.size()) return;
    const CString& chosen = m_LangNames[static_cast<size_t>(index)];
    if (chosen != settings::get<CString>(keys::CurrentLanguage, me())) {
        settings::set<CString>(keys::CurrentLanguage, chosen, me());
        if (sink) sink->OnLanguageChanged();
    }
    RedrawNow();
}

void CSettingsLanguageDlg::OnDateFormatChosen() {
    const int index = m_DateFormat.GetCurSel();
    if (index < 0 || index == settings::get<int>(keys::DateTimeFormat, me())) return;
    settings::set<int>(keys::DateTimeFormat, index, me());
    if (sink) sink->OnDateFormatChanged();
}

void CSettingsLanguageDlg::OnSized() {
    CRect client;
    GetClientRect(&client);
    for (CWnd* frame : std::initializer_list<CWnd*>{&m_LanguageFrame, &m_DateFrame}) {
        if (!frame->GetSafeHwnd()) continue;
        CRect r;
        frame->GetWindowRect(&r);
        ScreenToClient(&r);
        frame->MoveWindow(r.left, r.top, std::max(0, client.Width() - 2 * r.left), r.Height(), FALSE);
    }
    RedrawNow();
}

std::vector<CWnd*> CSettingsLanguageDlg::RedrawnControls() {
    return {&m_LanguageFrame, &m_Language, &m_DateFrame, &m_DateFormat};
}

void CSettingsLanguageDlg::Paint() {
    PaintPageOnBackground(*this, GetParentBackground(), {&m_LanguageFrame, &m_DateFrame});
}

BOOL CSettingsLanguageDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (!m_bInitialized || code != CBN_SELENDOK) return CDialog::OnCommand(wParam, lParam);
    if (id == IDC_LANGUAGE) {
        OnLanguageChosen();
        return TRUE;
    }
    if (id == IDC_DATE_FORMAT) {
        OnDateFormatChosen();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

}  // namespace dialogs
