/*
 * Builds the runs the main window queues on a storage, reading the profile's compression, cipher,
 * password, filter and overwrite options when each run is built. The backup pack lists the
 * writability check, the format check and then the backup, and the stored-items pack lists the
 * format check and then the listing. Each operation is first held in a unique_ptr, so a throw
 * while building a later one frees those already built.
 */
#include "WindowRuns.h"

#include "BackupOperation.h"
#include "CheckStorageFormatOperation.h"
#include "CheckTargetIsWritableOperation.h"
#include "ExtBackupFilter.h"
#include "GetStoredItemsListOperation.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

namespace backup {

namespace {

// Reads the value from the current profile each time it is called, so a run takes the options in
// force when it is built.
CString userText(const char16_t* key) {
    return settings::get<CString>(key, settings::kCurrentUserProfile);
}

bool userFlag(const char16_t* key) {
    return settings::get<bool>(key, settings::kCurrentUserProfile);
}

}  // namespace

// The pointers are released in the list's order, which puts both checks ahead of the backup.
std::unique_ptr<OperationsPack> makeBackupPack(const std::shared_ptr<Device>& device, const CString& user,
                                               const std::vector<CString>& items, bool verify, ULONGLONG created) {
    namespace keys = settings::keys;
    auto backupOperation = std::make_unique<BackupOperation>(
        device, user, items, verify, userFlag(keys::UseCompression), userText(keys::DefaultEncryptionType),
        userText(keys::Password), createBackupFilter());
    // Its prompt key differs from the stored-items pack's, so the two runs ask about an old format
    // differently.
    auto format = std::make_unique<CheckStorageFormatOperation>(device, user, u"MsgUpdateFromOldVersionFormatPrompt");
    auto writable = std::make_unique<CheckTargetIsWritableOperation>(device, user);
    return std::make_unique<OperationsPack>(
        device, user, created,
        std::initializer_list<AbstractOperation*>{writable.release(), format.release(), backupOperation.release()});
}

std::unique_ptr<OperationsPack> makeStoredItemsPack(const std::shared_ptr<Device>& device, const CString& user,
                                                    ULONGLONG created) {
    auto format = std::make_unique<CheckStorageFormatOperation>(device, user, u"MsgDetectedOldFormatStorage");
    auto list = std::make_unique<GetStoredItemsListOperation>(device, user);
    return std::make_unique<OperationsPack>(
        device, user, created, std::initializer_list<AbstractOperation*>{format.release(), list.release()});
}

std::unique_ptr<RestoreOperation> makeRestoreOperation(const std::shared_ptr<Device>& device, const CString& user,
                                                       const std::vector<CString>& items, const CString& target,
                                                       LONGLONG versionTime) {
    // Only-new-files on means no overwriting: a true flag gives false here.
    const bool overwrite = !userFlag(settings::keys::ProcessOnlyNewFiles);
    const CString password = userText(settings::keys::Password);
    // An empty target restores every item to its former place; otherwise only items.front() is
    // restored below `target`, which needs at least one item.
    if (target.IsEmpty())
        return std::make_unique<RestoreOperation>(device, user, items, password, overwrite, versionTime);
    return std::make_unique<RestoreOperation>(device, user, items.front(), password, target, overwrite, versionTime);
}

}  // namespace backup
