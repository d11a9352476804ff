#pragma once
// A legacy file item, and each file inside a legacy folder item, as a
// 'file' record with its one chunk. The record class belongs to the file
// backup area: it is made by type code and given its record data.
#include "ItemConverter.h"

namespace old_format_support {

class FileBackupItemConverter : public ItemConverter {
public:
    using ItemConverter::ItemConverter;

    bool Convert(const xercesc::DOMElement* element, PlannedRecord& parent);
    // `name` is relative to the data folder S; the record is named by
    // childPath (folder, name).
    bool ConvertFile(const CString& storingName, const CString& folder, const RelativePath& name, bool encrypted,
                     bool compressed, CString iconKey, PlannedRecord& parent);
};

// The last component of a legacy path ("\" or "/" separated).
CString lastComponent(const CString& path);
// A child's path below a legacy folder: joined with "/" below a native
// path ("/..."), else with "\" as the old program named its items.
CString childPath(const CString& folder, const RelativePath& relative);

}  // namespace old_format_support
