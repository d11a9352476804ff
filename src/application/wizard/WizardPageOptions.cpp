/*
 * Edits the record's file filter, compression, cipher, password and backup timing. OnInitDialog
 * binds the controls and abandons the page if there is no record or binding fails; otherwise it
 * fills the lists and loads the record. The lists' fill order fixes their indices, which map
 * straight onto the record's values. OnCommand sends each list's final selection to OnSelected,
 * and the check box and file-types button to their own handlers; each writes the record at once
 * and then refreshes through UpdateControls. StoreData runs the password checks and the
 * real-time-on-disc check when the wizard asks for the page's data.
 */
#include "application/wizard/WizardPageOptions.h"

#include "application/pickers/FileTypesDialog.h"
#include "application/program/RealtimeAppLayer.h"
#include "application/settings/PageTemplate.h"
#include "application/wizard/BackupModeLists.h"
#include "prettyui/DisabledLook.h"
#include "prettyui/DlgItemBinder.h"
#include "prettyui/dialogs/MsgBox.h"
#include "shared/DeviceType.h"
#include "xml/LangDictionary.h"

namespace Wizard {

using dialogs::AddHalfHours;
using dialogs::AddTranslatedItems;
using dialogs::kFilterItems;
using dialogs::kModeItems;
using dialogs::kReminderItems;
using dialogs::kScheduleItems;

namespace {

using Page = CWizardPageOptions;

// The cipher list's items after "MsgNone", shown as they stand, and the
// names the record keeps for them.
constexpr const char16_t* kCipherItems[] = {u"3DES", u"AES256", u"FastAES"};
// Item i here is the cipher list's index i + 1. CipherIndex and CipherName both rely on that
// order, so the two arrays must stay in step.
constexpr const char16_t* kCipherNames[] = {u"DES", u"AES", u"FastAES"};

// The layout for a page of 440 x 230: the filter, encryption and timing
// frames one under the other, the frames first so that the controls lie
// above them. The password and its confirmation share one column.
void registerTemplate() {
    using namespace dialogs;
    using platform::gui::DialogItem;
    // The combo boxes' rectangles run 100 below their rows because a drop list's height includes
    // its open list.
    RegisterPageTemplate(Page::IDD, {440, 230},
                         {DialogItem{Page::IDC_FILTER_FRAME, WC_STATIC, {4, 2, 436, 78}, kPageStatic, 0, u""},
                          DialogItem{Page::IDC_ENCRYPTION_FRAME, WC_STATIC, {4, 84, 436, 152}, kPageStatic, 0, u""},
                          DialogItem{Page::IDC_SCHEDULE_FRAME, WC_STATIC, {4, 158, 436, 228}, kPageStatic, 0, u""},
                          DialogItem{Page::IDC_FILTER, WC_COMBOBOX, {16, 22, 428, 122}, kPageDropList, 0, u""},
                          DialogItem{Page::IDC_FILE_TYPES, WC_BUTTON, {262, 48, 428, 72}, kPageButton, 0, u""},
                          DialogItem{Page::IDC_COMPRESS, WC_BUTTON, {16, 52, 254, 70}, kPageOwnerDrawn, 0, u""},
                          DialogItem{Page::IDC_CIPHER, WC_COMBOBOX, {16, 102, 156, 202}, kPageDropList, 0, u""},
                          DialogItem{Page::IDC_PASSWORD_LABEL, WC_STATIC, {164, 105, 274, 122}, kPageStatic, 0, u""},
                          DialogItem{Page::IDC_PASSWORD, AFX_WND_CLASS, {278, 102, 428, 122}, kPageEntry, 0, u""},
                          DialogItem{Page::IDC_CONFIRMATION_LABEL, WC_STATIC, {16, 129, 274, 146}, kPageStatic, 0, u""},
                          DialogItem{Page::IDC_CONFIRMATION, AFX_WND_CLASS, {278, 126, 428, 146}, kPageEntry, 0, u""},
                          DialogItem{Page::IDC_MODE, WC_COMBOBOX, {16, 178, 176, 278}, kPageDropList, 0, u""},
                          DialogItem{Page::IDC_CHOICE, WC_COMBOBOX, {16, 202, 286, 302}, kPageDropList, 0, u""},
                          DialogItem{Page::IDC_TIME, WC_COMBOBOX, {296, 202, 376, 302}, kPageDropList, 0, u""}});
}

CString translated(const char16_t* key) {
    return CLangDictionary::Translate(key);
}

void reloadBackupFilter() {
    // Nothing happens when no real-time layer is running.
    if (application::RealtimeAppLayer* layer = application::GetRealtimeLayer()) layer->UpdateBackupFilter();
}

void refuse(const char16_t* key) {
    // Shows an error box with an OK button only, holding the key's translated text.
    dialogs::ShowMessage(translated(key), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, nullptr);
}

// A disc is burnt once per run; it cannot take each change as it comes.
bool realtimeOnDisc(const WizardData& data, int mode) {
    // For example, drive name "E" is tested as "E:\\". Only real-time mode onto an optical drive
    // is refused.
    return mode == settings::BACKUP_REALTIME && data.toDrive &&
           Util::GetDeviceType(data.driveName + u":\\") == DEVICE_CDDVD;
}

}  // namespace

void RegisterOptionsPage() {
    SetPageMaker(2, [] { return std::make_unique<CWizardPageOptions>(); });
}

CWizardPageOptions::CWizardPageOptions(CWnd* parent) : CWizardFramedPage(IDD, parent) {
    registerTemplate();
}

CWizardPageOptions::~CWizardPageOptions() {
    // The controls go while the window that holds them is still there.
    DestroyWindow();
}

int CWizardPageOptions::CipherIndex(bool useEncryption, const CString& encryptionType) {
    // Without encryption the name is ignored and "MsgNone" is chosen.
    if (!useEncryption) return 0;
    if (encryptionType == kCipherNames[0]) return 1;
    if (encryptionType == kCipherNames[1]) return 2;
    // Any other name, empty or unknown, shows as the third cipher; the record keeps that name
    // until a cipher is picked in the list.
    return 3;
}

CString CWizardPageOptions::CipherName(int index) {
    // Index 0 (no cipher) and anything past the third give an empty name; for example, 2 gives
    // "AES".
    if (index < 1 || index > static_cast<int>(std::size(kCipherNames))) return CString();
    return kCipherNames[index - 1];
}

bool CWizardPageOptions::GetTitles(CString& big, CString& small) {
    big = translated(u"MsgWizardThirdPageTitleBig");
    small = translated(u"MsgWizardThirdPageTitleSmall");
    return true;
}

BOOL CWizardPageOptions::OnInitDialog() {
    CWizardFramedPage::OnInitDialog();
    // Set after the base initialisation but before BindControls attaches the entries.
    m_Password.m_bPassword = true;
    m_Confirmation.m_bPassword = true;
    // A page without a record or with an unbound control is ended at once rather than shown half
    // made.
    if (!m_Data || !BindControls()) {
        Abandon();
        return FALSE;
    }
    // The lists must be filled before LoadData selects items in them, or its SetCurSel calls would
    // find nothing to select.
    SetUpControls();
    FillLists();
    LoadData();
    // The page is made hidden: the focus stays where its owner has it.
    return FALSE;
}

bool CWizardPageOptions::BindControls() {
    PrettyUI::Helpers::CDlgItemBinder binder;
    binder.Add(IDC_FILTER_FRAME, &m_FilterFrame, CString());
    binder.Add(IDC_ENCRYPTION_FRAME, &m_EncryptionFrame, CString());
    binder.Add(IDC_SCHEDULE_FRAME, &m_ScheduleFrame, CString());
    binder.Add(IDC_FILTER, &m_Filter, CString());
    binder.Add(IDC_FILE_TYPES, &m_FileTypes, CString());
    binder.Add(IDC_CIPHER, &m_Cipher, CString());
    binder.Add(IDC_PASSWORD_LABEL, &m_PasswordLabel, u"Password");
    binder.Add(IDC_PASSWORD, &m_Password, CString());
    binder.Add(IDC_CONFIRMATION_LABEL, &m_ConfirmationLabel, u"MsgConfirmPassword");
    binder.Add(IDC_CONFIRMATION, &m_Confirmation, CString());
    binder.Add(IDC_COMPRESS, &m_Compress, u"Compress");
    binder.Add(IDC_MODE, &m_Mode, CString());
    binder.Add(IDC_CHOICE, &m_Choice, CString());
    binder.Add(IDC_TIME, &m_Time, CString());
    // Every control is registered first and then attached in one Bind call, whose result decides
    // whether the page is abandoned.
    return binder.Bind(this);
}

void CWizardPageOptions::SetUpControls() {
    const struct {
        PrettyUI::CGroupBox& frame;
        const char16_t* key;
    } frames[] = {{m_FilterFrame, u"MsgGroupFileTypes"},
                  {m_EncryptionFrame, u"MsgGroupEncryption"},
                  {m_ScheduleFrame, u"MsgScheduledReminder"}};
    for (const auto& [frame, key] : frames) {
        frame.SetTextColor(kTextColour);
        // The spaces pad the caption away from the frame's line.
        frame.SetWindowText(u" " + translated(key) + u" ");
    }
    for (PrettyUI::Controls::CTransparentStatic* label : {&m_PasswordLabel, &m_ConfirmationLabel})
        label->SetTextColor(kTextColour);
    for (PrettyUI::CComboCtrl* list : {&m_Filter, &m_Cipher, &m_Mode, &m_Choice, &m_Time})
        list->SetTextColor(kTextColour);
    // The mode list's indices are the backup modes themselves; LoadData and OnSelected use them
    // without conversion.
    AddTranslatedItems(m_Mode, kModeItems);
    m_FileTypes.SetWindowText(translated(u"ChangeFileTypesButton"));
}

void CWizardPageOptions::FillLists() {
    // "MsgNone" goes first, so the ciphers take indices 1 to 3 as CipherIndex expects.
    m_Cipher.AddString(translated(u"MsgNone"));
    for (const char16_t* item : kCipherItems) m_Cipher.AddString(item);
    AddTranslatedItems(m_Filter, kFilterItems);
    FillChoices();
    AddHalfHours(m_Time);
}

void CWizardPageOptions::FillChoices() {
    // The list is hidden while it is emptied and refilled. In a mode other than reminder or
    // scheduled it stays empty, and UpdateControls hides it again.
    m_Choice.ShowWindow(SW_HIDE);
    m_Choice.ResetContent();
    if (m_Data->backupMode == settings::BACKUP_REMINDER) {
        AddTranslatedItems(m_Choice, kReminderItems);
        m_Choice.SetCurSel(m_Data->reminderType);
    } else if (m_Data->backupMode == settings::BACKUP_SCHEDULED) {
        AddTranslatedItems(m_Choice, kScheduleItems);
        m_Choice.SetCurSel(m_Data->scheduleType);
    }
    m_Choice.ShowWindow(SW_SHOW);
}

void CWizardPageOptions::LoadData() {
    // Does nothing before the window and its controls exist.
    if (!m_Data || !m_hWnd) return;
    m_Filter.SetCurSel(m_Data->filterMode);
    m_Compress.checked = m_Data->useCompression;
    // The box is redrawn to show a state that was set without a click.
    m_Compress.Invalidate(TRUE);
    m_Cipher.SetCurSel(CipherIndex(m_Data->useEncryption, m_Data->encryptionType));
    m_Password.m_Edit.SetWindowText(m_Data->password);
    // Both fields get the stored password, so an unchanged password passes StoreData's comparison.
    m_Confirmation.m_Edit.SetWindowText(m_Data->password);
    m_Mode.SetCurSel(m_Data->backupMode);
    // In other modes the choice list is empty, so this selects nothing.
    m_Choice.SetCurSel(m_Data->backupMode == settings::BACKUP_SCHEDULED ? m_Data->scheduleType : m_Data->reminderType);
    m_Time.SetCurSel(m_Data->scheduleTime);
    UpdateControls();
}

void CWizardPageOptions::UpdateControls() {
    // Reads the record's filter, which OnSelected has already updated, rather than the list.
    m_FileTypes.EnableWindow(m_Data->filterMode != settings::FILTER_ALL);
    // Encryption follows the list's current item, not the record's useEncryption.
    const bool encrypted = m_Cipher.GetCurSel() > 0;
    m_Password.EnableWindow(encrypted);
    m_Confirmation.EnableWindow(encrypted);
    // This also runs at the end of LoadData, so a record without encryption shows empty fields
    // even though its password is still stored.
    if (!encrypted) {
        // Choosing a cipher again starts from empty fields, not from a
        // password the user can no longer see.
        m_Password.m_Edit.SetWindowText(u"");
        m_Confirmation.m_Edit.SetWindowText(u"");
    }
    PrettyUI::MatchLabel(m_PasswordLabel, m_Password);
    PrettyUI::MatchLabel(m_ConfirmationLabel, m_Confirmation);
    // The choice list only applies to reminder and scheduled modes, and the time list only to
    // scheduled mode.
    const bool choice =
        m_Data->backupMode == settings::BACKUP_REMINDER || m_Data->backupMode == settings::BACKUP_SCHEDULED;
    m_Choice.EnableWindow(choice);
    m_Choice.ShowWindow(choice ? SW_SHOW : SW_HIDE);
    const bool time = m_Data->backupMode == settings::BACKUP_SCHEDULED;
    m_Time.EnableWindow(time);
    m_Time.ShowWindow(time ? SW_SHOW : SW_HIDE);
}

void CWizardPageOptions::OnSelected(UINT list) {
    // A list's selection ends with one of its items chosen; without one
    // there is nothing to store.
    switch (list) {
        case IDC_FILTER: {
            const int index = m_Filter.GetCurSel();
            // The filter is reloaded even when no item was chosen.
            if (index >= 0) m_Data->filterMode = static_cast<settings::filter_mode>(index);
            reloadBackupFilter();
            break;
        }
        case IDC_CIPHER: {
            const int index = m_Cipher.GetCurSel();
            if (index < 0) return;
            m_Data->useEncryption = index > 0;
            // Choosing "MsgNone" only clears useEncryption; the previous encryptionType stays in
            // the record.
            if (index > 0) m_Data->encryptionType = CipherName(index);
            break;
        }
        case IDC_MODE: {
            const int index = m_Mode.GetCurSel();
            if (index < 0) return;
            // Refused before the record changes: the list goes back to the stored mode and nothing
            // is refreshed.
            if (realtimeOnDisc(*m_Data, index)) {
                refuse(u"MsgNotSupportRealtimeByCurrentDrive");
                m_Mode.SetCurSel(m_Data->backupMode);
                return;
            }
            m_Data->backupMode = static_cast<settings::backupmode>(index);
            // The choices are rebuilt for the new mode before UpdateControls decides whether to
            // show them.
            FillChoices();
            break;
        }
        case IDC_CHOICE: {
            const int index = m_Choice.GetCurSel();
            if (index < 0) return;
            (m_Data->backupMode == settings::BACKUP_SCHEDULED ? m_Data->scheduleType : m_Data->reminderType) = index;
            // Neither a choice nor a time changes what is enabled, so no refresh follows.
            return;
        }
        case IDC_TIME: {
            const int index = m_Time.GetCurSel();
            if (index >= 0) m_Data->scheduleTime = index;
            return;
        }
        default:
            return;
    }
    UpdateControls();
}

void CWizardPageOptions::OnFileTypes() {
    // The dialog starts from the record's filter mode, categories and types.
    const settings::tools::FileFilter filter = m_Data->GetFileFilter();
    dialogs::CFileTypesDialog dialog(m_Data->filterMode, nullptr);
    dialog.m_Categories = filter.categories;
    dialog.m_Types = filter.types;
    // Only OK stores the edited filter and reloads it; Cancel still refreshes the controls.
    if (dialog.DoModal() == IDOK) {
        m_Data->SetFileFilter(settings::tools::FileFilter{dialog.m_Types, dialog.m_Categories});
        reloadBackupFilter();
    }
    UpdateControls();
}

bool CWizardPageOptions::StoreData() {
    const CString password = EditText(m_Password);
    const CString confirmation = EditText(m_Confirmation);
    // A cipher with both fields empty gets its own message, while one filled field falls through
    // to the mismatch check; for example, "abc" against "abd" is refused there.
    if (m_Cipher.GetCurSel() > 0 && password.IsEmpty() && confirmation.IsEmpty()) {
        refuse(u"MsgWizardNoPasswordAlert");
        return false;
    }
    // Without a cipher, UpdateControls has cleared both fields and disabled them, so they match.
    if (password != confirmation) {
        refuse(u"PasswordInvalidConfirmation");
        return false;
    }
    // The mode may come from the profile, the disc from the target page.
    if (realtimeOnDisc(*m_Data, m_Data->backupMode)) {
        refuse(u"MsgNotSupportRealtimeByCurrentDrive");
        return false;
    }
    // Without a cipher the fields stand empty; the stored password still
    // opens what earlier encrypted runs wrote, so it stays.
    if (m_Cipher.GetCurSel() > 0 || !password.IsEmpty()) m_Data->password = password;
    // Returning true lets the wizard go on; each refusal above has already shown its message.
    return true;
}

std::vector<PrettyUI::CGroupBox*> CWizardPageOptions::Frames() {
    // The order in which PaintFrames draws them.
    return {&m_FilterFrame, &m_EncryptionFrame, &m_ScheduleFrame};
}

BOOL CWizardPageOptions::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Without a record every command goes to the base, since all the handlers below write to it.
    if (!m_Data) return CWizardFramedPage::OnCommand(wParam, lParam);
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    switch (id) {
        case IDC_FILTER:
        case IDC_CIPHER:
        case IDC_MODE:
        case IDC_CHOICE:
        case IDC_TIME:
            // Every notification from the lists is consumed here, but only the final choice of an
            // item is acted on.
            if (code == CBN_SELENDOK) OnSelected(id);
            return TRUE;
        case IDC_COMPRESS:
            if (code != BN_CLICKED) break;
            // The record takes the box's state as it stands when the click notification arrives.
            m_Data->useCompression = m_Compress.checked;
            UpdateControls();
            return TRUE;
        case IDC_FILE_TYPES:
            if (code != BN_CLICKED) break;
            OnFileTypes();
            return TRUE;
        default:
            break;
    }
    return CWizardFramedPage::OnCommand(wParam, lParam);
}

}  // namespace Wizard
