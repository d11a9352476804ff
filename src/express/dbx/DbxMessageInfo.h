#pragma once
// A message record of a folder's message file: the message's flags (field 1)
// and the offset of the first block of its text (field 4).
#include "DbxIndexedInfo.h"

namespace dbx_files {

class DbxMessageInfo : public DbxIndexedInfo {
public:
    using DbxIndexedInfo::DbxIndexedInfo;

    const char* getFieldName(int index) const override;
    int getFieldType(int index) const override;
};

}  // namespace dbx_files
