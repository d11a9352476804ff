/*
 * Runs the general backup settings page: it registers the layout, binds the controls and writes
 * each change to the current user's profile as it is made. The backup mode is a pair of lists: the
 * first chooses the mode, and the second's content depends on the stored mode. The second list
 * holds the three manual variants, reminder kinds or schedule kinds, and a time list appears only
 * for a schedule. FillLists rebuilds all lists from the stored mode, so handlers store the mode
 * first and then refill and reselect. Realtime monitors, the backup filter and the backup-all
 * request go through IGeneralPageServices, which by default looks up the running program's objects
 * on each call.
 */
#include "application/settings/SettingsBackupGeneral.h"

#include "application/mainwindow/MainDialog.h"
#include "application/pickers/FileTypesDialog.h"
#include "application/program/PrivateMessages.h"
#include "application/program/RealtimeAppLayer.h"
#include "application/settings/PageTemplate.h"
#include "application/wizard/BackupModeLists.h"
#include "devices/DeviceFactory.h"
#include "platform/process/OsProfile.h"
#include "prettyui/DlgItemBinder.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

using Page = CSettingsBackupGeneral;
namespace keys = settings::keys;

// The flags for the message that a disc target cannot run realtime backups.
constexpr UINT kErrorBoxFlags = 0x101;
constexpr int kTimeDropHeight = 120;
// Realtime is the fourth mode item, which is listed only on the NT family (see FillLists).
constexpr int kModeRealtimeIndex = 3;

// Index 0 is plain manual, 1 is after startup and 2 is before shutdown, matching SelectSecond and
// OnSecondClosed.
constexpr const char16_t* kManualItems[] = {u"LabelManual", u"LabelManualAfterStartup", u"LabelManualBeforeShutdown"};

// The layout for a page of 479 x 236: the general, file-type and mode
// frames one under the other, the frames first so that the controls lie
// above them.
void registerTemplate() {
    using platform::gui::DialogItem;
    RegisterPageTemplate(Page::IDD, {479, 236},
                         {DialogItem{Page::IDC_GENERAL_FRAME, WC_STATIC, {10, 4, 469, 64}, kPageStatic, 0, u""},
                          DialogItem{Page::IDC_FILE_TYPES_FRAME, WC_STATIC, {10, 70, 469, 124}, kPageStatic, 0, u""},
                          DialogItem{Page::IDC_MODE_FRAME, WC_STATIC, {10, 130, 469, 230}, kPageStatic, 0, u""},
                          DialogItem{Page::IDC_ONLY_NEW, WC_BUTTON, {24, 20, 459, 38}, kPageOwnerDrawn, 0, u""},
                          DialogItem{Page::IDC_VERIFY, WC_BUTTON, {24, 40, 459, 58}, kPageOwnerDrawn, 0, u""},
                          DialogItem{Page::IDC_FILTER, WC_COMBOBOX, {24, 92, 227, 192}, kPageDropList, 0, u""},
                          DialogItem{Page::IDC_FILE_TYPES, WC_BUTTON, {235, 88, 459, 112}, kPageButton, 0, u""},
                          DialogItem{Page::IDC_MODE, WC_COMBOBOX, {24, 152, 234, 252}, kPageDropList, 0, u""},
                          DialogItem{Page::IDC_SECOND_LABEL, WC_STATIC, {24, 174, 334, 188}, kPageStatic, 0, u""},
                          DialogItem{Page::IDC_SECOND, WC_COMBOBOX, {24, 190, 334, 390}, kPageDropList, 0, u""},
                          DialogItem{Page::IDC_TIME, WC_COMBOBOX, {344, 190, 444, 390}, kPageDropList, 0, u""}});
}

// The profile name is built once, on the first call, and shared by all the helpers below.
const CString& me() {
    static const CString profile(settings::kCurrentUserProfile);
    return profile;
}

int storedMode() {
    return settings::get<settings::backupmode>(keys::BackupMode, me());
}

void storeMode(int mode) {
    settings::set<settings::backupmode>(keys::BackupMode, static_cast<settings::backupmode>(mode), me());
}

int storedFilterMode() {
    return settings::get<settings::filter_mode>(keys::BackupFilterMode, me());
}

bool discTarget() {
    return GetTargetDeviceType() == DEVICE_CDDVD;
}

CString translated(const char16_t* key) {
    return CLangDictionary::Translate(key);
}

// All three manual variants share the first item of the mode list and differ only in the second
// list.
bool isManual(int mode) {
    return mode == settings::BACKUP_MANUAL || mode == settings::BACKUP_ON_SHUTDOWN ||
           mode == settings::BACKUP_AFTER_START;
}

// The running program's realtime layer and main window, found afresh for
// each request.
class ProgramServices : public IGeneralPageServices {
public:
    // Each call finds the layer or main window again; when it is missing, the request is dropped.
    // AskBackupAll sends rather than posts, so it returns after the main window has handled it.
    void UpdateRealtimeMonitors() override {
        if (application::RealtimeAppLayer* layer = application::GetRealtimeLayer()) layer->updateRealtimeMonitors();
    }
    void UpdateBackupFilter() override {
        if (application::RealtimeAppLayer* layer = application::GetRealtimeLayer()) layer->UpdateBackupFilter();
    }
    void AskBackupAll() override {
        if (CMainDialog* window = GetMainDialog()) window->SendMessage(WM_ASK_BACKUP_ALL);
    }
};

}  // namespace

// m_ownServices is declared before m_services, so the reference binds to a built object.
// Caller-supplied services stay owned by the caller.
CSettingsBackupGeneral::CSettingsBackupGeneral(IGeneralPageServices* services)
    : CSettingsPage(IDD, nullptr),
      m_ownServices(services ? nullptr : std::make_unique<ProgramServices>()),
      m_services(services ? *services : *m_ownServices) {
    registerTemplate();
}

CSettingsBackupGeneral::~CSettingsBackupGeneral() {
    // The controls go while the window that holds them is still there.
    DestroyWindow();
}

BOOL CSettingsBackupGeneral::OnInitDialog() {
    CDialog::OnInitDialog();
    PrettyUI::Helpers::CDlgItemBinder binder;
    binder.Add(IDC_GENERAL_FRAME, &m_GeneralFrame, CString());
    binder.Add(IDC_ONLY_NEW, &m_OnlyNew, CString());
    binder.Add(IDC_VERIFY, &m_Verify, CString());
    binder.Add(IDC_FILE_TYPES_FRAME, &m_FileTypesFrame, CString());
    binder.Add(IDC_FILTER, &m_Filter, CString());
    binder.Add(IDC_FILE_TYPES, &m_FileTypes, CString());
    binder.Add(IDC_MODE_FRAME, &m_ModeFrame, CString());
    binder.Add(IDC_MODE, &m_Mode, CString());
    binder.Add(IDC_SECOND_LABEL, &m_SecondLabel, CString());
    binder.Add(IDC_SECOND, &m_Second, CString());
    binder.Add(IDC_TIME, &m_Time, CString());
    // A page whose controls cannot all be bound ends with -1 instead of running with plain
    // controls.
    if (!binder.Bind(this)) {
        EndDialog(-1);
        return FALSE;
    }
    for (PrettyUI::CComboCtrl* list : {&m_Filter, &m_Mode, &m_Second, &m_Time}) list->SetTextColor(kTextColour);
    for (PrettyUI::CGroupBox* frame : {&m_GeneralFrame, &m_FileTypesFrame, &m_ModeFrame})
        frame->SetTextColor(kTextColour);
    m_SecondLabel.SetTextColor(kTextColour);
    AddTranslatedItems(m_Filter, kFilterItems);
    LoadSettings();
    // The texts are the dictionary's from the start, not only after a
    // change of language.
    UpdateTexts();
    m_bInitialized = true;
    return TRUE;
}

// Keeps the selection as an index across the refill, which fits because the items' order is fixed
// and only their language changes.
void CSettingsBackupGeneral::FillFilterList() {
    const int selected = m_Filter.GetCurSel();
    m_Filter.ResetContent();
    AddTranslatedItems(m_Filter, kFilterItems);
    m_Filter.SetCurSel(selected);
}

// The second list stays empty for a mode that is none of the listed ones. For realtime it holds
// only the first schedule item.
void CSettingsBackupGeneral::FillLists() {
    FillFilterList();
    m_Mode.ResetContent();
    // Realtime needs the NT family's change notifications.
    AddTranslatedItems(m_Mode, kModeItems, platform::osProfile().ntFamily ? 4 : 3);
    m_Time.ResetContent();
    AddHalfHours(m_Time);
    m_Second.ResetContent();
    const int mode = storedMode();
    if (isManual(mode)) {
        AddTranslatedItems(m_Second, kManualItems);
    } else if (mode == settings::BACKUP_REMINDER) {
        AddTranslatedItems(m_Second, kReminderItems);
    } else if (mode == settings::BACKUP_SCHEDULED) {
        AddTranslatedItems(m_Second, kScheduleItems);
    } else if (mode == settings::BACKUP_REALTIME) {
        AddTranslatedItems(m_Second, kScheduleItems, 1);
    }
}

// For reminder and schedule, the stored kind is the index. Otherwise, before shutdown gives 2,
// after startup gives 1, and any other mode gives 0.
void CSettingsBackupGeneral::SelectSecond(int mode) {
    if (mode == settings::BACKUP_REMINDER) {
        m_Second.SetCurSel(settings::get<int>(keys::ReminderType, me()));
    } else if (mode == settings::BACKUP_SCHEDULED) {
        m_Second.SetCurSel(settings::get<int>(keys::ScheduleType, me()));
    } else {
        m_Second.SetCurSel(mode == settings::BACKUP_ON_SHUTDOWN ? 2 : mode == settings::BACKUP_AFTER_START ? 1 : 0);
    }
}

// The realtime fallback is written back before FillLists, which fills the second list by the
// stored mode.
void CSettingsBackupGeneral::LoadSettings() {
    int mode = storedMode();
    // A disc cannot take changes as they happen.
    if (mode == settings::BACKUP_REALTIME && discTarget()) {
        mode = settings::BACKUP_MANUAL;
        storeMode(mode);
    }
    FillLists();
    m_Filter.SetCurSel(storedFilterMode());
    m_Verify.checked = settings::get<bool>(keys::VerifyAlways, me());
    m_Verify.Invalidate(TRUE);
    m_OnlyNew.checked = settings::get<bool>(keys::ProcessOnlyNewFiles, me());
    m_OnlyNew.Invalidate(TRUE);
    // All manual variants select item 0. For any other mode, the stored mode number serves as the
    // list index.
    m_Mode.SetCurSel(isManual(mode) ? 0 : mode);
    SelectSecond(mode);
    // Outside a schedule, the time list shows its first item.
    m_Time.SetCurSel(mode == settings::BACKUP_SCHEDULED ? settings::get<int>(keys::ScheduleTime, me()) : 0);
    UpdateControls();
}

// The control's screen rectangle is converted to the parent's client coordinates, because the
// parent paints the background behind it. Nothing happens without a parent or before the control
// has a window.
void CSettingsBackupGeneral::InvalidateInParent(CWnd& control) {
    CWnd* parent = GetParent();
    if (!parent || !control.GetSafeHwnd()) return;
    CRect rect;
    control.GetWindowRect(&rect);
    parent->ScreenToClient(&rect);
    parent->InvalidateRect(&rect, TRUE);
}

// The file types button is disabled only for FILTER_ALL. The second list is hidden only for
// realtime, and the time list appears only for a schedule.
void CSettingsBackupGeneral::UpdateControls() {
    m_FileTypes.EnableWindow(storedFilterMode() != settings::FILTER_ALL);
    const int mode = storedMode();
    const bool second = mode != settings::BACKUP_REALTIME;
    const bool time = mode == settings::BACKUP_SCHEDULED;
    m_Second.EnableWindow(second);
    m_Second.ShowWindow(second ? SW_SHOW : SW_HIDE);
    m_SecondLabel.ShowWindow(second ? SW_SHOW : SW_HIDE);
    m_Time.EnableWindow(time);
    m_Time.ShowWindow(time ? SW_SHOW : SW_HIDE);
    // The drop height is set on every update, including while the list is hidden.
    m_Time.SetDropListHeight(kTimeDropHeight);
    // The background behind a list that was just hidden shows again.
    InvalidateInParent(m_Second);
    InvalidateInParent(m_SecondLabel);
    InvalidateInParent(m_Time);
}

// The three selections are saved before FillLists clears the lists and are restored afterward by
// index, so a language change keeps the choices.
void CSettingsBackupGeneral::UpdateTexts() {
    m_FileTypes.SetWindowText(translated(u"ChangeFileTypesButton"));
    m_OnlyNew.SetWindowText(translated(u"OnlyNewFiles"));
    m_Verify.SetWindowText(translated(u"VerifyAlwaysCheck"));
    m_GeneralFrame.SetWindowText(translated(u"MsgGroupGeneral"));
    m_FileTypesFrame.SetWindowText(translated(u"MsgGroupFileTypes"));
    m_ModeFrame.SetWindowText(translated(u"LabelBackupMode"));
    m_SecondLabel.SetWindowText(translated(u"LabelBackupWhen"));
    const int mode = m_Mode.GetCurSel();
    const int second = m_Second.GetCurSel();
    const int time = m_Time.GetCurSel();
    FillLists();
    m_Mode.SetCurSel(mode);
    m_Second.SetCurSel(second);
    m_Time.SetCurSel(time);
    // The filter's choices are long in some languages; the button beside
    // it gives the room.
    m_Filter.FitWidthBeside(m_FileTypes);
}

// Example: the stored mode is scheduled, the second list shows schedule kinds at index 2, and the
// user picks manual. The stored mode is not manual, so the variant is 0 and BACKUP_MANUAL is
// stored. If manual were stored, index 2 would give BACKUP_ON_SHUTDOWN. Realtime on a disc shows
// the message and falls back to index 0.
void CSettingsBackupGeneral::OnModeClosed() {
    int index = m_Mode.GetCurSel();
    const int second = m_Second.GetCurSel();
    const int time = m_Time.GetCurSel();
    // Nothing chosen (a stored mode the list does not offer) keeps the mode.
    if (index < 0) return;
    if (index == kModeRealtimeIndex && discTarget()) {
        ShowMessage(u"MsgNotSupportRealtimeByCurrentDrive", CString(), kErrorBoxFlags, true, nullptr);
        index = 0;
    }
    int mode = index;
    // The second list's item is a manual variant only while it lists them;
    // a reminder or schedule kind at the same place means plain manual.
    if (index == 0) {
        const int variant = isManual(storedMode()) ? second : 0;
        mode = variant == 1   ? settings::BACKUP_AFTER_START
               : variant == 2 ? settings::BACKUP_ON_SHUTDOWN
                              : settings::BACKUP_MANUAL;
    }
    // The mode is stored before FillLists and UpdateControls, because both read it from the
    // profile.
    storeMode(mode);
    FillLists();
    UpdateControls();
    m_Mode.SetCurSel(index);
    SelectSecond(mode);
    // The schedule comes back with its stored time: a list filled while
    // another mode was stored (at a start, after the wizard) shows midnight.
    m_Time.SetCurSel(mode == settings::BACKUP_SCHEDULED ? settings::get<int>(keys::ScheduleTime, me()) : time);
    m_services.UpdateRealtimeMonitors();
    // The mode is read back from the profile, so only a realtime mode that was actually stored
    // asks for a full backup.
    if (storedMode() == settings::BACKUP_REALTIME) m_services.AskBackupAll();
}

// For realtime nothing is written, since its second list is hidden. For manual modes the index
// picks the variant, as in OnModeClosed.
void CSettingsBackupGeneral::OnSecondClosed() {
    const int index = m_Second.GetCurSel();
    if (index < 0) return;
    const int mode = storedMode();
    if (mode == settings::BACKUP_REMINDER) {
        settings::set<int>(keys::ReminderType, index, me());
    } else if (mode == settings::BACKUP_SCHEDULED) {
        settings::set<int>(keys::ScheduleType, index, me());
    } else if (isManual(mode)) {
        storeMode(index == 1   ? settings::BACKUP_AFTER_START
                  : index == 2 ? settings::BACKUP_ON_SHUTDOWN
                               : settings::BACKUP_MANUAL);
    }
}

void CSettingsBackupGeneral::OnFilterChosen() {
    const int index = m_Filter.GetCurSel();
    if (index < 0) return;
    // The list index is stored as the filter mode itself, so the list items follow the filter_mode
    // order.
    settings::set<settings::filter_mode>(keys::BackupFilterMode, static_cast<settings::filter_mode>(index), me());
    m_services.UpdateBackupFilter();
    UpdateControls();
}

// Kept separate so that a derived page can run the dialog differently; it returns the dialog's
// result.
INT_PTR CSettingsBackupGeneral::RunFileTypesDialog(CFileTypesDialog& dialog) {
    return dialog.DoModal();
}

// The dialog starts from the stored filter mode, types and categories. Anything but OK leaves the
// profile and the backup filter untouched.
void CSettingsBackupGeneral::OnFileTypes() {
    CFileTypesDialog dialog(storedFilterMode(), nullptr);
    const settings::tools::FileFilter filter = settings::tools::GetFileFilter(me());
    dialog.m_Types = filter.types;
    dialog.m_Categories = filter.categories;
    if (RunFileTypesDialog(dialog) != IDOK) return;
    settings::tools::SetFileFilter(settings::tools::FileFilter{dialog.m_Types, dialog.m_Categories}, me());
    m_services.UpdateBackupFilter();
}

std::vector<CWnd*> CSettingsBackupGeneral::RedrawnControls() {
    return {&m_FileTypes, &m_OnlyNew, &m_Verify, &m_Filter, &m_Mode, &m_Second, &m_Time};
}

void CSettingsBackupGeneral::Paint() {
    PaintPageOnBackground(*this, GetParentBackground(), {&m_GeneralFrame, &m_FileTypesFrame, &m_ModeFrame});
}

BOOL CSettingsBackupGeneral::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // The lists' filling and selection during setup raise notifications that must not write the
    // profile.
    if (!m_bInitialized) return CDialog::OnCommand(wParam, lParam);
    switch (id) {
        case IDC_FILTER:
            if (code == CBN_SELENDOK) OnFilterChosen();
            return TRUE;
        case IDC_MODE:
            if (code == CBN_CLOSEUP) OnModeClosed();
            return TRUE;
        case IDC_SECOND:
            if (code == CBN_CLOSEUP) OnSecondClosed();
            return TRUE;
        case IDC_TIME:
            // The time is stored as the list index of the chosen half hour and only when an item
            // is selected.
            if (code == CBN_CLOSEUP && m_Time.GetCurSel() >= 0)
                settings::set<int>(keys::ScheduleTime, m_Time.GetCurSel(), me());
            return TRUE;
        default:
            break;
    }
    // The combo box notifications are consumed above; every other command that is not a click goes
    // to the base dialog.
    if (code != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
    switch (id) {
        case IDC_ONLY_NEW:
            settings::set<bool>(keys::ProcessOnlyNewFiles, m_OnlyNew.checked, me());
            return TRUE;
        case IDC_VERIFY:
            settings::set<bool>(keys::VerifyAlways, m_Verify.checked, me());
            return TRUE;
        case IDC_FILE_TYPES:
            OnFileTypes();
            return TRUE;
        default:
            return CDialog::OnCommand(wParam, lParam);
    }
}

}  // namespace dialogs
