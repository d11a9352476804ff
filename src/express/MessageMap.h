#pragma once
// The "oemm" record: which messages of which mail folders one backup run
// stored. Later runs merge every stored map so that each message is stored
// once; the restore walks it to find the messages of the chosen folders.
#include <map>
#include <set>
#include <string>

#include "MessageKey.h"
#include "backup/StorableItem.h"
#include "shared/OEFolderPath.h"

namespace OutlookX {

using MessageKeySet = std::set<OEStore::MessageKey>;
// Ordered by OEFolderPath::operator<, so paths that differ only in case are
// one folder.
using MessageFolderMap = std::map<OEFolderPath, MessageKeySet>;

class MessageMap : public StorableItem {
public:
    DWORD getType() const override { return MessageMapType; }
    // The folder count, then per folder its path's text form (byte count,
    // UTF-16LE), its key count and its keys in ascending order.
    void serialize(std::string& data, CString& name) override;
    // Adds the record's folders and keys to what the map holds. A record cut
    // short throws std::runtime_error "serialization error: not enough data"
    // and leaves what was read before it.
    void setMetaData(const std::string& data, const CString& name) override;

    // Creates nothing.
    bool Contains(const OEFolderPath& path, const OEStore::MessageKey& key) const;
    void Add(const OEFolderPath& path, const OEStore::MessageKey& key);
    void AddAll(const OEFolderPath& path, const MessageKeySet& keys);
    void Merge(const MessageMap& other);
    // The folder's set, created empty for a new folder.
    MessageKeySet& GetKeys(const OEFolderPath& path);
    const MessageFolderMap& Folders() const { return folders_; }

    // The decimal number of the run that wrote the map.
    const CString& GetName() const { return name_; }
    void SetName(const CString& name) { name_ = name; }

private:
    CString name_;
    MessageFolderMap folders_;
};

}  // namespace OutlookX
