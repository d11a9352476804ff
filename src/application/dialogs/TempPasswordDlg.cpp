#include "application/dialogs/TempPasswordDlg.h"

#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/WindowAligner.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

constexpr int kSkinWidth = 340;
constexpr int kSkinHeight = 170;
constexpr int kSkinStyle = 0x1F;
constexpr int kButtonSpacing = 20;
constexpr UINT kCentred = 0x605;
// Centred across, at the foot of the inner body.
constexpr UINT kEntryAlignment = 0x405;
// The prompt stands right above the entry, as a label does, with room for
// a second line where a language words it longer; the dialog grows by it.
constexpr int kPromptHeight = 32;
constexpr int kPromptGap = 4;

// The layout puts the entry at the foot of the inner body, the prompt above
// it, and centres the buttons in the bottom band; the entry is as wide as
// the inner body of the skin allows.
void registerTemplate() {
    using platform::gui::DialogItem;
    static const bool registered = [] {
        constexpr DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            CTempPasswordDlg::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {DialogItem{CTempPasswordDlg::IDC_PROMPT, WC_STATIC, {30, 54, 310, 86}, WS_VISIBLE, 0, u""},
             DialogItem{
                 CTempPasswordDlg::IDC_PASSWORD, AFX_WND_CLASS, {30, 90, 310, 112}, WS_VISIBLE | WS_TABSTOP, 0, u""},
             DialogItem{IDOK, WC_BUTTON, {70, 138, 160, 160}, button | BS_DEFPUSHBUTTON, 0, u"OK"},
             DialogItem{IDCANCEL, WC_BUTTON, {180, 138, 270, 160}, button, 0, u"Cancel"}}});
        return true;
    }();
    (void)registered;
}

}  // namespace

CTempPasswordDlg::CTempPasswordDlg(const CString& prompt, CWnd* parent)
    : CCustomSkinDialog(IDD, CSize(kSkinWidth, kSkinHeight), kSkinStyle, parent), m_strPrompt(prompt) {
    registerTemplate();
}

void CTempPasswordDlg::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_TextControl(pDX, IDC_PASSWORD, m_Password, CString());
    DDX_TextControl(pDX, IDC_PROMPT, m_Prompt, CString());
    DDX_TextControl(pDX, IDOK, m_btnOK, u"OkButton");
    DDX_TextControl(pDX, IDCANCEL, m_btnCancel, u"CancelButton");
}

BOOL CTempPasswordDlg::OnInitDialog() {
    // The inner edit is made masked when the entry is bound.
    m_Password.m_bPassword = true;
    CCustomSkinDialog::OnInitDialog();
    Grow(0, kPromptHeight + kPromptGap);
    PrettyUI::Helpers::CWindowAligner aligner(this, 0, kButtonSpacing);
    aligner.m_windows = {&m_btnOK, &m_btnCancel};
    aligner.Align(GetAreaRect(3), kCentred);
    aligner.m_windows = {&m_Password};
    aligner.Align(GetAreaRect(4), kEntryAlignment);
    CRect entry;
    m_Password.GetWindowRect(&entry);
    ScreenToClient(&entry);
    m_Prompt.MoveWindow(entry.left, entry.top - kPromptGap - kPromptHeight, entry.Width(), kPromptHeight);
    m_Prompt.SetWindowText(m_strPrompt);
    ::SetForegroundWindow(m_hWnd);
    m_Password.m_Edit.SetFocus();
    return FALSE;
}

CString CTempPasswordDlg::GetTitle() {
    return CLangDictionary::Translate(u"TempPasswordTitle");
}

void CTempPasswordDlg::OnOK() {
    m_Password.m_Edit.GetWindowText(m_strPassword);
    EndDialog(IDOK);
}

}  // namespace dialogs
