// The main window's reading of the storage into the restore page, and the
// re-encryption of the storage after the encryption settings or the
// password changed; both go behind the storage format check. Also the
// storage's side of a password the wizard changed.
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "application/mainwindow/MainDialog.h"
#include "devices/DeviceFactory.h"
#include "operations/ChangePasswordOperation.h"
#include "operations/CheckStorageFormatOperation.h"
#include "operations/OperationQueue.h"
#include "operations/OperationsPack.h"
#include "operations/ReencryptOperation.h"
#include "operations/StorageServices.h"
#include "operations/WindowRuns.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/time/FileTime.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/DeviceType.h"
#include "shared/EasyException.h"
#include "shared/PasswordBytes.h"

namespace dialogs {

namespace {

CString userText(const char16_t* key) {
    return settings::get<CString>(key, settings::kCurrentUserProfile);
}

bool userFlag(const char16_t* key) {
    return settings::get<bool>(key, settings::kCurrentUserProfile);
}

// Yes and No, the question icon.
constexpr UINT kReencryptPromptFlags = 0x303;

// A storage of the user is on the target now.
bool holdsStorage(const std::shared_ptr<Device>& device, const CString& user) {
    if (!device || !device->isMediaPresent()) return false;
    try {
        return queryStorageDevice(device, user, nullptr).storageExists;
    } catch (const CEasyException&) {
        return false;
    }
}

// Clears the flag however the reload ends.
class LoadingMark {
public:
    explicit LoadingMark(bool& flag) : flag_(flag) { flag_ = true; }
    ~LoadingMark() { flag_ = false; }
    LoadingMark(const LoadingMark&) = delete;
    LoadingMark& operator=(const LoadingMark&) = delete;

private:
    bool& flag_;
};

}  // namespace

void EngineServices::refreshStoragePage() {
    if (CMainDialog* dialog = GetMainDialog()) dialog->RefreshStoragePageForTarget();
}

void CMainDialog::RefreshStoragePageForTarget() {
    RefreshStoragePage(CreateTargetDevice(), GetStorageUserName());
}

void CMainDialog::RefreshStoragePage(const std::shared_ptr<Device>& device, const CString& user) {
    if (m_currentPage != 1 || !m_storageChanged || !LoadStorageContents(device, user)) return;
    m_btnDeleteItem.EnableWindow(GetTargetDeviceType() != DEVICE_CDDVD);
    m_storageChanged = false;
    m_tabs.m_RestoreTab.m_resetScroll = true;
}

bool CMainDialog::LoadStorageContents(const std::shared_ptr<Device>& device, const CString& user) {
    if (m_loadingStorage) return false;
    const LoadingMark loading(m_loadingStorage);
    // A backup, restore or other change of the storage goes first; the
    // storage stays marked as changed, so a later switch reads it.
    if (services_.nonScanOperationPending()) return false;
    m_tabs.m_RestoreTab.ClearStoredItems();
    std::unique_ptr<backup::OperationsPack> pack =
        backup::makeStoredItemsPack(device, user, platform::systemTimeTicks());
    pack->silent = m_runTrigger;
    pack->sink = this;
    queueOperation(pack.release());
    BeginOperationDisplay(false);
    return true;
}

void CMainDialog::TakeStoredItems(const std::any& result) {
    std::vector<StoredItemEntry>& entries = m_tabs.m_RestoreTab.m_storedItems;
    if (const auto* items = std::any_cast<std::vector<StoredItemEntry>>(&result))
        entries = *items;
    else
        entries.clear();
}

void CMainDialog::ShowStoredItems() {
    CRestoreViewDialog& page = m_tabs.m_RestoreTab;
    if (!page.GetSafeHwnd()) return;
    page.m_RestoreList.DeleteAllItems();
    page.ShowStoredItems();
}

LRESULT CMainDialog::OnReencryptStorage() {
    // A request that cannot be built is told; nothing of it passes into
    // the toolkit's loop.
    try {
        QueueReencryption();
    } catch (const CEasyException& e) {
        ShowMessage(e.GetText(true), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, nullptr);
    } catch (const std::exception& e) {
        ShowMessage(CString::fromUtf8(e.what()), CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, nullptr);
    }
    return 0;
}

void CMainDialog::QueueReencryption() {
    // The window keeps no old password past this request, whatever its end.
    CString oldPassword = std::exchange(m_reencryptOldPassword, CString());
    if (m_reencryptConfirm && ShowMessage(u"MsgConfirmReencryptData", CString(), MSG_BUTTONS_YESNO | MSG_ICON_QUESTION,
                                          true, nullptr) == MSG_RESULT_SECOND) {
        wipePassword(oldPassword);
        return;
    }
    const std::shared_ptr<Device> device = CreateTargetDevice();
    const CString user = GetStorageUserName();
    if (oldPassword.IsEmpty()) oldPassword = userText(settings::keys::Password);
    std::unique_ptr<ReencryptOperation> reencrypt;
    try {
        reencrypt = std::make_unique<ReencryptOperation>(
            device, user, oldPassword, userText(settings::keys::DefaultEncryptionType),
            userText(settings::keys::Password), userFlag(settings::keys::UseCompression),
            userFlag(settings::keys::VerifyAlways));
    } catch (...) {
        wipePassword(oldPassword);
        throw;
    }
    wipePassword(oldPassword);
    auto format =
        std::make_unique<backup::CheckStorageFormatOperation>(device, user, u"MsgUpdateFromOldVersionFormatPrompt");
    auto pack = std::make_unique<backup::OperationsPack>(
        device, user, platform::systemTimeTicks(),
        std::initializer_list<AbstractOperation*>{format.release(), reencrypt.release()});
    pack->sink = this;
    queueOperation(pack.release());
    m_storageChanged = true;
}

void CMainDialog::ChangeStoragePassword(const CString& oldPassword) {
    const std::shared_ptr<Device> device = CreateTargetDevice();
    const CString user = GetStorageUserName();
    if (!holdsStorage(device, user)) return;
    const bool reencryptable = userFlag(settings::keys::UseEncryption) && GetTargetDeviceType() != DEVICE_CDDVD;
    if (reencryptable &&
        ShowMessage(u"MsgReencryptDataPrompt", CString(), kReencryptPromptFlags, true, nullptr) == MSG_RESULT_FIRST) {
        m_reencryptOldPassword = oldPassword;
        m_reencryptConfirm = false;
        QueueReencryption();
    } else {
        auto change = std::make_unique<ChangePasswordOperation>(device, user, userText(settings::keys::Password));
        change->sink = this;
        queueOperation(change.release());
    }
    // Whatever comes next (the wizard's backup) finds the storage changed.
    services_.waitOperationsDone();
}

}  // namespace dialogs
