#pragma once
// A folder record of "Folders.dbx": the folder's index (field 0), its
// parent's index (1), its name (2) and the name of its message file (3).
#include "DbxIndexedInfo.h"

namespace dbx_files {

class DbxFolderInfo : public DbxIndexedInfo {
public:
    using DbxIndexedInfo::DbxIndexedInfo;

    const char* getFieldName(int index) const override;
    int getFieldType(int index) const override;
};

}  // namespace dbx_files
