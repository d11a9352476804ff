#include "ChunkReadersLock.h"

#include <string>

#include "StorageInfoOperation.h"
#include "backup/Device.h"
#include "platform/files/FileApi.h"
#include "platform/process/InterProcessLock.h"
#include "shared/Paths.h"
#include "shared/Security.h"

namespace {

constexpr char16_t kMarkerFile[] = u"brimvel.readers";

}  // namespace

ChunkReadersLock::ChunkReadersLock(const std::shared_ptr<Device>& device, const CString& user, Kind kind) {
    if (!StorageInfoOperation::isLocalSingleDisk(device)) return;
    mayDelete_ = false;
    const StorageLocation folder(UserFolder, user);
    const CString path = Util::ToSystemPath(device->getPath(folder, kMarkerFile));
    std::string native;
    if (!platform::nativePath(path, native)) return;
    const bool reading = kind == Kind::Reading;
    using platform::InterProcessLock;
    device->checkStorageFolders(folder);
    lock_ = std::make_unique<InterProcessLock>(
        native, 0600, reading ? InterProcessLock::Kind::Shared : InterProcessLock::Kind::Exclusive, reading);
    // A lock on a marker in a folder put in the storage's place keeps no
    // reader of the storage out.
    device->checkStorageFolders(folder);
    if (!lock_->held()) return;
    // Readers of other accounts sharing the storage open it too.
    grantEveryoneFullAccess(path);
    mayDelete_ = !reading;
}

ChunkReadersLock::~ChunkReadersLock() = default;
