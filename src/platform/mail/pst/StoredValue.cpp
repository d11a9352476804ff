/*
 * Converts property values to and from a store file's column forms. Text becomes UTF-16LE bytes,
 * integers, booleans and FILETIMEs become SQLite integers, doubles become reals, and binary and
 * multi-valued data become blobs. bindValue writes one value into a statement parameter,
 * decodeValue reads it back by the tag's property type, and served turns stored UTF-16 text into
 * UTF-8 for 8-bit string tags.
 */
#include "platform/mail/pst/StoredValue.h"

#include "platform/text/Utf.h"
#include "platform/time/FileTime.h"

namespace platform::pst {
namespace {

// Little-endian: 0x01020304 appends the bytes 04 03 02 01.
void putU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

// Multi-valued properties: a u32 count, then each value as a u32 length and
// its bytes (text as UTF-16LE).
template <class T, class ToBytes>
std::string encodeMulti(const std::vector<T>& values, ToBytes toBytes) {
    // Example: one binary value "ab" encodes as 01 00 00 00, then 02 00 00 00, then 'a' 'b', ten
    // bytes in all.
    std::string out;
    putU32(out, static_cast<uint32_t>(values.size()));
    for (const T& v : values) {
        const std::string bytes = toBytes(v);
        putU32(out, static_cast<uint32_t>(bytes.size()));
        out += bytes;
    }
    return out;
}

// The returned views point into data, so the blob must outlive them.
std::vector<std::string_view> decodeMulti(std::string_view data) {
    auto takeU32 = [&data]() {
        if (data.size() < 4) corruptStore();
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(data[i])) << (8 * i);
        data.remove_prefix(4);
        return value;
    };
    const uint32_t count = takeU32();
    // Every value takes at least its length: a larger count is damage.
    if (count > data.size() / 4) corruptStore();
    std::vector<std::string_view> values;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = takeU32();
        if (size > data.size()) corruptStore();
        values.push_back(data.substr(0, size));
        data.remove_prefix(size);
    }
    // Bytes left after the last value also count as damage.
    if (!data.empty()) corruptStore();
    return values;
}

}  // namespace

[[noreturn]] void corruptStore() {
    throw StoreError{MAPI_E_CORRUPT_STORE};
}

std::string bytesOf(std::u16string_view text) {
    std::string out;
    // Each UTF-16 unit becomes two bytes, low byte first; surrogates are copied as units, paired
    // or not.
    out.reserve(text.size() * 2);
    for (const char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::u16string textOf(std::string_view bytes) {
    // An odd byte count cannot be UTF-16LE.
    if (bytes.size() % 2) corruptStore();
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i)
        out[i] =
            static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return out;
}

// bool and the integer types widen to int64_t, and FILETIME is stored as ticks. Every other
// alternative becomes a blob built in storage, which must live until the statement runs. UTF-8
// text is stored as UTF-16, so it reads back as std::u16string.
void bindValue(Statement& s, int index, const PropValue& value, std::string& storage) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, double>) {
                s.bind(index, v);
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> ||
                                 std::is_same_v<T, int64_t>) {
                s.bind(index, static_cast<int64_t>(v));
            } else if constexpr (std::is_same_v<T, FILETIME>) {
                s.bind(index, static_cast<int64_t>(fileTimeToTicks(v)));
            } else {
                if constexpr (std::is_same_v<T, std::string>) storage = bytesOf(utf8ToUtf16(v));
                if constexpr (std::is_same_v<T, std::u16string>) storage = bytesOf(v);
                if constexpr (std::is_same_v<T, Binary>) storage.assign(v.begin(), v.end());
                if constexpr (std::is_same_v<T, std::vector<Binary>>)
                    storage = encodeMulti(v, [](const Binary& b) { return std::string(b.begin(), b.end()); });
                if constexpr (std::is_same_v<T, std::vector<std::u16string>>)
                    storage = encodeMulti(v, [](const std::u16string& t) { return bytesOf(t); });
                s.bindBlob(index, storage.data(), storage.size());
            }
        },
        value);
}

PropValue decodeValue(ULONG tag, const Statement& s, int column) {
    // Only the types listed here decode; any other property type in a row is corruption.
    // PT_APPTIME takes the double path.
    switch (PROP_TYPE(tag)) {
        case PT_SHORT:
            return static_cast<int16_t>(s.integer(column));
        case PT_LONG:
            return static_cast<int32_t>(s.integer(column));
        case PT_DOUBLE:
        case PT_APPTIME:
            return s.real(column);
        case PT_BOOLEAN:
            return s.integer(column) != 0;
        case PT_I8:
            return s.integer(column);
        case PT_UNICODE:
            return textOf(s.blob(column));
        case PT_SYSTIME:
            return fileTimeFromTicks(static_cast<uint64_t>(s.integer(column)));
        case PT_BINARY: {
            const std::string_view b = s.blob(column);
            return Binary(b.begin(), b.end());
        }
        case PT_MV_BINARY: {
            std::vector<Binary> values;
            for (const std::string_view b : decodeMulti(s.blob(column))) values.emplace_back(b.begin(), b.end());
            return values;
        }
        case PT_MV_UNICODE: {
            std::vector<std::u16string> values;
            for (const std::string_view b : decodeMulti(s.blob(column))) values.push_back(textOf(b));
            return values;
        }
        default:
            corruptStore();
    }
}

PropValue served(ULONG tag, PropValue stored) {
    // std::get throws if the stored value for a PT_STRING8 tag is not UTF-16 text.
    if (PROP_TYPE(tag) == PT_STRING8) return utf16ToUtf8(std::get<std::u16string>(stored));
    return stored;
}

}  // namespace platform::pst
