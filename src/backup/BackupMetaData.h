#pragma once
// The storage-wide "///BSI///" record: the backup set the storage belongs
// to, the generation of this index within the set, whether the set was
// complete when it was written, and when each top-level item was last
// stored. Its data is zero-filled to 4096 bytes so that it is rewritten in
// place, and ends with at least 8 zero bytes, where the index marks that all
// its records carry checks (see FileStorageIndex.h).
#include <cstdint>
#include <map>

#include "StorableItem.h"
#include "platform/text/CString.h"

class BackupMetaData : public StorableItem {
public:
    static constexpr const char16_t* kRecordName = u"///BSI///";

    DWORD getType() const override { return MetaDataType; }
    // Writing counts the index id up and records the set and index in the
    // current user's profile ("Last Backup Set Id", "Last Index Id").
    void serialize(std::string& data, CString& name) override;
    void setMetaData(const std::string& data, const CString& name) override;

    // A new backup set: the profile's last set id + 1 and a new GUID.
    void init();
    // Seconds since 1970 UTC; an absent key is added with 0.
    int64_t getValue(const CString& key);
    void setValue(const CString& key, int64_t time);

    // Keys of file-system paths are exact; special item paths fold A-Z, as
    // they always compare.
    static CString mapKey(const CString& key);

    DWORD setId = 0;
    DWORD indexId = 0;
    CString setGuid;
    // The disc count of a set spanning discs (the last disc's number); 0 on
    // every other storage.
    int mode = 0;
    bool incomplete = true;
    std::map<CString, int64_t> times;
};
