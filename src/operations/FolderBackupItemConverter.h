#pragma once
// A legacy folder item as a 'fldr' record per folder level, with a 'file'
// record per data file below it. The data files are found in the data
// folder S and in its digest folder S + "_hash", so files an interrupted
// run already moved are still converted.
#include "ItemConverter.h"

namespace old_format_support {

class FolderBackupItemConverter : public ItemConverter {
public:
    using ItemConverter::ItemConverter;

    bool Convert(const xercesc::DOMElement* element, PlannedRecord& parent);
    bool SubConvert(const CString& storingName, const CString& folderPath, const RelativePath& sub, bool encrypted,
                    bool compressed, const CString& iconRef, PlannedRecord& parent);
};

// The data entries of one level of a legacy item: name -> is a folder.
// Throws ConversionError when a folder cannot be listed or an entry is a
// file in one folder and a folder in the other.
std::map<CString, bool> listDataEntries(ConversionPlan& plan, const CString& storingName, const RelativePath& sub);

}  // namespace old_format_support
