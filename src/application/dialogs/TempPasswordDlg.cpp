#include "application/dialogs/TempPasswordDlg.h"

#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/WindowAligner.h"

namespace dialogs {

namespace {

constexpr int kSkinWidth = 340;
constexpr int kSkinHeight = 170;
constexpr int kSkinStyle = 0x1F;
constexpr int kButtonSpacing = 20;
constexpr UINT kCentred = 0x605;

// The layout centres the entry in the inner body and the buttons in the
// bottom band; the entry is as wide as the inner body of the skin allows.
void registerTemplate() {
    using platform::gui::DialogItem;
    static const bool registered = [] {
        constexpr DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            CTempPasswordDlg::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {DialogItem{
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
    DDX_TextControl(pDX, IDOK, m_btnOK, u"OkButton");
    DDX_TextControl(pDX, IDCANCEL, m_btnCancel, u"CancelButton");
}

BOOL CTempPasswordDlg::OnInitDialog() {
    // The inner edit is made masked when the entry is bound.
    m_Password.m_bPassword = true;
    CCustomSkinDialog::OnInitDialog();
    PrettyUI::Helpers::CWindowAligner aligner(this, 0, kButtonSpacing);
    aligner.m_windows = {&m_btnOK, &m_btnCancel};
    aligner.Align(GetAreaRect(3), kCentred);
    aligner.m_windows = {&m_Password};
    aligner.Align(GetAreaRect(4), kCentred);
    ::SetForegroundWindow(m_hWnd);
    m_Password.m_Edit.SetFocus();
    return FALSE;
}

void CTempPasswordDlg::OnOK() {
    m_Password.m_Edit.GetWindowText(m_strPassword);
    EndDialog(IDOK);
}

}  // namespace dialogs
