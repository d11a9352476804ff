#include "FileBackupItem.h"

#include <memory>
#include <optional>
#include <utility>

#include "backup/BackupStorageInfo.h"
#include "backup/DamagedIndexError.h"
#include "backup/FileOutputTarget.h"
#include "backup/IconStorage.h"
#include "backup/ProgressInfo.h"
#include "lockfiles/VSSFileSource.h"
#include "operations/BackupOperation.h"
#include "operations/ChunkOperation.h"
#include "operations/RestoreOperation.h"
#include "platform/files/FileMode.h"
#include "platform/time/FileTime.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/Paths.h"
#include "shared/Trace.h"
#include "xml/LangDictionary.h"

namespace {

constexpr ULONGLONG kTwoSeconds = 2 * platform::kTicksPerSecond;
constexpr ULONGLONG kTicksPerMillisecond = 10'000;
constexpr DWORD kNotARegularFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

ULONGLONG ticksOf(const FILETIME& time) {
    return platform::fileTimeToTicks(time);
}

// A time with no milliseconds on an even second: what a file system that
// keeps times to 2 seconds makes of a later one.
bool isTwoSecondRounded(ULONGLONG ticks) {
    const ULONGLONG seconds = ticks / platform::kTicksPerSecond;
    const ULONGLONG milliseconds = ticks % platform::kTicksPerSecond / kTicksPerMillisecond;
    return milliseconds == 0 && seconds % 2 == 0;
}

// The file on disk counts as newer than the stored copy, so the user is asked.
bool existingIsNewer(ULONGLONG onDisk, ULONGLONG stored) {
    if (onDisk <= stored) return false;
    return onDisk - stored >= kTwoSeconds || !isTwoSecondRounded(onDisk);
}

}  // namespace

FileBackupItem::FileBackupItem(const CString& path, BackupStorageInfo* owner)
    : BackupItem(path, owner), modified(true) {}

FileBackupItem::FileBackupItem(BackupStorageInfo* owner) : BackupItem(owner), modified(false) {}

FileBackupItem::~FileBackupItem() {
    delete firstChunk;
    delete supersededChunk_;
}

void FileBackupItem::checkFile(WIN32_FILE_ATTRIBUTE_DATA& data) {
    if (ProgressInfo* run = storage ? storage->getCurrentOperation() : nullptr)
        run->setStatus(run->statusText(u"MsgScanningItem"), path);
    if (scanned_)
        data = *std::exchange(scanned_, nullptr);
    else
        Util::File::GetAttributesEx(path, &data);
    // Links, FIFOs, sockets and devices are never read as files.
    if (data.dwFileAttributes & kNotARegularFile)
        throw CEasyException(u"ErrFileSystem", Util::ToSystemPath(path),
                             CLangDictionary::Translate(u"ErrNotRegularFile"), true);
    const int64_t newSize = static_cast<int64_t>(ULONGLONG{data.nFileSizeHigh} << 32 | data.nFileSizeLow);
    if (!modified && firstChunk)
        modified = ticksOf(data.ftLastWriteTime) != ticksOf(lastWriteTime) || (newSize != size && size != kUnknownSize);
}

bool FileBackupItem::update(iterator) {
    if (updated) return modified;
    // Data of the folder listing carry the mode's bits already.
    const bool listed = scanned_ != nullptr;
    WIN32_FILE_ATTRIBUTE_DATA data;
    checkFile(data);
    lastWriteTime = data.ftLastWriteTime;
    size = static_cast<int64_t>(ULONGLONG{data.nFileSizeHigh} << 32 | data.nFileSizeLow);
    creationTime = data.ftCreationTime;
    attributes = data.dwFileAttributes;
    if (!listed) attributes |= platform::modeAttributesAt(Util::ToSystemPath(path));
    if (iconKey.IsEmpty() && storage) {
        iconKey = iconStorage().getFileIconKey(path, 0);
        storage->addIconKey(iconKey);
    }
    updated = true;
    return modified;
}

void FileBackupItem::backup(BackupOperation* operation, iterator) {
    trace(u"[ FileBackupItem::backup ] <trace> begin, name = %s, processed = %d, wasModified = %d", path, processed,
          modified);
    if (processed) return;
    processed = true;
    operation->setProgress(0, operation->statusText(u"MsgScanningFile"), path);
    if (!modified) return;
    store(operation, std::make_shared<LockFiles::VSSFileSource>(path, CString(), scannedSize()));
}

std::optional<uint64_t> FileBackupItem::scannedSize() const {
    // The size update has just read saves opening the file until it is stored.
    if (!updated || size == kUnknownSize) return std::nullopt;
    return static_cast<uint64_t>(size);
}

void FileBackupItem::store(BackupOperation* operation, std::shared_ptr<BackupInputSource> source) {
    // The record keeps the scanned size; restores check what they write
    // against it, so the store takes exactly those bytes.
    const std::optional<ULONGLONG> recorded =
        size == kUnknownSize ? std::nullopt : std::optional<ULONGLONG>(static_cast<ULONGLONG>(size));
    FileChunk* added = operation->addChunk(std::move(source), recorded);
    // The old chain stays until the new copy is in the index: a file that was
    // skipped or failed is not written, and its record keeps naming it.
    delete supersededChunk_;
    supersededChunk_ = firstChunk;
    firstChunk = added;
    backupRun_ = operation;
}

void FileBackupItem::handOverSupersededChunks() {
    if (!supersededChunk_) return;
    if (backupRun_) backupRun_->collectPreviousChunks(supersededChunk_);
    delete supersededChunk_;
    supersededChunk_ = nullptr;
}

void FileBackupItem::storeToIndex(iterator) {
    handOverSupersededChunks();
}

bool FileBackupItem::isStored() {
    return firstChunk && !firstChunk->md5Hash.IsEmpty();
}

void FileBackupItem::restore(RestoreOperation* operation, iterator) {
    if (!firstChunk) {
        // The data of a file that had some are lost with its chunk chain.
        if (size > 0) throw Index::DamagedIndexError();
        return;
    }
    const CString target = operation->translatePath(path);
    if (target.IsEmpty()) return;
    WIN32_FILE_ATTRIBUTE_DATA existing;
    if (operation->findExisting(target, existing)) {
        const ULONGLONG onDisk = ticksOf(existing.ftLastWriteTime);
        const ULONGLONG stored = ticksOf(lastWriteTime);
        // A file of another size is not the stored one, whatever its time
        // says (one cut short by a power loss, say): restored again.
        const int64_t sizeOnDisk =
            static_cast<int64_t>(ULONGLONG{existing.nFileSizeHigh} << 32 | existing.nFileSizeLow);
        if (onDisk == stored && (size == kUnknownSize || sizeOnDisk == size)) return;
        // The question names the file on disk, not the stored name with
        // its folder token.
        if (existingIsNewer(onDisk, stored) && !operation->confirmOverwrite(target, true)) return;
    }
    auto* file = new RestoreFileOutputTarget(target, CString(), true);
    if (size != kUnknownSize) file->expectLength(static_cast<uint64_t>(size));
    file->setExecutable(attributes & platform::kOwnerExecuteAttribute);
    // Linux keeps no settable creation time.
    file->setStoredState(attributes, lastWriteTime);
    operation->queueFinishStep(file, firstChunk, this);
}

void FileBackupItem::forEachChunk(ChunkOperation* operation, iterator) {
    if (processed || !firstChunk) return;
    processed = true;
    operation->processChunk(firstChunk, this);
}

void FileBackupItem::serialize(Serializer* serializer) {
    serializer->ioInt64(size);
    serializer->ioInt64(lastWriteTime);
    serializer->ioInt64(creationTime);
    serializer->ioInt(attributes);
    serializer->ioString(iconKey);
    serializeChunkChain(*serializer, firstChunk);
}

HICON FileBackupItem::getIcon() {
    if (!storage) return nullptr;
    if (const std::optional<IconQuery> query = iconQuery()) {
        iconKey = iconStorage().getFileIconKey(query->path, query->attributes);
        storage->addIconKey(iconKey);
    }
    return iconKey.IsEmpty() ? nullptr : iconStorage().getIcon(iconKey);
}

std::optional<IconQuery> FileBackupItem::iconQuery() {
    if (!storage || !iconKey.IsEmpty()) return std::nullopt;
    return IconQuery{path, attributes};
}
