/*
 * Backs up the registry key with every mail identity's settings as one registry export file.
 * update exports the key to a temporary file and compares the export's size with the size recorded
 * last time to decide whether it must be stored; backup exports again and adds that file as the
 * item's chunk. restore queues the stored chunk into a temporary file, and restoreNotification
 * then replaces the key from it. The recorded size and the chunk chain are kept across runs
 * through serialize.
 */
#include "OutlookExpressAccounts.h"

#include <stdexcept>

#include "backup/FileInputSource.h"
#include "backup/FileOutputTarget.h"
#include "operations/BackupOperation.h"
#include "operations/ChunkOperation.h"
#include "operations/RestoreOperation.h"
#include "platform/registry/Registry.h"
#include "shared/BackupErrors.h"
#include "shared/File.h"
#include "shared/TempFiles.h"
#include "xml/LangDictionary.h"

namespace Outlook {

namespace {

// The full key path with its root name, the form both the export and the replacement take.
constexpr char16_t kIdentitiesKey[] = u"HKEY_CURRENT_USER\\Identities";

}  // namespace

void OutlookExpressAccounts::serialize(Serializer* serializer) {
    if (!serializer) throw std::runtime_error("[ OutlookExpressAccounts::serialize ] serializer pointer is NULL");
    // The size goes first and the chunk chain after it; reading and writing use this one order.
    serializer->ioInt64(exportSize);
    serializeChunkChain(*serializer, chunk);
}

void OutlookExpressAccounts::forEachChunk(ChunkOperation* operation, iterator) {
    // processed limits the chunk to one visit per pass, and an item without a chunk has nothing to
    // visit.
    if (processed || !chunk) return;
    processed = true;
    operation->processChunk(chunk.get(), this);
}

std::shared_ptr<TempFileInputSource> OutlookExpressAccounts::ExportIdentities() {
    const CString file = Util::GetTempFileName(u"oe_");
    if (platform::registry::exportRegFile(file, kIdentitiesKey) != ERROR_SUCCESS) {
        Util::File::Remove(file, true);
        return nullptr;
    }
    return std::make_shared<TempFileInputSource>(file, CString());
}

// Change is judged by size only: e.g. a recorded size of 1200 and a new export of 1350 mark the
// key changed, as does a missing chunk; a changed flag already set stays set.
bool OutlookExpressAccounts::update(iterator) {
    if (!isSelected()) return false;
    std::shared_ptr<TempFileInputSource> source = ExportIdentities();
    if (!changed) {
        if (!source) return false;
        changed = static_cast<int64_t>(source->getSize()) != exportSize || !chunk;
    }
    if (source) {
        // The size before update is kept so that backup can put it back if the new export is not
        // stored.
        recordedSize_ = exportSize;
        exportSize = static_cast<int64_t>(source->getSize());
    }
    return changed;
}

void OutlookExpressAccounts::backup(BackupOperation* operation, iterator) {
    if (processed || !isSelected()) return;
    processed = true;
    // processed is set even when nothing changed, so later calls in the same pass do nothing.
    if (!changed) return;
    std::shared_ptr<TempFileInputSource> source = ExportIdentities();
    if (!source) return;
    // Read before the source is moved into addChunk, which leaves the local pointer empty.
    const int64_t size = static_cast<int64_t>(source->getSize());
    if (FileChunk* added = operation->addChunk(std::move(source))) {
        replaceChunk(operation, added);
        exportSize = size;
    } else if (recordedSize_) {
        exportSize = *recordedSize_;
    }
}

void OutlookExpressAccounts::restore(RestoreOperation* operation, iterator) {
    if (!isSelected() || !chunk) return;
    // The chunk is written to a new temporary file; restoreNotification receives that target once
    // the data is there.
    operation->queueFinishStep(new TempFileOutputTarget(Util::GetTempFileName(u"oe_"), u"Temporary File"), chunk.get(),
                               this);
}

void OutlookExpressAccounts::restoreNotification(RestoreOperation*, BackupOutputTarget* target) {
    auto* file = dynamic_cast<FileOutputTarget*>(target);
    if (!file) throw std::logic_error("[ OutlookExpressAccounts::restoreNotification ] no file target");
    // Closed first, so the whole file is written out before the registry reads it.
    file->close();
    // Only the key goes back, whole or not at all: the identities' mail
    // folders stay as they are, and a damaged export changes nothing.
    if (const LONG result = platform::registry::replaceKeyFromRegFile(file->fileName(), kIdentitiesKey);
        result != ERROR_SUCCESS)
        throw BackupError(FormatString(CLangDictionary::Translate(u"ErrCantRestoreAccountsDataFor"), u"Identities"),
                          result);
}

}  // namespace Outlook
