#include "DeleteStorageOperation.h"

#include "platform/time/FileTime.h"
#include "shared/BackupErrors.h"
#include "xml/LangDictionary.h"

DeleteStorageOperation::DeleteStorageOperation(std::shared_ptr<Device> device, const CString& profile)
    : AbstractOperation(std::move(device), profile, platform::systemTimeTicks()) {}

void DeleteStorageOperation::execute() {
    // Nothing deleted must not read as done: the caller goes on to drop the
    // user's local profile once this succeeds.
    if (!device->isMediaPresent() || !openDevice(device))
        throw AbsentMediaError(CLangDictionary::Translate(u"MsgDropStorageFailed"));
    bool dropped = true;
    if (StorageLocation(UserFolder, profile).user.IsEmpty()) {
        // The shared profile's folder is the storage root, which holds every
        // other user's storage too: only its own folders go.
        for (DevicePathKind kind : {IndexFolder, IconsFolder, FilesFolder})
            dropped = device->dropStorage(this, StorageLocation(kind, profile)) && dropped;
    } else {
        dropped = device->dropStorage(this, StorageLocation(UserFolder, profile));
    }
    if (!dropped) throw CriticalMediaError(CLangDictionary::Translate(u"MsgDropStorageFailed"));
    device->close(this, true, false);
}
