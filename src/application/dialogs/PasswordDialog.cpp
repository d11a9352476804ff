/*
 * Collects and checks a password change in a skinned dialog. The constructor registers the
 * template; OnInitDialog masks and clears the three entries, disables the old-password entry when
 * askOldPassword is false, and places the rows and buttons. OnOK reads the entries and asks
 * Refusal for the first broken rule: on a refusal it shows a message for that key and stays open,
 * otherwise it sets newPassword and runs the base class's OnOK. Each local string holding an entry
 * is passed to wipePassword once it is no longer needed, and the destructor wipes the two public
 * strings.
 */
#include "application/dialogs/PasswordDialog.h"

#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/WindowAligner.h"
#include "prettyui/dialogs/MsgBox.h"
#include "xml/LangDictionary.h"
#include "shared/PasswordBytes.h"

namespace dialogs {

namespace {

using Dialog = CPasswordDialog;

constexpr int kSkinWidth = 373;
constexpr int kSkinHeight = 290;
constexpr int kSkinStyle = 0x3F;
constexpr int kButtonSpacing = 20;
constexpr UINT kButtonAlignment = 0x605;
// The rows: a label column wide enough for every language's label, the
// entries to its right; the confirmation sits under the new password.
constexpr int kRowsTop = 40;
// Rows start 32 apart and are 20 high, so the three rows span from top to top plus 84.
constexpr int kRowPitch = 32;
constexpr int kRowHeight = 20;
// A label starts 3 lower and is 3 shorter than its entry, so both end at the same bottom: top plus
// 3 with height 17 ends at top plus 20.
constexpr int kLabelDrop = 3;
constexpr int kMargin = 10;
constexpr int kLabelWidth = 136;

// The items as PlaceRows places them again in the skin's areas; the template
// only has to make them.
void registerTemplate() {
    using platform::gui::DialogItem;
    static const bool registered = [] {
        const auto label = [](UINT id, int top) {
            return DialogItem{id, WC_STATIC, {20, top, 20 + kLabelWidth, top + kRowHeight}, WS_VISIBLE, 0, u""};
        };
        const auto entry = [](UINT id, int top) {
            return DialogItem{id, AFX_WND_CLASS, {166, top, 350, top + kRowHeight}, WS_VISIBLE | WS_TABSTOP, 0, u""};
        };
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            Dialog::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {label(Dialog::IDC_OLD_LABEL, 100), entry(Dialog::IDC_OLD_PASSWORD, 100),
             label(Dialog::IDC_NEW_LABEL, 132), entry(Dialog::IDC_NEW_PASSWORD, 132),
             label(Dialog::IDC_CONFIRM_LABEL, 164), entry(Dialog::IDC_CONFIRM, 164),
             DialogItem{IDOK, WC_BUTTON, {90, 250, 180, 274}, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, u""},
             DialogItem{IDCANCEL, WC_BUTTON, {200, 250, 290, 274}, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, u""}}});
        return true;
    }();
    (void)registered;
}

// Reads the inner edit control's text; the caller holds the returned string and wipes it.
CString entryText(const PrettyUI::CPrettyEdit& edit) {
    CString text;
    edit.m_Edit.GetWindowText(text);
    return text;
}

}  // namespace

CPasswordDialog::CPasswordDialog(CWnd* parent)
    : CCustomSkinDialog(IDD, CSize(kSkinWidth, kSkinHeight), kSkinStyle, parent) {
    registerTemplate();
}

CPasswordDialog::~CPasswordDialog() {
    // currentPassword, though supplied by the caller, is wiped along with newPassword, so the
    // caller reads newPassword before the dialog is destroyed.
    wipePassword(newPassword);
    wipePassword(currentPassword);
}

void CPasswordDialog::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NEW_PASSWORD, m_NewPassword);
    DDX_Control(pDX, IDC_CONFIRM, m_Confirm);
    DDX_Control(pDX, IDC_OLD_PASSWORD, m_OldPassword);
    DDX_TextControl(pDX, IDOK, m_Ok, u"OkButton");
    DDX_TextControl(pDX, IDCANCEL, m_Cancel, u"CancelButton");
    DDX_TextControl(pDX, IDC_OLD_LABEL, m_OldLabel, u"MsgOldPassword");
    DDX_TextControl(pDX, IDC_NEW_LABEL, m_NewLabel, u"MsgNewPassword");
    DDX_TextControl(pDX, IDC_CONFIRM_LABEL, m_ConfirmLabel, u"MsgConfirmPassword");
}

BOOL CPasswordDialog::OnInitDialog() {
    // The password flag is set on all three entries before the base class's OnInitDialog runs; the
    // label colour is set only after it.
    for (PrettyUI::CPrettyEdit* entry : {&m_NewPassword, &m_Confirm, &m_OldPassword}) entry->m_bPassword = true;
    CCustomSkinDialog::OnInitDialog();
    for (PrettyUI::Controls::CTransparentStatic* label : {&m_OldLabel, &m_NewLabel, &m_ConfirmLabel})
        label->SetTextColor(RGB(0, 0, 0));
    // Entries start empty each time the dialog is initialised.
    for (PrettyUI::CPrettyEdit* entry : {&m_NewPassword, &m_Confirm, &m_OldPassword}) entry->m_Edit.SetWindowText(u"");
    // With askOldPassword false the old entry is still shown but disabled, and Refusal skips its
    // check.
    m_OldPassword.EnableWindow(askOldPassword);
    PlaceRows();
    PrettyUI::Helpers::CWindowAligner aligner(this, 0, kButtonSpacing);
    aligner.m_windows = {&m_Ok, &m_Cancel};
    aligner.Align(GetAreaRect(3), kButtonAlignment);
    return TRUE;
}

void CPasswordDialog::PlaceRows() {
    const CRect body = GetAreaRect(1);
    const int labelLeft = body.left + kMargin;
    // Entries begin 6 right of the label column and end kMargin before the body's right edge: a
    // body from 0 to 360 puts labels at 10, entries at 152 and 198 wide.
    const int entryLeft = labelLeft + kLabelWidth + 6;
    const int entryWidth = body.right - kMargin - entryLeft;
    const int top = body.top + kRowsTop;
    m_OldLabel.MoveWindow(labelLeft, top + kLabelDrop, kLabelWidth, kRowHeight - kLabelDrop);
    m_OldPassword.MoveWindow(entryLeft, top, entryWidth, kRowHeight);
    m_NewLabel.MoveWindow(labelLeft, top + kRowPitch + kLabelDrop, kLabelWidth, kRowHeight - kLabelDrop);
    m_NewPassword.MoveWindow(entryLeft, top + kRowPitch, entryWidth, kRowHeight);
    m_ConfirmLabel.MoveWindow(labelLeft, top + 2 * kRowPitch + kLabelDrop, kLabelWidth, kRowHeight - kLabelDrop);
    m_Confirm.MoveWindow(entryLeft, top + 2 * kRowPitch, entryWidth, kRowHeight);
}

CString CPasswordDialog::GetTitle() {
    return CLangDictionary::Translate(u"PasswordDialogCaption");
}

CString CPasswordDialog::Refusal(const CString& oldPassword, const CString& password,
                                 const CString& confirmation) const {
    // Rules in order, the first broken one wins: a wrong old password (only when asked), a
    // differing confirmation, an empty password, then one equal to the current. An empty new
    // password with an empty confirmation passes the second rule and is refused as empty.
    if (askOldPassword && oldPassword != currentPassword) return u"ErrBadOldPassword";
    if (password != confirmation) return u"PasswordInvalidConfirmation";
    if (password.IsEmpty()) return u"ErrEmptyPassword";
    // Applies whether or not the old password was asked.
    if (password == currentPassword) return u"ErrEqualPassword";
    return {};
}

void CPasswordDialog::OnOK() {
    CString oldPassword = entryText(m_OldPassword);
    CString password = entryText(m_NewPassword);
    CString confirmation = entryText(m_Confirm);
    const CString refusal = Refusal(oldPassword, password, confirmation);
    // The old password and confirmation are wiped right after Refusal whatever its result; the new
    // one is kept until it is refused or stored.
    wipePassword(oldPassword);
    wipePassword(confirmation);
    if (!refusal.IsEmpty()) {
        wipePassword(password);
        // The dialog stays open with the entries as typed, so the user can correct them.
        ShowMessage(refusal, CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, true, this);
        return;
    }
    // newPassword is set before the local is wiped; only then does the base class's OnOK run.
    newPassword = password;
    wipePassword(password);
    CCustomSkinDialog::OnOK();
}

}  // namespace dialogs
