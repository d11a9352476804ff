/*
 * Converts a legacy Outlook 97 item into one converted record whose single chunk is the item's
 * data file, and adds that record under the parent record. makeConvertedRecord builds the record
 * and hands back its ConvertedRecord view. Convert fills in the name and write time, then the
 * chunk produced by FileChunkConverter.
 */
#include "Outlook97BackupItemConverter.h"

#include "FileChunkConverter.h"
#include "backup/ConvertedRecord.h"
#include "backup/StorableItemFactory.h"
#include "shared/Trace.h"

namespace old_format_support {

std::unique_ptr<StorableItem> makeConvertedRecord(DWORD type, ConvertedRecord*& converted) {
    std::unique_ptr<StorableItem> record(createItemAs<StorableItem>(type, nullptr, false));
    // The cast fails both when the factory yields nothing and when its class is not a
    // ConvertedRecord; either way the caller gets ConversionError rather than a null view.
    converted = dynamic_cast<ConvertedRecord*>(record.get());
    if (!converted) throw ConversionError("no record class for the mail item type " + std::to_string(type));
    return record;
}

bool Outlook97BackupItemConverter::Convert(const xercesc::DOMElement* element, PlannedRecord& parent) {
    if (!element)
        throw std::runtime_error("[ Outlook97BackupItemConverter::Convert ] Invalid parameters (NULL pointers)");
    const LegacyItem item = LegacyItem::read(element, "Outlook97BackupItemConverter::Convert");
    try {
        const RelativePath data{{u"outlook97.data"}};
        FILETIME creation{}, lastAccess{}, lastWrite{};
        // Only the last-write time is used; it becomes the record's time beside the name
        // "outlook97.data".
        GetFileAttributes(item.storingName, data, FileChunkConverter::chunkName(item.storingName, data), &creation,
                          &lastAccess, &lastWrite);
        ConvertedRecord* converted = nullptr;
        std::unique_ptr<StorableItem> record = makeConvertedRecord(Outlook97ItemType, converted);
        converted->setInfo({{}, data.last(), lastWrite});
        converted->setChunk(
            FileChunkConverter(plan).Convert(item.storingName, data, item.compressed, item.encrypted).release());
        parent.add(std::move(record));
        return true;
    } catch (const ConversionError&) {
        throw;
    } catch (const std::exception& error) {
        trace(u"[ Outlook97BackupItemConverter::Convert ] catch std::exception, error report : %s", error.what());
        return false;
    }
}

}  // namespace old_format_support
