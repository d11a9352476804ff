/*
 * Shows whether the FTP server is reached through a proxy, with the proxy's login and password,
 * and edits the wizard's record. The constructor registers the dialog template once per process.
 * OnInitDialog fills the controls from the record, places them with Layout (which sizes the check
 * box to its translated text) and then enables the entries to match the box. Each click on the box
 * runs EnableEdits again through OnCommand. OnOK alone copies the three values back before
 * closing, so Cancel leaves the record as it was.
 */
#include "application/wizard/WizardFTPProxySettingsDlg.h"

#include "application/wizard/WizardPageBase.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/WindowAligner.h"
#include "xml/LangDictionary.h"

namespace Wizard {

namespace {

using Dialog = CWizardFTPProxySettingsDlg;

// The skin's size is also the template's size, so the registered items and the skin cover the same
// area.
constexpr int kSkinWidth = 360;
constexpr int kSkinHeight = 240;
// Bands, body, logo and the title tab, as the program's other dialogs.
constexpr int kSkinStyle = 0x1F;
// Gap in pixels that the aligner leaves between OK and Cancel.
constexpr int kButtonSpacing = 20;
constexpr UINT kButtonAlignment = 0x605;
// The frame within the body, its rows, and the label column wide enough for
// the longest label of every language.
constexpr int kFrameMargin = 10;
// Height of the check box, and of the gap that the frame leaves in its top edge for it.
constexpr int kBoxHeight = 16;
constexpr int kBoxLeft = 12;
// The box's picture and the gaps around its text.
constexpr int kBoxTextExtra = 28;
// The login row starts 28 below the frame's top and the password row 30 further down, at 58.
// Labels sit 3 lower and are 17 tall, so their text lines up with the 20-high entries.
constexpr int kFirstRow = 28;
constexpr int kRowPitch = 30;
constexpr int kRowHeight = 20;
constexpr int kLabelDrop = 3;
constexpr int kLabelLeft = 12;
constexpr int kLabelWidth = 110;

// The layout places the items again in the body; the template only has to
// make them. The frame comes first, so the controls lie above it.
void registerTemplate() {
    using platform::gui::DialogItem;
    // The static's initialiser runs the lambda on the first call only, so later dialogs do not
    // register the template again.
    static const bool registered = [] {
        constexpr DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
        constexpr DWORD entry = WS_VISIBLE | WS_TABSTOP;
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            Dialog::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {DialogItem{Dialog::IDC_FRAME, WC_STATIC, {17, 70, 343, 170}, WS_VISIBLE, 0, u""},
             DialogItem{Dialog::IDC_USE_PROXY, WC_BUTTON, {29, 70, 229, 86}, entry | BS_OWNERDRAW, 0, u""},
             DialogItem{Dialog::IDC_LOGIN_LABEL, WC_STATIC, {29, 101, 139, 118}, WS_VISIBLE, 0, u""},
             DialogItem{Dialog::IDC_LOGIN, AFX_WND_CLASS, {145, 98, 331, 118}, entry, 0, u""},
             DialogItem{Dialog::IDC_PASSWORD_LABEL, WC_STATIC, {29, 131, 139, 148}, WS_VISIBLE, 0, u""},
             DialogItem{Dialog::IDC_PASSWORD, AFX_WND_CLASS, {145, 128, 331, 148}, entry, 0, u""},
             DialogItem{IDOK, WC_BUTTON, {90, 200, 170, 224}, button, 0, u""},
             DialogItem{IDCANCEL, WC_BUTTON, {190, 200, 270, 224}, button, 0, u""}}});
        return true;
    }();
    (void)registered;
}

// Reads the inner edit's text, not the skinned wrapper's window text.
CString editText(const PrettyUI::CPrettyEdit& edit) {
    CString text;
    edit.m_Edit.GetWindowText(text);
    return text;
}

}  // namespace

CWizardFTPProxySettingsDlg::CWizardFTPProxySettingsDlg(WizardData* data, CWnd* parent)
    : CCustomSkinDialog(IDD, CSize(kSkinWidth, kSkinHeight), kSkinStyle, parent), m_pData(data) {
    // The template is registered here, ahead of any DoModal that builds the window from IDD.
    registerTemplate();
}

void CWizardFTPProxySettingsDlg::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    // The frame and the two entries get no dictionary text: the frame's caption is the check box
    // drawn over it, and the entries hold the record's values.
    DDX_TextControl(pDX, IDC_FRAME, m_Frame, CString());
    DDX_TextControl(pDX, IDC_USE_PROXY, m_UseProxy, u"UseFtpProxy");
    DDX_TextControl(pDX, IDC_LOGIN_LABEL, m_LoginLabel, u"FtpProxyLogin");
    DDX_TextControl(pDX, IDC_LOGIN, m_Login, CString());
    DDX_TextControl(pDX, IDC_PASSWORD_LABEL, m_PasswordLabel, u"FtpProxyPassw");
    DDX_TextControl(pDX, IDC_PASSWORD, m_Password, CString());
    DDX_TextControl(pDX, IDOK, m_Ok, u"OkButton");
    DDX_TextControl(pDX, IDCANCEL, m_Cancel, u"CancelButton");
}

CString CWizardFTPProxySettingsDlg::GetTitle() {
    LangMessage button;
    // The title is empty when the dictionary has no entry for the button.
    if (!CLangDictionary::Instance().FindControlInfo(u"WizardFTPProxyButton", button)) return CString();
    CString title = button.text;
    // Strips any run of trailing dots or ellipsis characters, so a button reading "Proxy..." gives
    // "Proxy".
    return title.TrimRight(u".\u2026");
}

BOOL CWizardFTPProxySettingsDlg::OnInitDialog() {
    // Set before the base initialisation runs and before any text goes into the entry.
    m_Password.m_bPassword = true;
    CCustomSkinDialog::OnInitDialog();
    m_LoginLabel.SetTextColor(CWizardPageBase::kTextColour);
    m_PasswordLabel.SetTextColor(CWizardPageBase::kTextColour);
    m_Frame.SetTextColor(CWizardPageBase::kTextColour);
    // The box's state is set directly; EnableEdits then disables the entries to match, once Layout
    // has placed everything.
    m_UseProxy.checked = m_pData->useFtpProxy;
    m_Login.m_Edit.SetWindowText(m_pData->proxyLogin);
    m_Password.m_Edit.SetWindowText(m_pData->proxyPassword);
    Layout();
    EnableEdits();
    return TRUE;
}

// The frame fills the body with the box on its top edge and the two rows
// inside; OK and Cancel are centred in the bottom band.
void CWizardFTPProxySettingsDlg::Layout() {
    CRect frame = GetAreaRect(1);
    frame.DeflateRect(kFrameMargin, kFrameMargin);
    CString text;
    // The box is as wide as its text in the medium font plus 28; for example, text 100 pixels wide
    // gives a box 128 wide.
    m_UseProxy.GetWindowText(text);
    int boxWidth = kBoxTextExtra;
    {
        // The braces release the selected font and the DC before any window moves.
        CClientDC dc(&m_UseProxy);
        PrettyUI::Helpers::CGdiObjectSelector selector(&dc);
        selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
        boxWidth += dc.GetTextExtent(text).cx;
    }
    // The frame's empty caption gap is exactly the box's size, so its top line stops at the box's
    // edges.
    m_Frame.m_nEmptyCaptionWidth = boxWidth;
    m_Frame.m_nEmptyCaptionHeight = kBoxHeight;
    m_Frame.MoveWindow(&frame);
    m_UseProxy.MoveWindow(frame.left + kBoxLeft, frame.top, boxWidth, kBoxHeight);
    const int labelLeft = frame.left + kLabelLeft;
    const int entryLeft = labelLeft + kLabelWidth + 6;
    // Entries start 128 pixels right of the frame's left edge and end 12 short of its right edge,
    // so a frame 320 wide gives entries 180 wide.
    const int entryWidth = frame.right - kLabelLeft - entryLeft;
    int top = frame.top + kFirstRow;
    for (auto [label, entry] : {std::pair<CWnd*, CWnd*>{&m_LoginLabel, &m_Login}, {&m_PasswordLabel, &m_Password}}) {
        label->MoveWindow(labelLeft, top + kLabelDrop, kLabelWidth, kRowHeight - kLabelDrop);
        entry->MoveWindow(entryLeft, top, entryWidth, kRowHeight);
        top += kRowPitch;
    }
    PrettyUI::Helpers::CWindowAligner aligner(this, 0, kButtonSpacing);
    aligner.m_windows = {&m_Ok, &m_Cancel};
    aligner.Align(GetAreaRect(3), kButtonAlignment);
}

void CWizardFTPProxySettingsDlg::EnableEdits() {
    // Both entries follow the box's current state; the record is not touched until OK.
    m_Login.EnableWindow(m_UseProxy.checked);
    m_Password.EnableWindow(m_UseProxy.checked);
}

void CWizardFTPProxySettingsDlg::OnOK() {
    m_pData->useFtpProxy = m_UseProxy.checked;
    m_pData->proxyLogin = editText(m_Login);
    m_pData->proxyPassword = editText(m_Password);
    EndDialog(IDOK);
}

BOOL CWizardFTPProxySettingsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Only clicks on the box are handled here and kept from the base; every other command goes on
    // to the skin dialog.
    if (LOWORD(wParam) == IDC_USE_PROXY && HIWORD(wParam) == BN_CLICKED) {
        EnableEdits();
        return TRUE;
    }
    return CCustomSkinDialog::OnCommand(wParam, lParam);
}

}  // namespace Wizard
