/*
 * Stores the keys of one Outlook folder as a binary record. serialize writes the key count, then
 * 24 bytes per key taken from its first 48 hex digits, padded to whole 4096-byte blocks;
 * setMetaData reads them back as hex text. HasItem and AddItem look up and grow the set, and
 * storeToIndex writes the record to the storage index only when it has changed.
 */
#include "MSOutlookFolderItem.h"

#include <algorithm>
#include <array>

#include "backup/BackupStorageInfo.h"
#include "backup/ISerializer.h"
#include "backup/OSerializer.h"
#include "shared/HexText.h"

namespace Outlook {

namespace {

constexpr size_t kBlock = 4096;
constexpr char kFiller = 0x6F;
constexpr size_t kKeyDigits = 2 * MSOutlookFolderItem::kKeyBytes;

// A key shorter than 48 digits becomes 24 zero bytes, and a longer one keeps its first 48 digits,
// so such keys can merge into one after a reload.
std::array<BYTE, MSOutlookFolderItem::kKeyBytes> keyBytes(const _bstr_t& key) {
    std::array<BYTE, MSOutlookFolderItem::kKeyBytes> bytes{};
    if (key.length() >= kKeyDigits) hexDecode(CString(key, static_cast<int>(kKeyDigits)), bytes.data(), bytes.size());
    return bytes;
}

}  // namespace

bool KeyTextLess::operator()(const _bstr_t& a, const _bstr_t& b) const {
    const char16_t* textA = a;
    const char16_t* textB = b;
    if (!textA || !textB) return !textA && textB;
    return std::u16string_view(textA, a.length()) < std::u16string_view(textB, b.length());
}

MSOutlookFolderItem::MSOutlookFolderItem(BackupStorageInfo* storage) : storage(storage), changed(false) {}

MSOutlookFolderItem::MSOutlookFolderItem(const CString& name, BackupStorageInfo* storage)
    : name(name), storage(storage), changed(true) {}

void MSOutlookFolderItem::serialize(std::string& data, CString& recordName) {
    recordName = name;
    data.clear();
    OSerializer out(data);
    DWORD count = static_cast<DWORD>(keys.size());
    out.ioInt(count);
    for (const auto& entry : keys) {
        std::array<BYTE, kKeyBytes> bytes = keyBytes(entry.first);
        out.ioRaw(bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    // Three keys give 4 + 72 = 76 bytes, padded with filler to 4096; no keys still give one whole
    // block.
    data.resize((data.size() + kBlock - 1) / kBlock * kBlock, kFiller);
}

void MSOutlookFolderItem::setMetaData(const std::string& data, const CString& recordName) {
    name = recordName;
    ISerializer in(data);
    const DWORD count = in.read4();
    // A damaged count must not make the reader run past the data.
    if (in.bytesLeft() / kKeyBytes < count) throw std::runtime_error("serialization error: not enough data");
    keys.clear();
    for (DWORD i = 0; i < count; ++i) {
        std::array<BYTE, kKeyBytes> bytes{};
        in.ioRaw(bytes.data(), static_cast<DWORD>(bytes.size()));
        const CString text = bytesToHex(bytes.data(), bytes.size());
        keys.emplace(_bstr_t(text.GetString()), true);
    }
}

bool MSOutlookFolderItem::HasItem(const _bstr_t& key) const {
    return keys.count(key) != 0;
}

void MSOutlookFolderItem::AddItem(const _bstr_t& key) {
    // Marks the record changed even when the key was already there.
    changed = true;
    keys[key] = true;
}

void MSOutlookFolderItem::storeToIndex(iterator parent) {
    if (!changed) return;
    Index::FileStorageIndex* index = storage->getIndex();
    // A record with no position is inserted under `parent`; otherwise the stored one is rewritten
    // at its position.
    if (position.isEnd())
        index->insert(parent, this);
    else
        index->update(index->getIterator(position), this);
}

}  // namespace Outlook
