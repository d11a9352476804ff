#pragma once
// The record of one Outlook folder ("ofld", below the mail item's record):
// the keys of the items earlier backups copied from it, so that a later
// backup copies an item again only when it is new or changed.
#include <map>

#include "backup/FileStorageIndex.h"
#include "backup/StorableItem.h"
#include "platform/com/ComVariant.h"

class BackupStorageInfo;

namespace Outlook {

// Code unit by code unit, then the shorter first; a null text first.
struct KeyTextLess {
    bool operator()(const _bstr_t& a, const _bstr_t& b) const;
};

class MSOutlookFolderItem : public StorableItem {
public:
    using iterator = Index::FileStorageIndex::iterator;
    // A key is 48 hexadecimal digits standing for 24 bytes.
    static constexpr size_t kKeyBytes = 24;

    // For the item factory: empty until setMetaData.
    explicit MSOutlookFolderItem(BackupStorageInfo* storage);
    // A folder without a stored record: it is always written.
    MSOutlookFolderItem(const CString& name, BackupStorageInfo* storage);

    DWORD getType() const override { return OutlookFolderType; }
    // The key count, the keys in key order, filler to whole 4096-byte blocks.
    void serialize(std::string& data, CString& name) override;
    // Throws std::runtime_error "serialization error: not enough data" for
    // data shorter than its count says, before anything is allocated.
    void setMetaData(const std::string& data, const CString& name) override;

    bool HasItem(const _bstr_t& key) const;
    void AddItem(const _bstr_t& key);
    // Inserts the record as the parent's first child, or rewrites it in
    // place; only when changed, and it stays changed.
    void storeToIndex(iterator parent);

    CString name;
    std::map<_bstr_t, bool, KeyTextLess> keys;
    iterator position;
    BackupStorageInfo* storage;
    bool changed;
};

}  // namespace Outlook
