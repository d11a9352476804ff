/*
 * Re-encrypts a storage by decrypting chunks, grouped by medium label, into a private staging
 * folder and handing each batch to a StoreOperation. That operation writes them with the new
 * cipher, password and compression, and saves the index. The storage info moves to the store and
 * back whether the store succeeds or throws. Recorded old locations are put back for chunks the
 * store failed or skipped. Old files are deleted only after a saved index no longer names them.
 * Chunks that could not be read are counted, and the count is thrown at the end.
 */
#include "ReencryptOperation.h"

#include "StoreOperation.h"
#include "SyncDialogs.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileChunk.h"
#include "backup/FileInputSource.h"
#include "backup/FileOutputTarget.h"
#include "backup/PipeMaker.h"
#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "shared/CipherErr.h"
#include "shared/Directory.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/TempFiles.h"
#include "xml/LangDictionary.h"

namespace {

// A folder of its own in the private temporary folder for the decrypted
// copies, removed with everything in it however the run ends.
class StagingFolder {
public:
    // A failed create throws ErrFileSystem with the system's error text, before anything is
    // staged.
    StagingFolder() : path_(makeTempFileName()) {
        if (!Util::Directory::Create(path_, nullptr))
            throw CEasyException(u"ErrFileSystem", path_, getApiErrorText(GetLastError()), true);
    }
    // Errors are swallowed because the destructor also runs while an exception unwinds, and a
    // second throw would end the program.
    ~StagingFolder() {
        try {
            Util::Directory::RemoveTree(path_, false);
        } catch (...) {
            // An abort between entries leaves the rest to the next clean-up
            // of the temporary folder.
        }
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const CString& path() const { return path_; }

private:
    CString path_;
};

}  // namespace

ReencryptOperation::ReencryptOperation(std::shared_ptr<Device> device, const CString& profile,
                                       const CString& oldPassword, const CString& cipher, const CString& newPassword,
                                       bool compress, bool verify)
    : ChunkOperation(std::move(device), profile),
      oldPassword(oldPassword),
      cipher(cipher),
      newPassword(newPassword),
      compress(compress),
      verify(verify) {}

ReencryptOperation::~ReencryptOperation() = default;

// Called once per chunk by forEachItemChunks; the multimap keeps chunks that share a label and
// visits them label by label.
void ReencryptOperation::processChunk(FileChunk* chunk, BackupItem*) {
    chunksByLabel.emplace(chunk->location.mediumLabel, chunk);
}

void ReencryptOperation::execute() {
    const StorageLockScope lockScope(*this);
    // Only a delete mode of 2 on a device that is not multi-disk is accepted; any other case
    // throws before the storage is opened.
    if (device->getDeleteMode() != 2 || device->isMultiDisk()) throw CEasyException(u"ErrReencryptFail", true);
    openStorage(false, false);
    storageInfo->forEachItemChunks(this);
    unreadable = 0;
    // Declared before the loop so its folder lasts for every batch and is removed when execute
    // leaves, on a throw as well.
    StagingFolder staging;
    // A device that deletes single files has one medium: every chunk of the
    // storage is on it, whatever label it was given.
    for (auto next = chunksByLabel.begin(); next != chunksByLabel.end();) {
        // stageBatch moves next on, so the loop ends once it reaches the map's end. A batch is
        // empty when every chunk in its range had no file or could not be read; then nothing is
        // stored.
        std::vector<StagedChunk> batch = stageBatch(next, staging.path());
        if (!batch.empty()) storeBatch(batch);
    }
    chunksByLabel.clear();
    device->close(nullptr, true, false);
    // Thrown only after every batch, so the chunks already stored anew stay stored.
    if (unreadable > 0)
        throw CEasyException(FormatString(CLangDictionary::Translate(u"MsgReencryptUnreadable"), unreadable), false);
}

std::vector<ReencryptOperation::StagedChunk> ReencryptOperation::stageBatch(ChunkMap::iterator& next,
                                                                            const CString& folder) {
    openDevice(device);
    std::vector<StagedChunk> batch;
    ULONGLONG staged = 0;
    // Every batch takes at least one chunk, whatever the bound.
    for (; next != chunksByLabel.end() && (batch.empty() || staged < batchBytes); ++next) {
        checkAborted();
        // Nothing was stored for it: nothing to store anew.
        if (!next->second->hasStoredFile()) continue;
        StagedChunk entry;
        if (!stageChunk(*next->second, folder, entry)) {
            ++unreadable;
            continue;
        }
        staged += entry.source->getSize();
        batch.push_back(std::move(entry));
    }
    device->close(nullptr, true, false);
    return batch;
}

bool ReencryptOperation::stageChunk(FileChunk& chunk, const CString& folder, StagedChunk& staged) {
    // A chain continued on other media is not on this device.
    if (chunk.next) return false;
    CString file;
    if (GetTempFileNameW(folder, u"rest", 0, file) == 0)
        throw CEasyException(u"ErrFileSystem", folder, getApiErrorText(GetLastError()), true);
    auto source = std::make_shared<TempFileInputSource>(file, CString());
    if (!readChunk(chunk, file)) return false;
    staged.chunk = &chunk;
    staged.source = std::move(source);
    staged.mediumLabel = chunk.location.mediumLabel;
    staged.fileName = chunk.location.fileName;
    staged.md5Hash = chunk.md5Hash;
    staged.checksum = chunk.checksum;
    staged.storedSize = chunk.storedSize;
    staged.compressed = chunk.compressed;
    staged.cipher = chunk.cipher;
    return true;
}

bool ReencryptOperation::readChunk(const FileChunk& chunk, const CString& file) {
    while (true) {
        try {
            // Each attempt writes the file from its start.
            FileOutputTarget target(file, CString(), true);
            const std::unique_ptr<PipeMaker> pipe = makeReadPipe(chunk, oldPassword);
            if (!device->restoreFile(chunk.location.fileName, &target, pipe.get(), this, {FilesFolder, profile},
                                     nullptr))
                return false;
            target.close();
            // A digest that differs from the one the chunk recorded counts as unreadable, not as
            // an error.
            return checksumText == chunk.checksum && md5Text == chunk.md5Hash;
        } catch (const CryptoPP::WrongPassphraseErr&) {
            if (!askForPassword()) return false;
        } catch (const CryptoPP::Err&) {
            // Damaged data: no password helps.
            return false;
        }
    }
}

bool ReencryptOperation::askForPassword() {
    // Without a user, or after "skip all", the chunk is given up without asking.
    if (!isInteractive() || skipAllPasswordQuestions) return false;
    const int answer = askCustom3Buttons(u"MsgInvalidPassword", CString(), u"YesButton", u"SkipButton",
                                         u"SkipAllButton", true, true);
    // 2 and 3 give the chunk up, 3 also for every later chunk. 1 asks for a password and retries
    // only when one was given. Any other answer retries with the same password.
    if (answer == 2) return false;
    if (answer == 3) {
        skipAllPasswordQuestions = true;
        return false;
    }
    if (answer == 1) {
        SyncTempPasswordDialog question(u"MsgPassword", oldPassword);
        ask(question, true);
        return question.result;
    }
    return true;
}

// Puts back every field stageChunk recorded, so the index again names the old file as it was.
void ReencryptOperation::StagedChunk::restoreOldLocation() const {
    chunk->location.mediumLabel = mediumLabel;
    chunk->location.fileName = fileName;
    chunk->md5Hash = md5Hash;
    chunk->checksum = checksum;
    chunk->storedSize = storedSize;
    chunk->compressed = compressed;
    chunk->cipher = cipher;
}

void ReencryptOperation::storeBatch(std::vector<StagedChunk>& batch) {
    StoreOperation store(device, profile, 1, verify, compress, cipher, newPassword);
    // Shares the sink, silence and parent, so the store's prompts and progress go the same way as
    // this operation's.
    store.sink = sink;
    store.silent = silent;
    store.parent = this;
    for (const StagedChunk& entry : batch) {
        // Emptied so that the chunk has no stored file until the store gives it a new one; the
        // check after the store relies on that.
        entry.chunk->location.mediumLabel.Empty();
        entry.chunk->location.fileName.Empty();
        store.addEntry(entry.source, entry.chunk, 0);
    }
    // The store needs the storage info to write the new locations into the index it saves. It
    // comes back on both paths.
    moveStorageInfoTo(store);
    try {
        store.store();
    } catch (...) {
        // Nothing of this batch reached the index on the device.
        store.moveStorageInfoTo(*this);
        for (const StagedChunk& entry : batch) entry.restoreOldLocation();
        throw;
    }
    store.moveStorageInfoTo(*this);

    // A chunk the store skipped keeps its old file.
    bool skipped = false;
    for (const StagedChunk& entry : batch) {
        if (entry.chunk->hasStoredFile()) continue;
        entry.restoreOldLocation();
        ++unreadable;
        skipped = true;
    }
    // The index the store saved listed skipped chunks without a file. Saving again with their old
    // locations puts them back; a failure throws before any old file is deleted.
    if (skipped && !saveStorageInfo()) throw CEasyException(u"CantStoreIndex", true);

    // The new index is saved: the old files are no longer named by it.
    openDevice(device);
    const StorageLocation filesFolder(FilesFolder, profile);
    for (const StagedChunk& entry : batch)
        if (entry.chunk->location.fileName != entry.fileName) device->deleteFile(entry.fileName, filesFolder);
    device->close(nullptr, true, false);
}
