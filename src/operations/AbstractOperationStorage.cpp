// The members every operation that touches a storage shares: loading and
// saving the storage information, opening the device, finding the right
// medium, the read pipe of a stored chunk and emptying a storage folder.
#include "AbstractOperation.h"
#include "ChunkReadersLock.h"
#include "StorageInfoOperation.h"
#include "StorageLock.h"
#include "StorageServices.h"
#include "SyncDialogs.h"
#include "backup/BackupStorageInfo.h"
#include "backup/CipherFilterFactory.h"
#include "backup/FileChunk.h"
#include "backup/HashingProcessingFilter.h"
#include "backup/PipeMaker.h"
#include "backup/ZDecompress.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "xml/LangDictionary.h"

namespace {

// The nested loader shares the owner's sink and silence, and through parent its checkAborted
// throws once the owner or anything above it is aborted; outermost also reaches the owner's locks
// from it.
void adopt(StorageInfoOperation& nested, AbstractOperation& owner) {
    nested.sink = owner.sink;
    nested.silent = owner.silent;
    nested.parent = &owner;
}

}  // namespace

void AbstractOperation::openStorage(bool tryLocalCache, bool readOnly) {
    StorageInfoOperation loader(device, profile);
    adopt(loader, *this);
    // The question carries both the translated text and its key and is handed to the loader, which
    // may show it while looking for the latest medium.
    const auto question = std::make_shared<SyncOkCancelDialog>(
        CLangDictionary::Translate(u"MsgInsertLatestBackupMedia"), u"MsgInsertLatestBackupMedia");
    // A null result still replaces, and deletes, any information loaded before.
    setStorageInfo(std::unique_ptr<BackupStorageInfo>(loader.loadIndexInteractive(question, readOnly)));
    // An absent target falls back to the cache like a target without a storage.
    if (!storageInfo && tryLocalCache) {
        // A second loader reads the local cache device under the same profile.
        StorageInfoOperation cacheLoader(createLocalCacheDevice(), profile);
        adopt(cacheLoader, *this);
        setStorageInfo(std::unique_ptr<BackupStorageInfo>(cacheLoader.loadIndex(true)));
    }
    // Reached when neither the target nor, if tried, the cache gave an index.
    if (!storageInfo) throw CEasyException(u"ErrOpenStorage", true);
}

bool AbstractOperation::saveStorageInfo() {
    if (!storageInfo) return false;
    StorageInfoOperation saver(device, profile);
    // The saver gets no parent, so its abort checks see only its own flag.
    saver.sink = sink;
    saver.silent = silent;
    return saver.commitStorageInfo(storageInfo.get(), true);
}

AbstractOperation& AbstractOperation::outermost() {
    AbstractOperation* owner = this;
    while (owner->parent) owner = owner->parent;
    return *owner;
}

void AbstractOperation::lockStorageForWriting() {
    AbstractOperation* owner = &outermost();
    // One writer lock per outermost run: later calls from nested operations find it taken and do
    // nothing. The lock uses this operation's device and profile.
    if (owner->storageLock || !StorageInfoOperation::isLocalSingleDisk(device)) return;
    owner->storageLock = std::make_unique<StorageLock>(*device, profile);
}

void AbstractOperation::lockStorageForReading() {
    AbstractOperation* owner = &outermost();
    // A fallback to the local cache reads no chunk files from it.
    if (!owner->readsChunkFiles() || owner->readersLock || owner->device != device) return;
    owner->readersLock = std::make_unique<ChunkReadersLock>(device, profile, ChunkReadersLock::Kind::Reading);
}

bool AbstractOperation::mayDeleteChunkFiles() {
    AbstractOperation* owner = &outermost();
    // Creates a deleting lock when none is held yet; a later lockStorageForReading then finds
    // readersLock set and takes none.
    if (!owner->readersLock)
        owner->readersLock = std::make_unique<ChunkReadersLock>(device, profile, ChunkReadersLock::Kind::Deleting);
    return owner->readersLock->mayDelete();
}

void AbstractOperation::releaseStorageLock() {
    // Drops only this object's locks; called on a nested operation, the outermost keeps its own.
    storageLock.reset();
    readersLock.reset();
}

bool AbstractOperation::openDevice(const std::shared_ptr<Device>& target) {
    // The guard restores the previous status even when open throws.
    StatusGuard status(*this, CLangDictionary::Translate(u"MsgOpeningStorage"));
    return target->open(this);
}

bool AbstractOperation::checkMedium(const CString& wantedLabel) {
    // A device without several media accepts any label.
    if (!device->isMultiDisk()) return true;
    if (wantedLabel.IsEmpty()) {
        showMessage(u"MsgIncompleteIndex", true);
        throw CAbortedException();
    }
    // This flag is checked here and after each answer; the loop checks the parents.
    if (aborted.load()) throw CAbortedException();
    bool firstAttempt = true;
    while (true) {
        if (parent) parent->checkAborted();
        bool setMismatch = false;
        bool labelMismatch = false;
        // A missing medium or a failed open sets neither mismatch flag, so the loop simply asks
        // again.
        if (device->isMediaPresent() && openDevice(device)) {
            CString setGuid;
            const CString label = device->readDiskLabel(nullptr, nullptr, &setGuid, profile);
            if (label == wantedLabel) {
                // Without loaded storage information a matching label is enough; with it the set
                // GUID must match too.
                if (!storageInfo || setGuid == storageInfo->getMetaData().setGuid) return true;
                setMismatch = true;
            } else {
                labelMismatch = true;
            }
            // The wrong medium is closed before the user is asked for another.
            device->close(nullptr, true, false);
        }
        // Without a user, only one look is taken and the answer is false.
        if (!isInteractive()) return false;
        // The first pass asks without blaming; a wrong medium after the user's change gets the
        // mismatch message first. Example: wrong disc at start gives the insert request; wrong
        // again gives "MsgLabelMismatch" and then the request.
        if (!firstAttempt) {
            if (setMismatch)
                showMessage(u"MsgSetGUIDMismatch", true);
            else if (labelMismatch)
                showMessage(u"MsgLabelMismatch", true);
        }
        firstAttempt = false;
        // Cancel returns false and does not throw.
        if (!askOkCancelFormatted(u"MsgInsertMediaWithLabel", wantedLabel, true, true)) return false;
        if (aborted.load()) throw CAbortedException();
    }
}

void AbstractOperation::forEachMedium(const std::vector<CString>& labels, const MediumAction& onMedium,
                                      const MediumRefusal& onRefused) {
    for (const CString& label : labels) {
        if (aborted.load()) throw CAbortedException();
        if (parent) parent->checkAborted();
        if (checkMedium(label)) {
            try {
                onMedium(label);
            } catch (CriticalMediaError& error) {
                if (!onRefused(label, &error)) return;
            }
        } else if (!onRefused(label, nullptr)) {
            return;
        }
    }
}

std::unique_ptr<PipeMaker> AbstractOperation::makeReadPipe(const FileChunk& chunk, const CString& password) {
    // Writes the digests into this operation's members, read through getMd5Text and
    // getChecksumText.
    return makeReadPipe(chunk, password, &md5Text, &checksumText);
}

std::unique_ptr<PipeMaker> AbstractOperation::makeReadPipe(const FileChunk& chunk, const CString& password,
                                                           CString* md5, CString* checksum) const {
    checkAborted();
    auto pipe = std::make_unique<PipeMaker>();
    // The digests come before the decryptor, so they cover the bytes on the medium; FastAES chunks
    // take Adler32, others CRC32.
    pipe->add(std::make_unique<HashingProcessingFilter<CryptoPP::Weak1::MD5>>(md5));
    if (chunk.cipher == u"FastAES")
        pipe->add(std::make_unique<HashingProcessingFilter<CryptoPP::Adler32>>(checksum));
    else
        pipe->add(std::make_unique<HashingProcessingFilter<CryptoPP::CRC32>>(checksum));
    pipe->add(createDecryptFilter(chunk.cipher, password));
    // Decompression runs last, on the decrypted bytes.
    if (chunk.compressed) pipe->add(std::make_unique<ZDecompress>());
    return pipe;
}

void AbstractOperation::removeItems(const StorageLocation& location) {
    removeItems(location, {});
}

void AbstractOperation::removeItems(const StorageLocation& location, const CString& keep) {
    // Nothing happens unless there is a device, its delete mode is 2, a medium is present and the
    // profile has user storage.
    if (!device || device->getDeleteMode() != 2 || !device->isMediaPresent() || !device->hasUserStorage(profile))
        return;
    StatusGuard status(*this, CLangDictionary::Translate(u"MsgRemovingFiles"));
    std::vector<StoredFileEntry> entries;
    device->listFiles(entries, location);
    // An empty keep removes nothing from the list; otherwise every entry with that name stays on
    // the device.
    std::erase_if(entries, [&](const StoredFileEntry& entry) { return !keep.IsEmpty() && entry.name == keep; });
    // Example: three files report 1/3, 2/3, 3/3; setProgress checks for an abort before each
    // delete, so a stop leaves the rest.
    setTotal(entries.size());
    const CString text = CLangDictionary::Translate(u"MsgRemovingItem");
    ULONGLONG count = 0;
    for (const StoredFileEntry& entry : entries) {
        setProgress(++count, text, entry.name);
        device->deleteFile(entry.name, location);
    }
}
