#pragma once
// A legacy Outlook item ("///O/"): an "msol" record whose data is an XML
// text naming the item's mail folders, and a chunk record below it per old
// data file "outlook*.*".
#include "ItemConverter.h"
#include "xml/XmlDocument.h"

namespace old_format_support {

class OutlookBackupItemConverter : public ItemConverter {
public:
    using ItemConverter::ItemConverter;

    bool Convert(const xercesc::DOMElement* element, PlannedRecord& parent);
    // The record data the item reads: the UTF-16LE text of the element,
    // zero-padded to a multiple of 16384 bytes.
    std::string MakeRecordData(const LegacyItem& item);
    void AddFoldersList(const CString& additionalInfo, int64_t backupTime, xercesc::DOMDocument* document);
    void AddFileChunkList(const CString& storingName, bool encrypted, bool compressed, PlannedRecord& itemRecord);

private:
    xercesc::DOMElement* element = nullptr;
};

// The OLE automation date of a time (seconds since 1970 UTC) in local time,
// as the decimal text of its bits; "0" when the local time is unknown.
CString localDateText(int64_t seconds);

}  // namespace old_format_support
