/*
 * Restores messages from a mail item's backup in two phases. restore() first hands the legacy item
 * the selected folders it stored, then the accounts item, then walks the record's message maps.
 * Each map that holds a selected folder adds that folder's keys to restoreMap and queues every
 * data chunk below it into a temporary file. Later, restoreNotification reads one such file entry
 * by entry and passes the wanted messages to an OERestorer. It relies on restoreMap and
 * restoreIdentities, which restore() sets, so restore() must run first.
 */
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "OEBackupItem2.h"
#include "OEChangeMonitor.h"
#include "OERestorer.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileInputSource.h"
#include "backup/FileOutputTarget.h"
#include "backup/ISerializer.h"
#include "backup/ProgressInfo.h"
#include "operations/RestoreOperation.h"
#include "shared/EasyException.h"
#include "shared/MailClientMessageId.h"
#include "shared/TempFiles.h"
#include "xml/LangDictionary.h"

namespace OutlookX {
namespace {

constexpr const char16_t* kDataName = u"Outlook Express data";

// The texts go to the log as they stand, untranslated.
[[noreturn]] void failInvalid() {
    throw CEasyException(u"[OEBackupItem2::restoreNotification] <error> Invalid message data file", false);
}

[[noreturn]] void failRead() {
    throw CEasyException(u"[OEBackupItem2::restoreNotification] <error> Can't read message data file", false);
}

// Reads the entries of a data file in order. Every length is checked in 64
// bits against what is left before anything is read or allocated, so a
// crafted length can neither wrap nor ask for more than the file holds.
class EntryReader {
public:
    // left_ starts at the file size and shrinks with every take and skip; the file has ended when
    // it reaches zero.
    explicit EntryReader(BackupInputSource& source) : source_(source), left_(source.getSize()) {}

    bool atEnd() const { return left_ == 0; }

    // The four bytes are put together low byte first: 05 00 00 00 gives 5.
    uint32_t readPathLength() {
        BYTE bytes[4];
        take(bytes, sizeof bytes);
        return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
               static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    }

    CString readPath(uint32_t units) {
        // The length is doubled in 64 bits. A count of 0xFFFFFFFF gives 0x1FFFFFFFE rather than
        // wrapping, and checked rejects it unless that much is left.
        std::vector<BYTE> bytes(checked(2 * static_cast<uint64_t>(units)));
        take(bytes.data(), bytes.size());
        std::u16string text(units, u'\0');
        // Each unit is its low byte followed by its high byte: 0x34 0x12 gives 0x1234.
        for (uint32_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return CString(std::move(text));
    }

    MessageHeader readHeader() {
        BYTE bytes[MessageHeader::kSize];
        take(bytes, sizeof bytes);
        ISerializer in(bytes, sizeof bytes);
        MessageHeader header;
        header.serialize(in);
        // This only checks that the message fits in what is left and does not consume it.
        // readMessage reads it and skip moves past it.
        checked(header.size);
        return header;
    }

    // The message after its header, into a buffer that only grows.
    const BYTE* readMessage(uint32_t size, std::vector<BYTE>& buffer) {
        // readMessage reads at offset_ without moving it and has no bounds check of its own, so it
        // must follow readHeader, whose check covered this size.
        if (buffer.size() < size) buffer.resize(size);
        if (!source_.read(buffer.data(), size, offset_)) failRead();
        return buffer.data();
    }

    // skip has no check of its own. Callers pass only lengths that checked has already accepted.
    void skip(uint64_t size) {
        offset_ += size;
        left_ -= size;
    }

private:
    uint64_t checked(uint64_t length) const {
        if (length > left_) failInvalid();
        return length;
    }

    void take(BYTE* buffer, uint64_t length) {
        checked(length);
        if (!source_.read(buffer, length, offset_)) failRead();
        skip(length);
    }

    BackupInputSource& source_;
    uint64_t left_;
    uint64_t offset_ = 0;
};

// Lets RestoreEntries write through any MessageSink, while the real restore goes to an OERestorer
// built from the identity map.
class RestorerSink : public OEBackupItem2::MessageSink {
public:
    explicit RestorerSink(IdentityMap identities) : restorer_(std::move(identities)) {}
    bool PrepareRestoreMessage(const MessageHeader& header, const OEFolderPath& path) override {
        return restorer_.PrepareRestoreMessage(header, path);
    }
    void RestoreMessage(const MessageHeader& header, const void* bytes) override {
        restorer_.RestoreMessage(header, bytes);
    }

private:
    OERestorer restorer_;
};

// Queues each data chunk below a stored map into a temporary file of its
// own; the item keeps the chunks for the operation to read.
void queueChunks(OEBackupItem2& item, RestoreOperation* operation, const Index::FileStorageIndex::iterator& mapRecord) {
    Index::FileStorageIndex* index = item.storage->getIndex();
    for (auto child = index->begin(mapRecord); !child.isEnd(); ++child) {
        // Children that are not chunks, or that fail to load, are passed over.
        if (child.getSign() != ChunkType) continue;
        std::shared_ptr<FileChunk> chunk(child.createItemAs<FileChunk>(item.storage));
        if (!chunk) continue;
        // The finish step gets only a raw pointer, so restoreChunks keeps each chunk alive until
        // the operation reads it.
        item.restoreChunks.push_back(chunk);
        operation->queueFinishStep(new TempFileOutputTarget(Util::GetTempFileName(u"OE"), kDataName), chunk.get(),
                                   &item);
    }
}

// A run's data file is fetched only when its map holds a selected folder,
// and then once.
void queueMap(OEBackupItem2& item, RestoreOperation* operation, const Index::FileStorageIndex::iterator& mapRecord) {
    // The map is freed when the function returns; only its keys are copied into restoreMap.
    const std::unique_ptr<MessageMap> map(mapRecord.createItemAs<MessageMap>(item.storage));
    if (!map) return;
    bool queued = false;
    // For example, a map with selected folders A and B adds the keys of both, but queues its
    // chunks once. A map with no selected folder queues nothing.
    for (const auto& [folder, keys] : map->Folders()) {
        if (!item.selectedFolders.count(folder)) continue;
        item.restoreMap.AddAll(folder, keys);
        if (!queued) queueChunks(item, operation, mapRecord);
        queued = true;
    }
}

}  // namespace

void OEBackupItem2::restore(RestoreOperation* operation, iterator record) {
    if (legacyItem) {
        std::set<OEFolderPath> stored;
        CollectLegacyFolders(stored, record);
        // Only folders that are both stored and selected are handed on, and the legacy restore is
        // not called at all when there are none.
        std::set<OEFolderPath> wanted;
        for (const OEFolderPath& folder : stored)
            if (selectedFolders.count(folder)) wanted.insert(folder);
        if (!wanted.empty()) {
            legacyItem->SetRestoreFolders(wanted);
            legacyItem->RestoreToStore(operation, FindLegacyChildRecord(record));
        }
    }
    if (legacy) return;
    if (accountsItem) accountsItem->restore(operation, FindChildRecord(record, GetAccountsItemType()));
    // Both are cleared first, so that calling restore again neither keeps earlier keys nor holds
    // chunks from an earlier call.
    restoreChunks.clear();
    restoreMap = MessageMap();
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    // An end record means nothing was stored, so no maps are walked.
    if (index && !record.isEnd()) {
        for (iterator child = index->begin(index->getIterator(record)); !child.isEnd(); ++child)
            if (child.getSign() == MessageMapType) queueMap(*this, operation, child);
    }
    // Built after the queueing; restoreNotification copies it into each file's restorer.
    restoreIdentities = MakeIdentityMap(true);
}

OEBackupItem2::iterator OEBackupItem2::FindLegacyChildRecord(iterator record) {
    // A legacy item's own record is the old item's record; otherwise the old item is a child
    // record.
    return legacy ? record : FindChildRecord(record, OutlookExpressItemType);
}

void OEBackupItem2::restoreNotification(RestoreOperation*, BackupOutputTarget* target) {
    // Folder watching is stopped for the whole restore and started again on return if it is still
    // wanted.
    const OEChangeMonitorRestart paused;
    auto* file = dynamic_cast<TempFileOutputTarget*>(target);
    // Only the TempFileOutputTarget objects queued in queueChunks are expected here.
    if (!file) throw std::logic_error("[ OEBackupItem2::restoreNotification ] no temporary file target");
    // Closed before the same file is opened again for reading.
    file->close();
    FileInputSource source(file->fileName(), file->getName());
    if (ProgressInfo* progress = storage ? storage->getCurrentOperation() : nullptr)
        progress->setProgress(0, CLangDictionary::Translate(u"MsgScanningItem"),
                              CLangDictionary::Translate(MapMessageIdForMailClient(u"MsgOutlookExpressFolders")));
    RestorerSink sink(restoreIdentities);
    RestoreEntries(source, restoreMap, sink);
}

void OEBackupItem2::RestoreEntries(BackupInputSource& source, const MessageMap& wanted, MessageSink& sink) {
    EntryReader reader(source);
    std::vector<BYTE> buffer;
    // Every entry's path and header are read even when the message is not wanted, since they are
    // the only way to reach the next entry.
    while (!reader.atEnd()) {
        const uint32_t units = reader.readPathLength();
        const OEFolderPath path(reader.readPath(units));
        const MessageHeader header = reader.readHeader();
        // The message bytes are read only when the key is wanted and the sink accepts it. In every
        // case skip then moves past the message's header.size bytes, say 100 bytes for a 100-byte
        // message.
        if (wanted.Contains(path, header.key) && sink.PrepareRestoreMessage(header, path))
            sink.RestoreMessage(header, reader.readMessage(header.size, buffer));
        reader.skip(header.size);
    }
}

}  // namespace OutlookX
