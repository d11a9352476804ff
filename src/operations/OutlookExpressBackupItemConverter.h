#pragma once
// A legacy Outlook Express item ("///E/"): an "olex" record with an "xfld"
// record per mail folder, each holding the folder file's one chunk.
#include "ItemConverter.h"

namespace old_format_support {

class OutlookExpressBackupItemConverter : public ItemConverter {
public:
    using ItemConverter::ItemConverter;

    bool Convert(const xercesc::DOMElement* element, PlannedRecord& parent);
    void AddMailFolderList(const CString& additionalInfo, const CString& storingName, bool compressed, bool encrypted,
                           PlannedRecord& itemRecord);
    // False when the token was skipped (reported to trace).
    bool CreateFolderItem(const CString& token, const CString& storingName, bool compressed, bool encrypted,
                          PlannedRecord& itemRecord);
    // identity + "/" + folder + ">" + path of the folder's mail file.
    static bool ParseFolderToken(const CString& token, CString& folderPath, CString& identity, CString& fileName);
};

}  // namespace old_format_support
