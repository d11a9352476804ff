#pragma once
// A legacy Outlook 97 item ("///97/"): its data file "outlook97.data" as
// the one chunk of an "ol97" record.
#include "ItemConverter.h"

class ConvertedRecord;

namespace old_format_support {

class Outlook97BackupItemConverter : public ItemConverter {
public:
    using ItemConverter::ItemConverter;

    // False when the item was skipped (reported to trace).
    bool Convert(const xercesc::DOMElement* element, PlannedRecord& parent);
};

// A new record of the code's class that takes converted data; throws
// ConversionError when no area registered one.
std::unique_ptr<StorableItem> makeConvertedRecord(DWORD type, ConvertedRecord*& converted);

}  // namespace old_format_support
