/*
 * Converts an entry id between its fields, its 24-byte binary form and its 48-digit hex text. Text
 * goes through the binary form both ways, so both parsers share the length and flag-byte checks of
 * fromBytes.
 */
#include "platform/mail/pst/EntryId.h"

namespace platform::pst {
namespace {

// Gives the value of one hex digit of either case, or -1 for any other character, which makes
// fromText give nothing.
int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

}  // namespace

Binary EntryId::bytes() const {
    Binary out(kSize, 0);
    std::copy(store.begin(), store.end(), out.begin() + 4);
    // Puts the node id little-endian in bytes 20 to 23, so node 0x01020304 gives 04 03 02 01;
    // bytes 0 to 3 stay zero from the constructor.
    for (int i = 0; i < 4; ++i) out[20 + i] = static_cast<uint8_t>(node >> (8 * i));
    return out;
}

CString EntryId::text() const {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string out;
    for (const uint8_t b : bytes()) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return CString(out.c_str());
}

std::optional<EntryId> EntryId::fromBytes(const uint8_t* data, size_t size) {
    if (!data || size != kSize || data[0] || data[1] || data[2] || data[3]) return std::nullopt;
    EntryId id;
    std::copy(data + 4, data + 20, id.store.begin());
    for (int i = 0; i < 4; ++i) id.node |= static_cast<NodeId>(data[20 + i]) << (8 * i);
    return id;
}

std::optional<EntryId> EntryId::fromText(const CString& text) {
    if (text.GetLength() != static_cast<int>(2 * kSize)) return std::nullopt;
    Binary data(kSize);
    for (size_t i = 0; i < kSize; ++i) {
        const int high = hexValue(text[static_cast<int>(2 * i)]);
        const int low = hexValue(text[static_cast<int>(2 * i + 1)]);
        if (high < 0 || low < 0) return std::nullopt;
        data[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return fromBytes(data);
}

}  // namespace platform::pst
