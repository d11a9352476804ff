#include "StoreOperation.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "backup/BackupInputSource.h"
#include "backup/BackupOutputTarget.h"
#include "backup/BackupStorageInfo.h"
#include "backup/CipherFilterFactory.h"
#include "backup/FileChunk.h"
#include "backup/HashingProcessingFilter.h"
#include "backup/MemoryOutputTarget.h"
#include "backup/PipeMaker.h"
#include "backup/WrapForwardReadSource.h"
#include "backup/ZCompress.h"
#include "platform/FileTime.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "xml/LangDictionary.h"

namespace {

constexpr int kRetryAnswer = 1;
constexpr int kSkipAnswer = 2;
constexpr int kAbortAnswer = 3;
// Failed opens of the device before a run without a user gives up.
constexpr int kMaxOpenFailures = 10;
constexpr size_t kNamePoolSize = 50000;

CString text(const char16_t* key) {
    return CLangDictionary::Translate(key);
}

FileChunk* lastChunk(FileChunk* chunk) {
    while (chunk->next) chunk = chunk->next;
    return chunk;
}

// The last chunk before the first one that holds no stored file.
FileChunk* lastStoredChunk(FileChunk* chunk) {
    while (chunk->next && chunk->next->hasStoredFile()) chunk = chunk->next;
    return chunk;
}

// base + part × done ÷ total without overflowing the product.
ULONGLONG share(ULONGLONG base, ULONGLONG part, ULONGLONG done, ULONGLONG total) {
    if (total == 0) return base;
    return base + static_cast<ULONGLONG>(static_cast<unsigned __int128>(part) * done / total);
}

void sleepFor(DWORD ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

StoreOperation::StoreOperation(std::shared_ptr<Device> device, const CString& profile, int itemCount, bool verify,
                               bool compress, const CString& cipher, const CString& password)
    : AbstractOperation(std::move(device), profile, platform::systemTimeTicks()),
      waitBeforeRetry(sleepFor),
      current(entries.end()),
      mediumStart(entries.end()),
      compress(compress),
      verify(verify),
      cipher(cipher),
      password(password),
      itemTotal(std::max(itemCount, 0)),
      itemWritten(std::max(itemCount, 0)),
      itemVerified(std::max(itemCount, 0)) {
    writePipe = createPipe();
    if (verify) {
        verifyPipe = std::make_unique<PipeMaker>();
        if (cipher == u"FastAES")
            verifyPipe->add(std::make_unique<HashingProcessingFilter<CryptoPP::Adler32>>(&checksumText));
        else
            verifyPipe->add(std::make_unique<HashingProcessingFilter<CryptoPP::CRC32>>(&checksumText));
        verifyPipe->add(std::make_unique<HashingProcessingFilter<CryptoPP::Weak1::MD5>>(&md5Text));
    }
    isDiscDevice = this->device && ::isDiscDevice(*this->device);
}

StoreOperation::~StoreOperation() {
    for (const std::unique_ptr<StoreEntry>& entry : entries)
        if (entry->source) entry->source->close();
}

std::unique_ptr<PipeMaker> StoreOperation::createPipe() {
    checkAborted();
    auto pipe = std::make_unique<PipeMaker>();
    if (compress) pipe->add(std::make_unique<ZCompress>());
    pipe->add(createEncryptFilter(cipher, password));
    if (cipher == u"FastAES")
        pipe->add(std::make_unique<HashingProcessingFilter<CryptoPP::Adler32>>(&checksumText));
    else
        pipe->add(std::make_unique<HashingProcessingFilter<CryptoPP::CRC32>>(&checksumText));
    pipe->add(std::make_unique<HashingProcessingFilter<CryptoPP::Weak1::MD5>>(&md5Text));
    return pipe;
}

FileChunk* StoreOperation::addChunk(std::shared_ptr<BackupInputSource> source) {
    return addChunkToMedium(std::move(source), currentItem);
}

FileChunk* StoreOperation::addChunkToMedium(std::shared_ptr<BackupInputSource> source, int itemIndex) {
    ULONGLONG size = 0;
    while (true) {
        CString failure;
        try {
            size = source->getSize();
            break;
        } catch (const CEasyException& error) {
            failure = error.GetText(true);
        } catch (const BackupInputSource::Exception& error) {
            // A file that vanished or is locked since the scan is one item's
            // problem, not the run's.
            failure = error.text;
        }
        const int answer = askRetrySkipAbort(failure);
        if (answer == kAbortAnswer) throw CAbortedException();
        if (answer == kSkipAnswer) {
            source->close();
            if (silent != 2) logError(source->getName(), failure);
            return nullptr;
        }
    }
    auto* chunk = new FileChunk;
    chunk->sourceName = source->getName();
    source->close();
    appendEntry(std::move(source), chunk, itemIndex, size);
    return chunk;
}

void StoreOperation::addEntry(std::shared_ptr<BackupInputSource> source, FileChunk* chunk, int itemIndex) {
    const ULONGLONG size = source->getSize();
    appendEntry(std::move(source), chunk, itemIndex, size);
}

void StoreOperation::appendEntry(std::shared_ptr<BackupInputSource> source, FileChunk* chunk, int itemIndex,
                                 ULONGLONG size) {
    if (itemIndex < 0) throw std::out_of_range("[ StoreOperation::addEntry ] negative item index");
    const size_t slot = static_cast<size_t>(itemIndex);
    if (slot >= itemTotal.size()) {
        itemTotal.resize(slot + 1);
        itemWritten.resize(slot + 1);
        itemVerified.resize(slot + 1);
    }
    auto entry = std::make_unique<StoreEntry>();
    entry->itemIndex = itemIndex;
    entry->size = size;
    entry->source = std::move(source);
    entry->chunk = chunk;
    totalBytes += entry->size;
    itemTotal[slot] += entry->size;
    entries.push_back(std::move(entry));
}

CString StoreOperation::newFileName() {
    if (namePoolCount < 1) {
        const size_t count = std::min(std::max<size_t>(entries.size(), 1), kNamePoolSize);
        for (size_t i = 0; i < count; ++i) {
            GUID guid{};
            if (!SUCCEEDED(CoCreateGuid(&guid))) continue;
            const Guid::Bytes bytes = Guid::toBytes(guid);
            namePool[bytes[15]].push_back(bytes);
            ++namePoolCount;
        }
    }
    for (auto& [key, names] : namePool) {
        if (names.empty()) continue;
        const Guid::Bytes bytes = names.back();
        names.pop_back();
        --namePoolCount;
        return Guid::toString(bytes) + u".c";
    }
    return Guid().toString() + u".c";
}

bool StoreOperation::workRemains() const {
    return current != entries.end() || indexPending;
}

void StoreOperation::store() {
    current = mediumStart = entries.begin();
    if (entries.empty() && !indexPending) return;
    if (device->isMultiDisk()) throw CriticalGeneralError(text(u"DeviceIsUnsupported"));
    StatusGuard status(*this, text(u"MsgWriting"));
    while (!writeSingleMedia({})) {
        if (retrying) {
            // The user asked for the medium again after its verification failed.
            retrying = false;
            continue;
        }
        const CString failure = mediaError.IsEmpty() ? text(u"MsgWriteFailed") : mediaError;
        if (!isInteractive()) throw CriticalMediaError(failure);
        if (!askRetryCancel(text(u"MsgWriteFailed") + u": " + failure, false, false)) throw CAbortedException();
    }
    if (workRemains()) {
        // The only medium holds everything written: give it all up.
        mediumStart = entries.begin();
        undoMedium();
        throw CriticalGeneralError(text(u"MsgNotEnoughSpace"));
    }
}

void StoreOperation::openDeviceForMedium(const CString& questionKey) {
    int failures = 0;
    while (true) {
        try {
            if (openDevice(device)) return;
            if (++failures > kMaxOpenFailures) throw CriticalMediaError(text(u"ErrOpenStorage"));
        } catch (const AbsentMediaError& error) {
            if (isInteractive()) {
                const bool retry = questionKey.IsEmpty() ? askRetryCancel(error.text, false, true)
                                                         : askRetryCancel(questionKey, true, true);
                if (!retry) throw CAbortedException();
                continue;
            }
            if (failures > kMaxOpenFailures) throw CriticalMediaError(error.text);
            ++failures;
            waitBeforeRetry(1000);
        }
    }
}

bool StoreOperation::writeSingleMedia(const CString& label) {
    mediaError.Empty();
    currentLabel = label;
    if (current == entries.end() && !indexPending) return true;
    // Where old chunk files are deleted after a backup, an index naming new
    // chunks must not exist before they have been verified.
    const bool saveAfterVerify = device->getDeleteMode() == 2;
    try {
        mediumBytes = 0;
        openDeviceForMedium({});
        if (!device->hasUserStorage(profile)) device->createUserStorage(profile);
        fillMedia();
        progressMode = 3;
        if (!saveAfterVerify) saveIndexAfterMedium();
        closeMedium();
        if (verify && !verifyMedium()) {
            const int answer = askRetrySkipAbort(text(u"MsgVerificationFailed"));
            if (answer != kSkipAnswer) undoMedium();
            device->close(nullptr, false, true);
            if (answer == kAbortAnswer) throw CAbortedException();
            if (answer != kSkipAnswer) {
                retrying = true;
                makeMediumPending();
                return false;
            }
        }
        if (saveAfterVerify) saveIndexAfterMedium();
        doneBytes += mediumBytes;
        mediumStart = current;
        device->close(nullptr, false, true);
        return true;
    } catch (const CriticalMediaError& error) {
        mediaError = error.text;
        undoMedium();
        makeMediumPending();
        return false;
    } catch (const CAbortedException&) {
        undoMedium();
        throw;
    }
}

void StoreOperation::makeMediumPending() {
    if (current != entries.end() && (*current)->continuation) current = entries.erase(current);
    for (Position position = mediumStart; position != current; ++position) resetEntry(**position);
    current = mediumStart;
}

void StoreOperation::resetEntry(StoreEntry& entry) {
    entry.source->close();
    entry.chunk->clear();
    entry.onMedium = false;
    entry.offset = 0;
    entry.lastWritten = 0;
}

void StoreOperation::saveIndexAfterMedium() {
    progressMode = 3;
    if (current == entries.end())
        saveFinalIndex();
    else if (device->isMultiDisk())
        saveIntermediateIndex();
}

void StoreOperation::saveFinalIndex() {
    progressMode = 3;
    indexPending = true;
    if (storageInfo) storageInfo->getMetaData().incomplete = false;
    indexPending = !saveStorageInfo();
}

void StoreOperation::saveIntermediateIndex() {
    progressMode = 3;
    if (storageInfo) storageInfo->getMetaData().incomplete = true;
    saveStorageInfo();
}

void StoreOperation::fillMedia() {
    while (current != entries.end()) {
        Position fitting;
        while (true) {
            try {
                fitting = getFittingItem();
                break;
            } catch (const CriticalMediaError&) {
                throw;
            } catch (const BackupError& error) {
                if (!askRetryCancel(text(u"MsgWriteFailed") + u":" + error.text, false, false))
                    throw CAbortedException();
            }
        }
        if (fitting == entries.end() || !writeEntry(fitting)) return;
    }
}

StoreOperation::Position StoreOperation::getFittingItem() {
    if (!device->isMultiDisk() || current == entries.begin()) return current;
    const ULONGLONG reserve = std::min<ULONGLONG>(device->getTotalSpace() / 30, 128000000ULL);
    return device->getFreeSpace() < reserve ? entries.end() : current;
}

bool StoreOperation::writeEntry(Position position) {
    while (true) {
        try {
            return writeEntryOnce(position);
        } catch (const BackupInputSource::Exception& error) {
            rollbackEntry(position);
            StoreEntry& entry = **position;
            const int answer = askRetrySkipAbort(error.text);
            if (answer == kAbortAnswer) throw CAbortedException();
            if (answer == kRetryAnswer) continue;
            // Left out of this run; the item keeps what was stored before.
            if (silent != 2) logError(entry.source->getName(), error.text);
            itemTotal[entry.itemIndex] -= std::min(itemTotal[entry.itemIndex], entry.size);
            totalBytes -= std::min(totalBytes, entry.size);
            current = std::next(position);
            setProgressValue(0);
            progressMode = 3;
            return true;
        } catch (const CriticalMediaError&) {
            throw;
        } catch (const BackupError& error) {
            rollbackEntry(position);
            if (!askRetryCancel(text(u"MsgWriteFailed") + u":" + error.text, false, false)) throw CAbortedException();
        }
    }
}

bool StoreOperation::writeEntryOnce(Position position) {
    StoreEntry& entry = **position;
    const CString name = newFileName();
    currentChunkBytes = entry.size - entry.offset;
    progressMode = 0;
    currentItem = entry.itemIndex;
    backup::WrapForwardReadSource wrapped(entry.source.get(), entry.offset, entry.size - entry.offset);
    pendingFile = name;
    current = std::next(position);
    entry.onMedium = true;
    ULONGLONG storedSize = 0;
    const int result = device->storeFile(&wrapped, name, writePipe.get(), this, filesFolder(), &storedSize);
    if (result == 0) {
        setProgressValue(0);
        current = position;
        progressMode = 3;
        entry.onMedium = false;
        // A device that took nothing has failed; only a disc may just be full.
        if (!device->isMultiDisk()) throw CriticalMediaError(text(u"MsgWriteFailed"));
        return false;
    }
    FileChunk* last = lastChunk(entry.chunk);
    last->location.mediumLabel = currentLabel;
    last->location.fileName = name;
    last->compressed = compress;
    last->cipher = cipher;
    last->checksum = checksumText;
    last->md5Hash = md5Text;
    last->storedSize = static_cast<int64_t>(storedSize);
    const ULONGLONG consumed = wrapped.position() - entry.offset;
    mediumBytes += consumed;
    itemWritten[entry.itemIndex] += consumed;
    entry.offset += consumed;
    entry.lastWritten = consumed;
    progressMode = 3;
    if (result == 2) {
        if (!device->isMultiDisk()) {
            if (itemNames && static_cast<size_t>(entry.itemIndex) < itemNames->size())
                notifyProgress((*itemNames)[entry.itemIndex], 0, 100);
            throw CriticalMediaError(text(u"MsgNotEnoughSpace"));
        }
        auto rest = std::make_unique<StoreEntry>(entry);
        rest->onMedium = false;
        rest->continuation = true;
        current = entries.insert(current, std::move(rest));
        last->next = new FileChunk;
        return false;
    }
    pendingFile.Empty();
    entry.source->close();
    return true;
}

void StoreOperation::rollbackEntry(Position position) {
    StoreEntry& entry = **position;
    for (FileChunk* chunk = entry.chunk; chunk; chunk = chunk->next)
        if (chunk->hasStoredFile()) device->deleteFile(chunk->location.fileName, filesFolder());
    entry.source->close();
    itemWritten[entry.itemIndex] -= std::min(itemWritten[entry.itemIndex], entry.offset);
    entry.chunk->clear();
    entry.onMedium = false;
    entry.lastWritten = 0;
    entry.offset = 0;
    if (!pendingFile.IsEmpty()) {
        device->deleteFile(pendingFile, filesFolder());
        pendingFile.Empty();
    }
    // The pipe may have been left in the middle of a stream.
    writePipe = createPipe();
    if (current != entries.begin() && std::prev(current) == position) current = position;
}

void StoreOperation::undoMedium() {
    // A medium that cannot be reached keeps its files; the counts still go back.
    bool reachable = false;
    try {
        reachable = device->open(nullptr);
    } catch (const BackupError&) {
    } catch (const CEasyException&) {
    }
    const int mode = reachable ? device->getDeleteMode() : 0;
    if (mode == 2 && !pendingFile.IsEmpty()) {
        device->deleteFile(pendingFile, filesFolder());
        pendingFile.Empty();
    }
    for (Position position = mediumStart; position != current; ++position) {
        StoreEntry& entry = **position;
        if (!entry.onMedium) continue;
        if (mode == 2 && entry.chunk->hasStoredFile())
            device->deleteFile(lastStoredChunk(entry.chunk)->location.fileName, filesFolder());
        ULONGLONG& written = itemWritten[entry.itemIndex];
        written -= std::min(written, entry.offset);
        itemVerified[entry.itemIndex] = written;
    }
    device->close(nullptr, true, false);
}

void StoreOperation::closeMedium() {
    currentChunkBytes = mediumBytes;
    progressMode = 1;
    total = 1;
    device->close(this, true, true);
}

bool StoreOperation::verifyMedium() {
    StatusGuard status(*this, text(u"MsgVerification"));
    openDeviceForMedium(u"MsgInsertDiskForVerification");
    progressMode = 2;
    bool passed = true;
    try {
        for (Position position = mediumStart; position != current && passed; ++position) {
            StoreEntry& entry = **position;
            if (!entry.onMedium) continue;
            const FileChunk* chunk = device->isMultiDisk() ? lastStoredChunk(entry.chunk) : entry.chunk;
            currentItem = entry.itemIndex;
            currentChunkBytes = entry.lastWritten;
            passed = verifyChunk(*chunk);
            if (passed) itemVerified[entry.itemIndex] += entry.lastWritten;
        }
    } catch (const CEasyException&) {
        passed = false;
    } catch (const CriticalMediaError&) {
        passed = false;
    }
    device->close(nullptr, true, false);
    return passed;
}

bool StoreOperation::verifyChunk(const FileChunk& chunk) {
    NullOutputTarget target(chunk.sourceName);
    if (!device->restoreFile(chunk.location.fileName, &target, verifyPipe.get(), this, filesFolder(), nullptr))
        return false;
    return chunk.checksum == checksumText && chunk.md5Hash == md5Text;
}

void StoreOperation::setProgress(ULONGLONG done, const CString& text1, const CString& text2) {
    checkAborted();
    if (done == ~0ULL) done = total;
    const bool perItem = itemNames && currentItem >= 0 && static_cast<size_t>(currentItem) < itemNames->size() &&
                         static_cast<size_t>(currentItem) < itemTotal.size();
    if (progressMode == 0) {
        if (!text1.IsEmpty()) notifyStatus(text1 + u" " + text2);
        if (perItem)
            notifyProgress((*itemNames)[currentItem], share(itemWritten[currentItem], currentChunkBytes, done, total),
                           itemTotal[currentItem]);
    } else if (progressMode == 2) {
        notifyStatus(text(u"MsgVerifyingItem") + text2);
        if (perItem)
            notifyProgress((*itemNames)[currentItem], share(itemVerified[currentItem], currentChunkBytes, done, total),
                           itemTotal[currentItem]);
    } else if (!text1.IsEmpty()) {
        notifyStatus(text1 + u" " + text2);
    }
    notifyProgress(u"%TOTAL%", done, total);
}
