/*
 * Keeps, per folder path, a set of message keys, and writes or reads them as one byte record.
 * serialize writes the folders in map order. setMetaData reads a record and merges it into what
 * the map holds through GetKeys. Add, AddAll and Merge also go through GetKeys, so each of them
 * creates a folder on first use.
 */
#include "MessageMap.h"

#include <stdexcept>

#include "backup/ISerializer.h"
#include "backup/OSerializer.h"

namespace OutlookX {

namespace {

// 16, the digest's size; each key is written and read as that many raw bytes.
constexpr DWORD kKeySize = sizeof(OEStore::MessageKey::bytes);

}  // namespace

void MessageMap::serialize(std::string& data, CString& name) {
    name = name_;
    // The record is rebuilt from scratch on every call.
    data.clear();
    OSerializer out(data);
    DWORD folderCount = static_cast<DWORD>(folders_.size());
    out.ioInt(folderCount);
    for (auto& [path, keys] : folders_) {
        CString text = path.ToString();
        out.ioString(text);
        DWORD keyCount = static_cast<DWORD>(keys.size());
        out.ioInt(keyCount);
        for (OEStore::MessageKey key : keys) out.ioRaw(key.bytes.data(), kKeySize);
    }
}

void MessageMap::setMetaData(const std::string& data, const CString& name) {
    name_ = name;
    ISerializer in(data);
    // Each folder consumes at least its path length and key count, and each
    // key its 16 bytes, so a huge count runs out of data instead of
    // allocating anything; what was read before the cut stays.
    DWORD folderCount = 0;
    in.ioInt(folderCount);
    for (DWORD i = 0; i < folderCount; ++i) {
        CString text;
        in.ioString(text);
        // The folder is created before its keys are read, so a record cut off during the keys
        // still leaves the folder, possibly empty.
        MessageKeySet& keys = GetKeys(OEFolderPath(text));
        DWORD keyCount = 0;
        in.ioInt(keyCount);
        for (DWORD k = 0; k < keyCount; ++k) {
            OEStore::MessageKey key;
            in.ioRaw(key.bytes.data(), kKeySize);
            keys.insert(key);
        }
    }
}

bool MessageMap::Contains(const OEFolderPath& path, const OEStore::MessageKey& key) const {
    // find rather than operator[], which would add the folder.
    const auto found = folders_.find(path);
    return found != folders_.end() && found->second.contains(key);
}

void MessageMap::Add(const OEFolderPath& path, const OEStore::MessageKey& key) {
    GetKeys(path).insert(key);
}

void MessageMap::AddAll(const OEFolderPath& path, const MessageKeySet& keys) {
    GetKeys(path).insert(keys.begin(), keys.end());
}

void MessageMap::Merge(const MessageMap& other) {
    for (const auto& [path, keys] : other.folders_) AddAll(path, keys);
}

MessageKeySet& MessageMap::GetKeys(const OEFolderPath& path) {
    return folders_[path];
}

}  // namespace OutlookX
