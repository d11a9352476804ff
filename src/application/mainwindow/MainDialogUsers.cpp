// The main window's users and its watch over the backup target: the log-on
// at start-up with the per-user instance, the users of the storage, the
// user's settings written back, and whether the target is there or changed.
#include <algorithm>
#include <any>
#include <exception>
#include <memory>
#include <utility>

#include "application/dialogs/UserLoginDialog.h"
#include "application/mainwindow/MainDialog.h"
#include "application/mainwindow/SettingsPagesAccess.h"
#include "application/program/UserInstanceChecker.h"
#include "application/wizard/BrowseForStorage.h"
#include "devices/DeviceFactory.h"
#include "devices/DriveChecker.h"
#include "operations/GetUserListOperation.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/process/Event.h"
#include "platform/process/Process.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/ModesSupport.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/EasyException.h"
#include "shared/ProcessFlags.h"
#include "shared/Trace.h"
#include "shared/UserAccounts.h"

namespace dialogs {

namespace {

constexpr int kDriveLetters = 26;

// True from the start of the process until the first target check.
bool firstTargetCheck = true;

using UserList = std::vector<std::pair<CString, bool>>;

// Another instance runs for the user: this one tells so and ends.
[[noreturn]] void endAsSecondInstance(const CString& user, CWnd* owner) {
    ShowMessage(u"MsgInstanceAlreadyExistForUser", user, MSG_BUTTONS_OK | MSG_ICON_SUCCESS, true, owner);
    ExitProcess(1);
}

void addUnlessListed(UserList& users, const CString& name) {
    const std::pair<CString, bool> entry(name, false);
    if (std::find(users.begin(), users.end(), entry) == users.end()) users.push_back(entry);
}

settings::backup_target_type targetType() {
    return settings::get<settings::backup_target_type>(settings::keys::BackupTargetType,
                                                       settings::kCurrentUserProfile);
}

}  // namespace

char16_t VolumeDriveLetter(const DEV_BROADCAST_HDR& header) {
    if (header.dbch_devicetype != DBT_DEVTYP_VOLUME || header.dbch_size < sizeof(DEV_BROADCAST_VOLUME)) return 0;
    const DWORD mask = reinterpret_cast<const DEV_BROADCAST_VOLUME&>(header).dbcv_unitmask;
    for (int bit = 0; bit < kDriveLetters; ++bit)
        if (mask & (DWORD{1} << bit)) return static_cast<char16_t>(u'A' + bit);
    return 0;
}

int MainDialogServices::currentOperationType() {
    return ::getCurrentOperationType();
}

bool EngineServices::driveCheckerAnswer() {
    return CDriveChecker::GetInstance()->isPresent();
}

bool EngineServices::isTargetDevicePresent() {
    return ::IsTargetDevicePresent();
}

bool EngineServices::chooseStorageLocation(CMainDialog& window) {
    // Nobody would answer it: the target stays as it is.
    if (platform::nonInteractiveRun()) return true;
    CBrowseForStorage chooser(&window);
    return chooser.DoModal() == IDOK;
}

void EngineServices::logOn(CMainDialog& window) {
    window.LogonAndActivate();
}

void EngineServices::listUsers(CMainDialog& window) {
    window.UpdateUserList();
}

// Users.

void CMainDialog::LogonAndActivate() {
    const CString user = GetStorageUserName();
    if (UserInstanceChecker::isInstanceUser(user)) endAsSecondInstance(user, this);
    const bool logOn = !settings::loadUserProfile(user, false) ||
                       settings::get<bool>(settings::keys::ShouldSetPassword, settings::kCommonProfile);
    if (logOn) {
        ::SetForegroundWindow(m_hWnd);
        CUserLoginDialog dialog(this);
        dialog.exitOnCancel = true;
        dialog.userName = user;
        // Cancel and the close box end the process inside the dialog. A
        // request to close the program ends it too, yet through the usual
        // close, so that the program's end runs; any other way out ends the
        // process here.
        if (dialog.DoModal() != IDOK) {
            const HANDLE exit = services_.exitEvent();
            if (exit && WaitForSingleObject(exit, 0) == WAIT_OBJECT_0) {
                m_closedAtLogOn = true;
                return;
            }
            trace(u"[ CMainDialog::LogonAndActivate ] <warning> can't logon as : %s", user);
            ExitProcess(1);
        }
        settings::set<bool>(settings::keys::ShouldSetPassword, false, settings::kCommonProfile);
        settings::set<CString>(settings::keys::Password, dialog.password, settings::kCurrentUserProfile);
    }
    // Two instances of the user may have passed the first look together:
    // the claim itself decides which one goes on.
    if (!UserInstanceChecker::setInstanceUser(user)) endAsSecondInstance(user, this);
    settings::applyModesSupport();
}

bool CMainDialog::UpdateUserList() {
    try {
        auto operation = std::make_unique<GetUserListOperation>(CreateTargetDevice(), GetStorageUserName());
        operation->sink = this;
        queueOperation(operation.release());
    } catch (const CEasyException& e) {
        trace(
            u"[ CMainDialog::UpdateUserList ] <error> catch CEasyExceptoin during checking storage user "
            u"credentials. Error text: %s",
            e.GetText(false));
        return false;
    }
    services_.waitOperationsDone();
    return true;
}

void CMainDialog::MergeLocalUsers(std::vector<std::pair<CString, bool>>& users) {
    for (const CString& name : settings::tools::GetUserList()) addUnlessListed(users, name);
    try {
        addUnlessListed(users, CSystem::GetCurrentUserName());
    } catch (const std::exception&) {
        // An account without a name adds nobody.
    }
}

void CMainDialog::OnUserListFinished(std::vector<std::pair<CString, bool>> users) {
    // The user accounts page shows the storage's own list, without the
    // local accounts.
    if (SettingsPagesAccess* pages = installedSettingsPagesAccess()) pages->ShowStorageUsers(users);
    MergeLocalUsers(users);
    m_users = std::move(users);
}

void CMainDialog::PostUserList(AbstractOperation& operation) {
    platform::UiDispatcher* dispatcher = platform::uiDispatcher();
    const std::any result = operation.getResult();
    const auto* users = std::any_cast<UserList>(&result);
    if (!dispatcher || !users) return;
    dispatcher->post([list = *users] {
        if (CMainDialog* dialog = GetMainDialog()) dialog->OnUserListFinished(list);
    });
}

void CMainDialog::SaveUserSettings() {
    // Before a user's profile is current there is nothing of a user's to
    // write: the pages show nobody's settings.
    if (!settings::isUserProfileCurrent()) return;
    if (SettingsPagesAccess* pages = installedSettingsPagesAccess()) pages->SaveProcessOnlyNewFiles();
    m_tabs.m_BackupTab.SaveList();
    settings::saveUserProfile(settings::kCurrentUserProfile);
}

// The target's state.

void CMainDialog::ForgetFirstTargetCheckForNextRun() {
    firstTargetCheck = true;
}

void CMainDialog::CheckTargetState() {
    // Listing the users is part of learning the target: the check goes on
    // while it runs.
    if (services_.currentOperationType() != OperationUserList &&
        (services_.nonScanOperationPending() || m_loadingStorage))
        return;
    const bool wasPresent = m_targetPresent;
    const bool driveTarget = targetType() == settings::TARGET_DRIVE;
    m_targetPresent = driveTarget ? services_.isTargetDevicePresent() : services_.driveCheckerAnswer();
    // A drive found at start-up is no news to the user.
    const bool firstCheck = std::exchange(firstTargetCheck, false);
    if (!firstCheck && !wasPresent && m_targetPresent && driveTarget &&
        settings::get<bool>(settings::keys::DetectDrive, settings::kCurrentUserProfile) && !isInvisibleMode() &&
        !::GetActiveWindow()) {
        ShowWindow(SW_RESTORE);
        ::SetForegroundWindow(m_hWnd);
    }
    const CString path = settings::tools::GetTargetPath(settings::kCurrentUserProfile);
    // A drive may hold another medium under the same letter: it always counts.
    if (driveTarget || path != m_targetPath || m_targetPresent != wasPresent) {
        services_.dropCachedStorageInfo();
        m_storageChanged = true;
        // The restore page reloads for a fresh device of the target.
        ReloadRestorePage();
        m_targetPath = path;
        refreshShellIconsIfEnabled();
    }
    if (SettingsPagesAccess* pages = installedSettingsPagesAccess()) pages->UpdateEncryptionControls();
}

LRESULT CMainDialog::OnRefreshState() {
    CheckTargetState();
    return 0;
}

bool CMainDialog::IsTargetDriveEvent(const DEV_BROADCAST_HDR* header) {
    if (!header) return false;
    const char16_t letter = VolumeDriveLetter(*header);
    if (!letter) return false;
    const CString path = settings::tools::GetTargetPath(settings::kCurrentUserProfile);
    return !path.IsEmpty() && path[0] == letter;
}

void CMainDialog::OnTargetDeviceChange(const DEV_BROADCAST_HDR* header) {
    if (!IsTargetDriveEvent(header)) return;
    services_.dropCachedStorageInfo();
    m_storageChanged = true;
}

}  // namespace dialogs
