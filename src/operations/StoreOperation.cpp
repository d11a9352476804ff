/*
 * Stores a run's files on a device. Entries are first collected with their sizes, then written
 * medium by medium through a pipe of optional compression, the cipher's filter and two digest
 * filters. Each medium can be verified by reading it back through a pipe that only computes
 * digests, and each entry's results are recorded in its chunk list. Two iterators over the entry
 * list drive the work: mediumStart marks the first entry of the medium being written and current
 * the next entry to write, and the retry, undo and pending steps all walk the range between them.
 * A single medium is written in one go, while a multi-disc run loops over discs, labelling each
 * one and splitting an entry that a full disc cuts off into continuation entries. Per-item totals
 * of bytes to store, written and verified feed the progress reports.
 */
#include "StoreOperation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "ParallelStore.h"
#include "ParallelVerify.h"
#include "SyncDialogs.h"

#include "DiscCountText.h"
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
#include "platform/text/LocaleTexts.h"
#include "platform/time/FileTime.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "shared/Paths.h"
#include "shared/StringUtils.h"
#include "xml/LangDictionary.h"

namespace {

// Answers as returned by askRetrySkipAbort, and so by askAboutSource.
constexpr int kRetryAnswer = 1;
constexpr int kSkipAnswer = 2;
constexpr int kAbortAnswer = 3;
// Failed opens of the device before a run without a user gives up.
constexpr int kMaxOpenFailures = 10;
// Upper bound on how many GUIDs one refill of the name pool makes.
constexpr size_t kNamePoolSize = 50000;
// Room for the index and labels counted into the discs a store still needs.
constexpr double kDiscOverhead = 262144.0;
// A disc with less of its room free than this was used before.
constexpr double kUsedDiscFreeShare = 0.9;

CString text(const char16_t* key) {
    return CLangDictionary::Translate(key);
}

// Follows the next links to the end of the list; the chunk passed in must not be null.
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
    // With nothing to share out only the base is reported, which also avoids dividing by zero.
    if (total == 0) return base;
    // The product is formed in 128 bits, so part and done may each reach 2^64−1 without overflow;
    // the quotient is truncated, so share(100, 50, 3, 4) gives 100 + 150/4 = 137.
    return base + static_cast<ULONGLONG>(static_cast<unsigned __int128>(part) * done / total);
}

void sleepFor(DWORD ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A source's name and a failure's text as the user reads them: the folder
// tokens of the name expanded, also where the text repeats the name.
struct ShownFailure {
    CString name;
    CString text;
};

// The stored name may hold folder tokens; the failure text is rewritten wherever it repeats the
// stored form, so the user sees only the expanded name.
ShownFailure shownFailure(BackupInputSource& source, const CString& failure) {
    const CString stored = source.getName();
    ShownFailure shown{ExpandPathVariables(stored), failure};
    if (!stored.IsEmpty()) shown.text.Replace(stored, shown.name);
    return shown;
}

}  // namespace

// The three per-item vectors start with one zero per announced item, and a negative count gives
// none; appendEntry grows them when an entry names a later item. Both iterators start at end, and
// waitBeforeRetry defaults to a real sleep.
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
    // The verify pipe writes its digests into the same two strings as the write pipe, so
    // verifyChunk can compare a chunk's recorded digests with what reading it back produced.
    if (verify) verifyPipe = makeVerifyPipe(&checksumText, &md5Text);
    // The leading :: calls the free function rather than the member that has the same name.
    isDiscDevice = this->device && ::isDiscDevice(*this->device);
}

StoreOperation::~StoreOperation() {
    for (const StoreEntry& entry : entries)
        if (entry.source) entry.source->close();
}

// Checks for an abort first, so a run aborted in the meantime throws here instead of building a
// new pipe.
std::unique_ptr<PipeMaker> StoreOperation::createPipe() {
    checkAborted();
    return makeWritePipe(&checksumText, &md5Text);
}

// Digests only: in the write pipe the digests come after compressing and encrypting, so they cover
// the bytes as stored, and this pipe hashes those same bytes on read-back.
std::unique_ptr<PipeMaker> StoreOperation::makeVerifyPipe(CString* checksum, CString* md5) const {
    auto pipe = std::make_unique<PipeMaker>();
    addDigests(*pipe, checksum, md5);
    return pipe;
}

std::unique_ptr<PipeMaker> StoreOperation::makeWritePipe(CString* checksum, CString* md5) const {
    auto pipe = std::make_unique<PipeMaker>();
    if (compress) pipe->add(std::make_unique<ZCompress>());
    pipe->add(createEncryptFilter(cipher, password));
    addDigests(*pipe, checksum, md5);
    return pipe;
}

void StoreOperation::addDigests(PipeMaker& pipe, CString* checksum, CString* md5) const {
    // FastAES gets an Adler-32 checksum and every other cipher CRC-32; MD5 is added in both cases.
    if (cipher == u"FastAES")
        pipe.add(std::make_unique<HashingProcessingFilter<CryptoPP::Adler32>>(checksum));
    else
        pipe.add(std::make_unique<HashingProcessingFilter<CryptoPP::CRC32>>(checksum));
    pipe.add(std::make_unique<HashingProcessingFilter<CryptoPP::Weak1::MD5>>(md5));
}

// Credits the entry to the item that is currently reported on.
FileChunk* StoreOperation::addChunk(std::shared_ptr<BackupInputSource> source, std::optional<ULONGLONG> recordedSize) {
    return addChunkToMedium(std::move(source), currentItem, recordedSize);
}

FileChunk* StoreOperation::addChunkToMedium(std::shared_ptr<BackupInputSource> source, int itemIndex,
                                            std::optional<ULONGLONG> recordedSize) {
    ULONGLONG size = 0;
    while (true) {
        CString failure;
        try {
            size = source->getSize();
            // The entry starts out with the size in the item's record; a
            // source that opened to be sized and is already shorter than
            // that changed since its scan.
            if (recordedSize && size < *recordedSize) throw BackupInputSource::Exception::shrank(source->getName());
            // A source that has grown keeps the recorded size for now; writeEntryOnce later
            // resizes the entry to what opening it for reading reports.
            if (recordedSize) size = *recordedSize;
            break;
        } catch (const CEasyException& error) {
            failure = error.GetText(true);
        } catch (const BackupInputSource::Exception& error) {
            // A file that vanished or is locked since the scan is one item's
            // problem, not the run's.
            failure = error.text;
        }
        // Retry sizes the source again. Skip closes it, logs unless silent is 2, and returns null
        // with nothing counted. Abort ends the run.
        const int answer = askAboutSource(*source, failure);
        if (answer == kAbortAnswer) throw CAbortedException();
        if (answer == kSkipAnswer) {
            source->close();
            const ShownFailure shown = shownFailure(*source, failure);
            if (silent != 2) logError(shown.name, shown.text);
            return nullptr;
        }
    }
    // The source's name is asked of the source when it is shown; the chunk
    // does not keep a copy of it for every entry of the run.
    auto* chunk = new FileChunk;
    // Closed once it is sized; sizeToRead opens it again when its first part is written.
    source->close();
    appendEntry(std::move(source), chunk, itemIndex, size);
    return chunk;
}

void StoreOperation::addEntry(std::shared_ptr<BackupInputSource> source, FileChunk* chunk, int itemIndex) {
    // Unlike addChunkToMedium, this takes no recorded size and offers no retry, so a sizing
    // failure propagates to the caller.
    const ULONGLONG size = source->getSize();
    appendEntry(std::move(source), chunk, itemIndex, size);
}

void StoreOperation::appendEntry(std::shared_ptr<BackupInputSource> source, FileChunk* chunk, int itemIndex,
                                 ULONGLONG size) {
    // A negative index would wrap around as size_t, so it is refused before any count changes.
    if (itemIndex < 0) throw std::out_of_range("[ StoreOperation::addEntry ] negative item index");
    const size_t slot = static_cast<size_t>(itemIndex);
    // All three per-item vectors grow together; an entry for item 4 added first gives five slots,
    // and the new ones start at zero.
    if (slot >= itemTotal.size()) {
        itemTotal.resize(slot + 1);
        itemWritten.resize(slot + 1);
        itemVerified.resize(slot + 1);
    }
    StoreEntry& entry = entries.emplace_back();
    entry.itemIndex = itemIndex;
    entry.size = size;
    entry.source = std::move(source);
    entry.chunk = chunk;
    totalBytes += entry.size;
    // Only the total to store grows here; the written and verified counts grow as the entry is
    // stored and checked.
    itemTotal[slot] += entry.size;
}

// Names come from a pool of GUIDs grouped by their last byte. When the pool is empty it is
// refilled with one GUID per entry, at least 1 and at most kNamePoolSize, so 120 entries give 120
// names. A GUID whose creation fails is skipped.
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
    // Takes the last name of the first non-empty group and appends ".c".
    for (auto& [key, names] : namePool) {
        if (names.empty()) continue;
        const Guid::Bytes bytes = names.back();
        names.pop_back();
        --namePoolCount;
        return Guid::toString(bytes) + u".c";
    }
    // Reached only when the refill produced nothing; a default-built Guid names the file instead.
    return Guid().toString() + u".c";
}

// Work remains while some entry has not been written or the final index has not been saved.
bool StoreOperation::workRemains() const {
    return current != entries.end() || indexPending;
}

void StoreOperation::releaseEntries() {
    for (const StoreEntry& entry : entries) entry.source->close();
    entries.clear();
    continuations.clear();
    current = mediumStart = entries.end();
}

// Trims the list back to its first count entries and takes each removed entry's size out of the
// run and item totals. It neither closes those entries' sources nor moves the iterators.
void StoreOperation::dropEntriesFrom(size_t count) {
    while (entries.size() > count) {
        const StoreEntry& entry = entries.back();
        totalBytes -= entry.size;
        itemTotal[static_cast<size_t>(entry.itemIndex)] -= entry.size;
        entries.pop_back();
    }
}

void StoreOperation::store() {
    // Every run starts writing at the first entry.
    current = mediumStart = entries.begin();
    // With no entries and no pending index, no pipe is built and the device is not touched.
    if (entries.empty() && !indexPending) return;
    // Built here, not with the operation: a password the cipher refuses
    // fails the run with its error instead of the caller that builds it.
    writePipe = createPipe();
    if (device->isMultiDisk()) {
        storeMultiDisk();
        return;
    }
    StatusGuard status(*this, text(u"MsgWriting"));
    // A false result means the medium failed. A verification retry loops without asking again; any
    // other failure ends an unattended run, or asks an interactive user to retry or cancel.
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
    // Sends each item's final progress once the writing is done.
    notifyItemsDone();
}

void StoreOperation::storeMultiDisk() {
    // Every disc carries the set's labels and index.
    if (!storageInfo) throw CriticalGeneralError(text(u"ErrOpenStorage"));
    // Each pass offers one disc. A media error on a pass takes back the disc's count if that pass
    // counted it, and marks the disc refused so the next pass asks for another.
    DiscLoop loop;
    while (workRemains()) {
        // Reset on every pass, so the catch only takes back a disc this pass counted.
        loop.counted = false;
        try {
            writeDiscPass(loop);
        } catch (const CriticalMediaError& error) {
            if (loop.counted) takeDiscBack(loop);
            showMessage(text(u"MsgWriteFailed") + u": " + error.text, false);
            loop.refuseDisc = true;
        }
    }
    notifyItemsDone();
}

// Progress is reported at intervals, so an item's last report may fall short
// of its end; a row that shows items finished needs each end once.
void StoreOperation::notifyItemsDone() {
    if (!itemNames) return;
    // Items beyond either list are skipped; each remaining item is reported as total of total.
    for (size_t item = 0; item < itemNames->size() && item < itemTotal.size(); ++item)
        notifyProgress((*itemNames)[item], itemTotal[item], itemTotal[item]);
}

void StoreOperation::writeDiscPass(DiscLoop& loop) {
    BackupMetaData& meta = storageInfo->getMetaData();
    // On the first pass only, an interactive run on a disc device that is not an automatic backup
    // is asked for the set's first disc when the set already has discs (mode is not zero), and for
    // a new disc otherwise.
    if (loop.passes == 0 && isDiscDevice && isInteractive() &&
        !settings::get<bool>(settings::keys::AutoBackup, settings::kCurrentUserProfile)) {
        if (meta.mode != 0)
            askFirstDisc();
        else
            askInsertNewMedia();
        // The user has just been asked for the disc.
        loop.refuseDisc = false;
    }
    CString discLabel;
    CString discSet;
    bool present = device->isMediaPresent();
    if (present) {
        try {
            openDevice(device);
        } catch (const AbsentMediaError&) {
            present = false;  // taken out meanwhile
        }
    }
    // The label, and through it the disc's set, is read only when the profile's storage exists on
    // the disc.
    if (present && device->hasUserStorage(profile))
        discLabel = device->readDiskLabel(nullptr, nullptr, &discSet, profile);
    // Taking the flag here means a refused disc leads to one request for another, and the next
    // pass starts unrefused.
    const bool refused = std::exchange(loop.refuseDisc, false);
    // Asks for another disc when none is present, the last one was refused, the delete mode is 0,
    // there is no free space, or the disc carries the label just written.
    if (!present || refused || device->getDeleteMode() == 0 || device->getFreeSpace() == 0 ||
        (!discLabel.IsEmpty() && discLabel == currentLabel)) {
        askInsertNewMedia();
        return;
    }
    // Estimated before this disc is counted, so on the first pass only the discs still needed are
    // counted.
    const int needed = discsNeeded(loop.passes);
    loop.discNumber = meta.mode;
    // A disc counts as new unless its label belongs to this set; a disc of this set keeps its
    // label and its number is not advanced.
    loop.newDisc = true;
    if (!discLabel.IsEmpty()) {
        if (discSet == meta.setGuid) {
            loop.newDisc = false;
            currentLabel = discLabel;
        } else if (!useDiscOfAnotherSet(discLabel)) {
            askInsertNewMedia();
            return;
        }
    }
    if (loop.newDisc)
        currentLabel = device->writeDiskLabel(static_cast<int>(meta.setId), ++loop.discNumber, meta.setGuid, profile);
    ++loop.passes;
    meta.mode = loop.discNumber;
    // From here on takeDiscBack can undo the counting of this disc.
    loop.counted = true;

    StatusGuard status(*this, FormatString(text(u"MsgWritingMultiple"), loop.passes, needed));
    const ULONGLONG doneBefore = doneBytes;
    const ULONGLONG capacity = device->getTotalSpace();
    // Used before means less than 90 % of capacity is free; this picks the medium-full message
    // over the larger-medium one when nothing fits.
    const bool usedBefore =
        capacity != 0 &&
        static_cast<double>(device->getFreeSpace()) / static_cast<double>(capacity) < kUsedDiscFreeShare;
    if (!writeSingleMedia(currentLabel)) {
        takeDiscBack(loop);
        showMessage(mediaError.IsEmpty() ? text(u"MsgWriteFailed") : text(u"MsgWriteFailed") + u": " + mediaError,
                    false);
        loop.refuseDisc = true;
    } else if (workRemains() && doneBytes == doneBefore) {
        takeDiscBack(loop);
        showMessage(usedBefore ? u"MsgMediumFull" : u"MsgLargerMediumRequired", true);
        loop.refuseDisc = true;
    } else if (loop.newDisc) {
        // Only a new disc is labelled; moreFollow tells the dialog whether more discs are coming.
        askWriteLabel(currentLabel, workRemains());
    }
}

bool StoreOperation::useDiscOfAnotherSet(const CString& discLabel) {
    // Returns false, so the disc is not used, when the run is unattended or the user declines.
    if (!isInteractive() || !askOkCancelFormatted(u"MsgMediumAlreadyUsed", discLabel, true, false)) return false;
    // Only in delete mode 2, and only after a second question, are the profile's index, icons and
    // files folders removed from the disc.
    if (isInteractive() && device->getDeleteMode() == 2 && askOkCancel(u"MsgDeletePrevious", true, false)) {
        progressMode = 3;
        removeItems({IndexFolder, profile});
        removeItems({IconsFolder, profile});
        removeItems({FilesFolder, profile});
    }
    return true;
}

void StoreOperation::takeDiscBack(DiscLoop& loop) {
    // Undoes writeDiscPass's counting: the disc number only if this pass numbered a new disc, and
    // the pass always.
    if (loop.newDisc) --loop.discNumber;
    --loop.passes;
    storageInfo->getMetaData().mode = loop.discNumber;
    loop.counted = false;
}

int StoreOperation::discsNeeded(int passes) {
    const ULONGLONG capacity = device->getTotalSpace();
    // Without a known capacity, one more disc than the passes so far is assumed.
    if (capacity == 0) return passes + 1;
    // Clamped, so the bytes left are zero when more has been written than the total.
    const ULONGLONG left = totalBytes - std::min(totalBytes, doneBytes);
    // For example, 1,200,000,000 bytes left on 700,000,000-byte discs give ceil((1,200,000,000 +
    // 262,144) / 700,000,000) = 2, plus the passes already made.
    return static_cast<int>(std::ceil((static_cast<double>(left) + kDiscOverhead) / static_cast<double>(capacity))) +
           passes;
}

CString discCountText(int64_t count, const CString& medium) {
    CString name = medium;
    // For counts other than one, a medium name that matches the translated singular CD or DVD name
    // becomes its plural; any other name stays as given.
    if (count != 1) {
        for (const auto& [one, many] :
             {std::pair{u"CDMediaName", u"CDMediaNames"}, std::pair{u"DVDMediaName", u"DVDMediaNames"}})
            if (medium == text(one)) name = text(many);
    }
    return CString(platform::texts::count(count)) + u" " + name;
}

CString StoreOperation::discsNeededText(ULONGLONG bytes) {
    // An empty text when there is nothing to store or no device.
    if (bytes == 0 || !device) return {};
    MediaTypeList media;
    device->getMediaTypes(media);
    CString joined;
    for (const auto& [name, capacity] : media) {
        // A media type without room would need endless discs.
        if (capacity == 0) continue;
        if (!joined.IsEmpty()) joined += u" " + text(u"or") + u" ";
        // One count per media type; for example, 1,500,000,000 bytes on a 700,000,000-byte type
        // give ceil(2.14) = 3.
        const double discs = std::ceil(static_cast<double>(bytes) / static_cast<double>(capacity));
        joined += discCountText(static_cast<int64_t>(discs), name);
    }
    return joined;
}

bool StoreOperation::askDiscRequest(int kind, const CString& label) {
    MultidiskBackupInfo info;
    info.kind = kind;
    // The set number is 0 when no storage info is loaded.
    info.setNumber = storageInfo ? static_cast<int>(storageInfo->getMetaData().setId) : 0;
    info.sizeText = formatByteSize(static_cast<int64_t>(totalBytes), false);
    info.discsText = discsNeededText(totalBytes);
    info.labelText = label;
    SyncMultidiskBackupDialog question(info);
    ask(question, false);
    // The dialog's answer; false leads the callers to abort, except after the last disc's label.
    return question.result;
}

void StoreOperation::askInsertNewMedia() {
    // The device is closed before any question is asked, including for devices that use the base
    // class's question.
    if (device) device->close(nullptr, true, false);
    if (!device || !device->isMultiDisk()) {
        AbstractOperation::askInsertNewMedia();
        return;
    }
    if (!askDiscRequest(1, {})) throw CAbortedException();
}

void StoreOperation::askFirstDisc() {
    if (!askDiscRequest(0, {})) throw CAbortedException();
}

void StoreOperation::askWriteLabel(const CString& label, bool moreFollow) {
    if (device) device->close(nullptr, true, false);
    if (!device || !device->isMultiDisk()) {
        showMessageFormatted(u"MsgAskWriteLabel", label, true);
        return;
    }
    // The set is complete once its last disc is written, labelled or not.
    if (!askDiscRequest(moreFollow ? 1 : 0, label) && moreFollow) throw CAbortedException();
}

// A false open counts toward kMaxOpenFailures, and once past it the open fails as a media error.
// An absent medium makes an interactive run ask retry or cancel without counting. An unattended
// run instead waits a second between tries and fails past the same limit, which it shares with the
// false opens.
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
    // Nothing left to write and no index pending: success, without opening the device.
    if (current == entries.end() && !indexPending) return true;
    // Where old chunk files are deleted after a backup, an index naming new
    // chunks must not exist before they have been verified. A disc's index
    // is recorded with it, so it is saved before the disc is closed.
    const bool saveAfterVerify = device->getDeleteMode() == 2 && !device->isMultiDisk();
    try {
        // Counts only this medium's bytes; they join doneBytes once the medium is accepted.
        mediumBytes = 0;
        openDeviceForMedium({});
        if (!device->hasUserStorage(profile)) device->createUserStorage(profile);
        fillMedia();
        progressMode = 3;
        // The index is saved before closing, so on a disc it is part of what is recorded.
        if (!saveAfterVerify) saveIndexAfterMedium();
        closeMedium();
        if (verify && !verifyMedium()) {
            const int answer = askRetrySkipAbort(text(u"MsgVerificationFailed"));
            // Retry and abort both undo the medium; skip keeps it.
            if (answer != kSkipAnswer) undoMedium();
            device->close(nullptr, false, true);
            if (answer == kAbortAnswer) throw CAbortedException();
            if (answer != kSkipAnswer) {
                // Set so that store loops again without asking a second time.
                retrying = true;
                makeMediumPending();
                return false;
            }
            // Kept as written: the run must not look as if it had none.
            logError(currentLabel, text(u"MsgVerificationFailed"));
        }
        if (saveAfterVerify) {
            // Closing the medium made the device forget its storage (an FTP
            // device its root folder): the index and icons go through an
            // opened one, or they land outside the storage.
            openDeviceForMedium({});
            saveIndexAfterMedium();
        }
        // Counted as done only after verification, so a medium that is retried never counts its
        // bytes twice; the next medium starts at current.
        doneBytes += mediumBytes;
        mediumStart = current;
        device->close(nullptr, false, true);
        return true;
    } catch (const CriticalMediaError& error) {
        // Kept so the caller can show the device's own error text.
        mediaError = error.text;
        undoMedium();
        makeMediumPending();
        return false;
    } catch (const CAbortedException&) {
        // Deleting a large run's files one by one would outlast the end of a
        // session; no index names them until the medium is done.
        undoMedium(true);
        throw;
    }
}

// A continuation entry standing at current was made for this medium's cut; it is removed along
// with its record, so the cut entry is written again from its own start.
void StoreOperation::makeMediumPending() {
    if (current != entries.end() && current->continuation) {
        continuations.erase(&*current);
        current = entries.erase(current);
    }
    // Every entry of the failed medium goes back to its starting offset, with its chunk cleared.
    for (Position position = mediumStart; position != current; ++position) resetEntry(*position);
    current = mediumStart;
}

ULONGLONG StoreOperation::startOffsetOf(const StoreEntry& entry) const {
    // Continuations resume at the offset where their disc was cut, and all other entries at 0;
    // at() throws for a continuation that has no record.
    return entry.continuation ? continuations.at(&entry).startOffset : 0;
}

void StoreOperation::resetEntry(StoreEntry& entry) {
    entry.source->close();
    (entry.continuation ? continuations.at(&entry).part : entry.chunk)->clear();
    entry.onMedium = false;
    entry.offset = startOffsetOf(entry);
    entry.lastWritten = 0;
}

void StoreOperation::saveIndexAfterMedium() {
    progressMode = 3;
    // The final index once every entry is written; with work left, only a multi-disc run saves an
    // intermediate one, and a single medium saves none.
    if (current == entries.end())
        saveFinalIndex();
    else if (device->isMultiDisk())
        saveIntermediateIndex();
}

void StoreOperation::saveFinalIndex() {
    progressMode = 3;
    // Set before saving, so a throw inside the save leaves it true; afterwards it records whether
    // the save failed.
    indexPending = true;
    if (storageInfo) storageInfo->getMetaData().incomplete = false;
    indexPending = !saveStorageInfo();
}

void StoreOperation::saveIntermediateIndex() {
    progressMode = 3;
    if (storageInfo) storageInfo->getMetaData().incomplete = true;
    // Marks the set incomplete; the result of this save is not checked.
    saveStorageInfo();
}

bool StoreOperation::transfersInParallel() const {
    // Parallel only with more than one worker, a single medium, and a device that supports it.
    return storeWorkers > 1 && !device->isMultiDisk() && device->transfersInParallel();
}

void StoreOperation::fillMedia() {
    // The parallel path is taken only when at least two entries remain.
    if (current != entries.end() && std::next(current) != entries.end() && transfersInParallel()) {
        ParallelStore(*this, storeWorkers).run();
        return;
    }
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
        // Stops at a disc's reserve limit, or when writeEntry reports a full disc or a cut entry.
        if (fitting == entries.end() || !writeEntry(fitting)) return;
    }
}

StoreOperation::Position StoreOperation::getFittingItem() {
    // The list's first entry always gets a try, and single-medium devices never stop here.
    if (!device->isMultiDisk() || current == entries.begin()) return current;
    // The reserve is a thirtieth of capacity capped at 128,000,000 bytes; 700,000,000 bytes of
    // capacity give 23,333,333.
    const ULONGLONG reserve = std::min<ULONGLONG>(device->getTotalSpace() / 30, 128000000ULL);
    return device->getFreeSpace() < reserve ? entries.end() : current;
}

bool StoreOperation::writeEntry(Position position) {
    int changedReads = 0;
    while (true) {
        try {
            return writeEntryOnce(position);
        } catch (const BackupInputSource::Exception& error) {
            rollbackEntry(position);
            // A source that changed while it was read is retried silently up to
            // kReadsOfAChangingSource − 1 times before the user is asked.
            if (error.changedWhileRead() && ++changedReads < kReadsOfAChangingSource) continue;
            changedReads = 0;
            const int answer = askAboutSource(*position->source, error.text);
            if (answer == kAbortAnswer) throw CAbortedException();
            if (answer == kRetryAnswer) continue;
            // Skipping returns true, so fillMedia goes on with the next entry.
            skipEntry(position, error.text);
            return true;
        } catch (const CriticalMediaError&) {
            throw;
        } catch (const BackupError& error) {
            rollbackEntry(position);
            if (!askRetryCancel(text(u"MsgWriteFailed") + u":" + error.text, false, false)) throw CAbortedException();
        }
    }
}

int StoreOperation::askAboutSource(BackupInputSource& source, const CString& failure) {
    const ShownFailure shown = shownFailure(source, failure);
    // The text is shown as it is when it already contains the name or there is no name; otherwise
    // ErrFileSystem combines the two.
    const bool named = shown.name.IsEmpty() || shown.text.Find(shown.name) >= 0;
    return askRetrySkipAbort(named ? shown.text : FormatString(text(u"ErrFileSystem"), shown.name, shown.text));
}

void StoreOperation::skipEntry(Position position, const CString& reason) {
    StoreEntry& entry = *position;
    // Left out of this run; the item keeps what was stored before.
    const ShownFailure shown = shownFailure(*entry.source, reason);
    if (silent != 2) logError(shown.name, shown.text);
    // Both totals are clamped at zero; the entry stays in the list, and current moves past it.
    itemTotal[entry.itemIndex] -= std::min(itemTotal[entry.itemIndex], entry.size);
    totalBytes -= std::min(totalBytes, entry.size);
    current = std::next(position);
    setProgressValue(0);
    progressMode = 3;
}

bool StoreOperation::writeEntryOnce(Position position) {
    StoreEntry& entry = *position;
    StoredPart part;
    // A first part opens the source and takes its size at that moment; see sizeToRead.
    part.sourceSize = sizeToRead(entry);
    const CString name = newFileName();
    currentChunkBytes = part.sourceSize - entry.offset;
    progressMode = 0;
    currentItem = entry.itemIndex;
    backup::WrapForwardReadSource wrapped(entry.source.get(), entry.offset, part.sourceSize - entry.offset);
    // Named before the store, so a failure can delete the partly written file.
    pendingFile = name;
    // current is moved past the entry and onMedium is set before storeFile, so a throw from it
    // leaves this entry inside the range that rollback and undo walk.
    current = std::next(position);
    entry.onMedium = true;
    part.name = name;
    part.result = device->storeFile(&wrapped, name, writePipe.get(), this, filesFolder(), &part.storedSize);
    // Measured from the wrapper's read position, so it is the source bytes this medium took, which
    // can be fewer than offered when a disc fills.
    part.consumed = wrapped.position() - entry.offset;
    // The digest filters of writePipe fill these strings during storeFile.
    part.checksum = checksumText;
    part.md5 = md5Text;
    return recordStored(position, part);
}

ULONGLONG StoreOperation::sizeToRead(StoreEntry& entry) {
    // The rest of an entry cut at the end of a disc goes on with the size
    // its first part was read with.
    return entry.offset == 0 ? entry.source->openToRead() : entry.size;
}

void StoreOperation::resizeEntry(StoreEntry& entry, ULONGLONG size) {
    ULONGLONG& item = itemTotal[entry.itemIndex];
    // The entry's old size is swapped for the new one in both totals; an item of 1,000 with an
    // entry going from 300 to 350 becomes 1,050.
    item = item - std::min(item, entry.size) + size;
    totalBytes = totalBytes - std::min(totalBytes, entry.size) + size;
    entry.size = size;
}

bool StoreOperation::recordStored(Position position, const StoredPart& part) {
    StoreEntry& entry = *position;
    // A file that changed since its scan is stored as it was when it was
    // opened, with the size it had then.
    if (part.sourceSize != entry.size) resizeEntry(entry, part.sourceSize);
    current = std::next(position);
    entry.onMedium = true;
    if (part.result == 0) {
        setProgressValue(0);
        // Nothing was stored: the entry becomes current again, and on a multi-disc device false
        // ends this disc.
        current = position;
        progressMode = 3;
        entry.onMedium = false;
        // A device that took nothing has failed; only a disc may just be full.
        if (!device->isMultiDisk()) throw CriticalMediaError(text(u"MsgWriteFailed"));
        return false;
    }
    // A device of one medium keeps nothing of a store the room cut off; one
    // that took nothing at all (an empty source too) has stored nothing.
    if (part.result == 2 && !device->isMultiDisk() &&
        (part.consumed == 0 || entry.offset + part.consumed < entry.size)) {
        current = position;
        entry.onMedium = false;
        if (itemNames && static_cast<size_t>(entry.itemIndex) < itemNames->size())
            notifyProgress((*itemNames)[entry.itemIndex], 0, 100);
        throw CriticalMediaError(text(u"MsgNotEnoughSpace"));
    }
    // Continuations share the chunk list of their first part, so this part's record goes on its
    // last chunk.
    FileChunk* last = lastChunk(entry.chunk);
    last->location.mediumLabel = currentLabel;
    last->location.fileName = part.name;
    last->compressed = compress;
    last->cipher = cipher;
    last->checksum = part.checksum;
    last->md5Hash = part.md5;
    last->storedSize = static_cast<int64_t>(part.storedSize);
    const ULONGLONG consumed = part.consumed;
    mediumBytes += consumed;
    itemWritten[entry.itemIndex] += consumed;
    entry.offset += consumed;
    entry.lastWritten = consumed;
    progressMode = 3;
    // A copy that reached the limit with the last byte of the source has
    // nothing left to carry to another medium.
    if (part.result == 2 && entry.offset < entry.size) {
        last->next = new FileChunk;
        // The copy is inserted right after the cut entry and carries its offset, size, source and
        // chunk list. Its record in continuations is keyed by its address, and false ends this
        // disc.
        current = entries.insert(current, entry);
        current->onMedium = false;
        current->continuation = true;
        continuations[&*current] = {entry.offset, last->next};
        return false;
    }
    // A finished entry leaves no pending file for the undo steps to delete, and its source is
    // closed.
    pendingFile.Empty();
    entry.source->close();
    return true;
}

void StoreOperation::rollbackEntry(Position position) {
    StoreEntry& entry = *position;
    // Deletes every stored file in the entry's chunk list, not only this medium's.
    for (FileChunk* chunk = entry.chunk; chunk; chunk = chunk->next)
        if (chunk->hasStoredFile()) device->deleteFile(chunk->location.fileName, filesFolder());
    entry.source->close();
    // Takes back everything credited for the entry, clamped at zero.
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
    // If current had moved just past this entry, it steps back so the entry is tried again.
    if (current != entries.begin() && std::prev(current) == position) current = position;
}

void StoreOperation::undoMedium(bool keepFinished) {
    // A medium that cannot be reached keeps its files; the counts still go back.
    bool reachable = false;
    try {
        // Open failures are swallowed, so the counts are reset even when the medium cannot be
        // reached.
        reachable = device->open(nullptr);
    } catch (const BackupError&) {
    } catch (const CEasyException&) {
    }
    // Files are deleted only in delete mode 2 on a medium that can be reached; otherwise mode 0
    // deletes nothing.
    const int mode = reachable ? device->getDeleteMode() : 0;
    if (mode == 2 && !pendingFile.IsEmpty()) {
        device->deleteFile(pendingFile, filesFolder());
        pendingFile.Empty();
    }
    for (Position position = mediumStart; position != current; ++position) {
        StoreEntry& entry = *position;
        if (!entry.onMedium) continue;
        if (mode == 2 && !keepFinished && entry.chunk->hasStoredFile())
            device->deleteFile(lastStoredChunk(entry.chunk)->location.fileName, filesFolder());
        ULONGLONG& written = itemWritten[entry.itemIndex];
        // Only this medium's bytes are subtracted, that is the offset beyond the entry's start;
        // the verified count is set equal to what is left.
        written -= std::min(written, entry.offset - startOffsetOf(entry));
        itemVerified[entry.itemIndex] = written;
    }
    device->close(nullptr, true, false);
}

void StoreOperation::closeMedium() {
    // The close is reported as one step covering the medium's bytes.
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
        passed = transfersInParallel() ? ParallelVerify(*this, storeWorkers).run() : verifyEntries();
    } catch (const CEasyException&) {
        passed = false;
    } catch (const CriticalMediaError&) {
        passed = false;
    }
    device->close(nullptr, true, false);
    return passed;
}

bool StoreOperation::verifyEntries() {
    for (Position position = mediumStart; position != current; ++position) {
        StoreEntry& entry = *position;
        if (!entry.onMedium) continue;
        // On a multi-disc device the part on this disc is checked; on a single medium, the entry's
        // first chunk.
        const FileChunk* chunk = device->isMultiDisk() ? lastStoredChunk(entry.chunk) : entry.chunk;
        currentItem = entry.itemIndex;
        currentChunkBytes = entry.lastWritten;
        if (!verifyChunk(*chunk, entry.source->getName())) return false;
        itemVerified[entry.itemIndex] += entry.lastWritten;
    }
    return true;
}

bool StoreOperation::verifyChunk(const FileChunk& chunk, const CString& sourceName) {
    // Data read back is discarded; only the digests that the pipe computes are kept.
    NullOutputTarget target(sourceName);
    if (!device->restoreFile(chunk.location.fileName, &target, verifyPipe.get(), this, filesFolder(), nullptr))
        return false;
    // Both the checksum and the MD5 must match the values recorded when the chunk was stored.
    return chunk.checksum == checksumText && chunk.md5Hash == md5Text;
}

void StoreOperation::setProgress(ULONGLONG done, const CString& text1, const CString& text2) {
    checkAborted();
    // All ones stands for the whole of total.
    if (done == ~0ULL) done = total;
    const bool perItem = itemNames && currentItem >= 0 && static_cast<size_t>(currentItem) < itemNames->size() &&
                         static_cast<size_t>(currentItem) < itemTotal.size();
    // Mode 0 is writing and mode 2 is verifying; in both, the item's bar adds this chunk's share
    // to what earlier chunks completed, and every other mode updates only the status text.
    if (progressMode == 0) {
        if (!text1.IsEmpty()) notifyStatus(text1, text2);
        if (perItem)
            notifyProgress((*itemNames)[currentItem], share(itemWritten[currentItem], currentChunkBytes, done, total),
                           itemTotal[currentItem]);
    } else if (progressMode == 2) {
        notifyStatus(text(u"MsgVerifyingItem"), text2);
        if (perItem)
            notifyProgress((*itemNames)[currentItem], share(itemVerified[currentItem], currentChunkBytes, done, total),
                           itemTotal[currentItem]);
    } else if (!text1.IsEmpty()) {
        notifyStatus(text1, text2);
    }
    // The overall bar is reported on every call, whatever the mode.
    notifyProgress(u"%TOTAL%", done, total);
}
