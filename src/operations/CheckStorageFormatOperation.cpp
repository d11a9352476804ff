/*
 * Converts a storage still kept in the old XML index format. execute queries the device info and
 * returns for any other format. Unless silent, it asks the user to confirm. It then builds a
 * conversion through the installed maker, or UpgradeStorageOperation by default, from the
 * profile's settings and runs it on the same thread. upgradeLock shares the conversion between
 * execute and abort, so an abort reaches it. A conversion that does not report success throws.
 */
#include "CheckStorageFormatOperation.h"

#include <shared_mutex>

#include "GetDeviceInfoOperation.h"
#include "UpgradeStorageOperation.h"
#include "platform/time/FileTime.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/Assertion.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"

namespace backup {
namespace {

// The shared_mutex lets every reader of the maker take a shared lock, while setStorageUpgradeMaker
// takes it exclusively.
struct MakerSlot {
    std::shared_mutex lock;
    StorageUpgradeMaker maker;
};

MakerSlot& makerSlot() {
    // As a function-local static, the slot is built on first use, whichever call comes first.
    static MakerSlot slot;
    return slot;
}

std::unique_ptr<AbstractOperation> makeUpgrade(std::shared_ptr<Device> device, const CString& profile,
                                               const CString& oldPassword, const CString& cipher,
                                               const CString& newPassword, bool compress, bool verify,
                                               bool* upgraded) {
    return std::make_unique<UpgradeStorageOperation>(std::move(device), profile, oldPassword, cipher, newPassword,
                                                     compress, verify, upgraded);
}

StorageUpgradeMaker installedMaker() {
    std::shared_lock guard(makerSlot().lock);
    // An empty installed maker falls back to the built-in makeUpgrade.
    return makerSlot().maker ? makerSlot().maker : StorageUpgradeMaker(makeUpgrade);
}

}  // namespace

void setStorageUpgradeMaker(StorageUpgradeMaker maker) {
    std::unique_lock guard(makerSlot().lock);
    makerSlot().maker = std::move(maker);
}

CheckStorageFormatOperation::CheckStorageFormatOperation(std::shared_ptr<Device> device, const CString& profile,
                                                         const CString& questionKey)
    : AbstractOperation(std::move(device), profile, platform::systemTimeTicks()), questionKey(questionKey) {}

CheckStorageFormatOperation::~CheckStorageFormatOperation() = default;

void CheckStorageFormatOperation::execute() {
    const GetDeviceInfoOperation::DeviceInfo info = GetDeviceInfoOperation::query(device, profile, sink, 1);
    if (info.storageFormat != OldXmlIndex) return;
    // Declining closes the device and ends the run as aborted.
    if (silent == 0 && sink && !askOkCancelFormatted(questionKey, {}, true, true)) {
        device->close(nullptr, true, false);
        throw CAbortedException();
    }

    namespace keys = settings::keys;
    const CString password = settings::get<CString>(keys::Password, settings::kCurrentUserProfile);
    const CString cipher = settings::get<CString>(keys::DefaultEncryptionType, settings::kCurrentUserProfile);
    const bool compress = settings::get<bool>(keys::UseCompression, settings::kCurrentUserProfile);
    const bool verify = settings::get<bool>(keys::VerifyAlways, settings::kCurrentUserProfile);
    bool upgraded = false;
    AbstractOperation* running = nullptr;
    {
        std::lock_guard guard(upgradeLock);
        upgrade.reset();
        if (const StorageUpgradeMaker maker = installedMaker())
            upgrade = maker(device, profile, password, cipher, password, compress, verify, &upgraded);
        running = upgrade.get();
        // An abort that came before the conversion existed still stops it.
        if (running) running->parent = this;
    }
    // The conversion runs outside upgradeLock, so abort can take the lock and reach it while it
    // works.
    if (running) {
        running->sink = sink;
        running->execute();
    }
    // The text is not a dictionary key: looking it up would garble it.
    if (!upgraded) throw CEasyException(u"Error occured during format conversion", false);
}

void CheckStorageFormatOperation::abort() {
    AbstractOperation::abort();
    std::lock_guard guard(upgradeLock);
    if (upgrade) upgrade->abort();
}

// Callers must use the operation type of the conversion, never this one. Reaching it fails the
// assertion, then ends the process with exit code -1.
int CheckStorageFormatOperation::getOperationType() {
    CheckAssertion(0, "[ CheckStorageFormatOperation::getOperationType ] you can't call this function directly ",
                   __LINE__);
    ExitProcess(static_cast<UINT>(-1));
}

}  // namespace backup
