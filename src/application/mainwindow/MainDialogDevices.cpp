// The main window's device messages: a volume plugged in or removed. A
// flash drive plugged in is remembered for drive naming; the backup target's
// drive arriving may start the automatic backup, and its arrival or removal
// brings the target state up to date.
#include "application/mainwindow/MainDialog.h"
#include "application/mainwindow/PopupProgress.h"
#include "platform_gui/ui/Broadcast.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/Trace.h"
#include "shared/UsbFlashDrives.h"

namespace dialogs {

namespace {

// The storage root folder on a backup target (string resource 4303).
constexpr char16_t kStorageRootFolder[] = u"Brimvel.Storage";

void addFlashDrive(char16_t letter) {
    uint32_t letters = 0;
    for (char16_t known = u'A'; known <= u'Z'; ++known)
        if (IsUSBFlashDrive(known)) letters |= 1u << (known - u'A');
    SetUSBFlashDriveLetters(letters | (1u << (letter - u'A')));
}

bool armedForAutomaticBackup() {
    return settings::get<bool>(settings::keys::AutoBackup, settings::kCurrentUserProfile) ||
           settings::get<settings::backupmode>(settings::keys::BackupMode, settings::kCurrentUserProfile) ==
               settings::BACKUP_REALTIME;
}

bool holdsStorage(char16_t letter) {
    try {
        return Util::File::CheckExists(CString(letter) + u":\\" + kStorageRootFolder);
    } catch (const CEasyException&) {
        return false;
    }
}

}  // namespace

LRESULT CMainDialog::OnDeviceChange(WPARAM eventType, LPARAM data) {
    trace(u"[ CMainDialog::OnDeviceChange ] OnDeviceChange : event type = 0x%x", eventType);
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (m_initialized && header) {
        try {
            if (eventType == DBT_DEVICEARRIVAL)
                OnDeviceArrival(header);
            else if (eventType == DBT_DEVICEREMOVECOMPLETE)
                OnTargetDeviceChange(header);
        } catch (...) {
        }
    }
    return Default();
}

void CMainDialog::OnDeviceArrival(const DEV_BROADCAST_HDR* header) {
    OnVolumeArrival(*header);
    if (IsTargetDriveEvent(header)) CheckTargetState();
}

void CMainDialog::OnVolumeArrival(const DEV_BROADCAST_HDR& header) {
    // Another device, or a volume without a letter, has nothing to arm.
    const char16_t letter = VolumeDriveLetter(header);
    if (!letter) return;
    const auto& volume = reinterpret_cast<const DEV_BROADCAST_VOLUME&>(header);
    trace(u"[ CMainDialog::OnDeviceArrival ] Drive letter: %c", letter);
    if ((volume.dbcv_flags & (DBTF_MEDIA | DBTF_NET)) == 0) {
        addFlashDrive(letter);
        trace(u"[ CMainDialog::OnDeviceArrival ] Drive %c added in USBFlashDrives set", letter);
    }
    if (volume.dbcv_flags & DBTF_NET) return;
    if (!armedForAutomaticBackup()) return;
    if (settings::get<CString>(settings::keys::DriveName, settings::kCurrentUserProfile) != CString(letter)) return;
    if (services_.nonScanOperationPending()) return;
    if (!holdsStorage(letter)) return;
    std::vector<CString> items;
    m_itemRows.clear();
    m_tabs.m_BackupTab.CollectItems(m_itemRows, items);
    if (items.empty()) return;
    if (PopupProgress* popup = installedPopupProgress()) popup->ShowPopup();
    m_tabs.SelectTab(0);
    OnStart();
}

}  // namespace dialogs
