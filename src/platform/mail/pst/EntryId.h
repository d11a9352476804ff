#pragma once
// Entry ids of the objects in a store file: 4 zero flag bytes, the store's
// 16-byte UID, the node id (u32 little-endian); 24 bytes in all. Their text
// form, 48 upper-case hex digits, keys the folder records. Node 0 names no
// object of the store: the MAPI facade uses it for the store itself.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/CString.h"

namespace platform::pst {

using StoreUid = std::array<uint8_t, 16>;
using NodeId = uint32_t;
using Binary = std::vector<uint8_t>;

struct EntryId {
    static constexpr size_t kSize = 24;

    StoreUid store{};
    NodeId node = 0;

    Binary bytes() const;
    CString text() const;
    // Nothing for bytes of another length or with flag bytes set.
    static std::optional<EntryId> fromBytes(const uint8_t* data, size_t size);
    static std::optional<EntryId> fromBytes(const Binary& data) { return fromBytes(data.data(), data.size()); }
    // Either case of hex digits; nothing for any other text.
    static std::optional<EntryId> fromText(const CString& text);

    bool operator==(const EntryId&) const = default;
};

}  // namespace platform::pst
