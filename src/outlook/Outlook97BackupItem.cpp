#include "Outlook97BackupItem.h"

#include <memory>

#include "OutlookInstallation.h"
#include "OutlookPstFiles.h"
#include "backup/FileOutputTarget.h"
#include "lockfiles/VSSFileSource.h"
#include "operations/BackupOperation.h"
#include "operations/ChunkOperation.h"
#include "operations/RestoreOperation.h"
#include "platform/time/FileTime.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/Paths.h"

namespace Outlook {

Outlook97BackupItem::Outlook97BackupItem(BackupStorageInfo* storage) : OutlookBackupItem(storage) {
    path = u"///97/";
}

Outlook97BackupItem::Outlook97BackupItem(const CString& path, BackupStorageInfo* storage)
    : OutlookBackupItem(path, storage), changed(true) {}

void Outlook97BackupItem::serialize(Serializer* serializer) {
    serializer->ioInt64(size);
    serializer->ioInt64(time);
    serializeChunkChain(*serializer, chunk);
}

void Outlook97BackupItem::initFromOldFormat(const FILETIME& lastWrite) {
    time = lastWrite;
    size = -1;
}

void Outlook97BackupItem::forEachChunk(ChunkOperation* operation, iterator) {
    if (chunk) operation->processChunk(chunk.get(), this);
}

namespace {

// The three texts are no dictionary keys and show as they stand: looked up,
// they would show as undefined messages.
CString pstPath(const char16_t* missing) {
    CString path = FindOutlook97PstPath();
    if (path.IsEmpty()) throw CEasyException(missing, false);
    return path;
}

ULONGLONG ticksOf(const FILETIME& time) {
    return platform::fileTimeToTicks(time);
}

}  // namespace

bool Outlook97BackupItem::update(iterator) {
    if (updated) return true;
    const CString path = pstPath(u"Can't found .PST file name");
    WIN32_FILE_ATTRIBUTE_DATA data{};
    Util::File::GetAttributesEx(path, &data);
    const int64_t newSize = static_cast<int64_t>(ULONGLONG{data.nFileSizeHigh} << 32 | data.nFileSizeLow);
    if (!changed && chunk) changed = ticksOf(data.ftLastWriteTime) != ticksOf(time) || (newSize != size && size != -1);
    recordedSize_ = size;
    recordedTime_ = time;
    size = newSize;
    time = data.ftLastWriteTime;
    updated = true;
    return true;
}

void Outlook97BackupItem::backup(BackupOperation* operation, iterator) {
    if (processed) return;
    const CString path = pstPath(u"Can't found .PST file name on backup operation");
    if (changed) {
        FileChunk* added = operation->addChunk(std::make_shared<LockFiles::VSSFileSource>(path, CString()));
        if (added) {
            superseded_ = std::move(chunk);
            chunk.reset(added);
            backupRun_ = operation;
        } else {
            // Skipped: the record goes on naming the copy it had, with the
            // size and time of that copy, so the next run tries again.
            size = recordedSize_;
            time = recordedTime_;
        }
    }
    processed = true;
}

bool Outlook97BackupItem::isStored() {
    return !superseded_ || !chunk || !chunk->md5Hash.IsEmpty();
}

void Outlook97BackupItem::storeToIndex(iterator) {
    if (!superseded_) return;
    if (backupRun_) backupRun_->collectPreviousChunks(superseded_.get());
    superseded_.reset();
}

void Outlook97BackupItem::restore(RestoreOperation* operation, iterator) {
    const CString path = pstPath(u"Can't found .PST file name on restore operation");
    // The profile's PST has one place; a restore into a chosen folder would
    // put it where Outlook never looks.
    const CString target = operation->translatePath(path);
    if (target != Util::ToSystemPath(path)) throw CriticalGeneralError(u"invalid path substitution");
    if (Util::File::Exists(target)) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        Util::File::GetAttributesEx(target, &data);
        const ULONGLONG onDisk = ticksOf(data.ftLastWriteTime);
        if (onDisk == ticksOf(time)) return;
        if (onDisk > ticksOf(time) && !operation->confirmOverwrite(u"MsgOutlook97OverwriteConfirmation", false)) return;
        // The new file is renamed over the PST at the end, which an open
        // holder would not notice: Outlook would go on with the old one.
        if (!CanOpenForReading(target))
            throw CEasyException(u"ErrFileSystem", target, getApiErrorText(ERROR_SHARING_VIOLATION), true);
    }
    operation->queueFinishStep(new RestoreFileOutputTarget(target, CString(), true), chunk.get(), this);
}

}  // namespace Outlook
