/*
 * Reads values from a byte buffer in little-endian order. A cursor `next_` and a remaining count
 * `left_` move forward together, and every read goes through take, which checks the length first
 * with require. Counted values (strings, vectors, byte blocks) start with a 4-byte element count.
 * readCount checks that count against the bytes left before anything is allocated or consumed.
 */
#include "ISerializer.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "shared/Guid.h"

namespace {

// Least significant byte first: bytes 01 02 03 04 give 0x04030201.
DWORD get32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

uint64_t get64(const BYTE* p) { return static_cast<uint64_t>(get32(p)) | static_cast<uint64_t>(get32(p + 4)) << 32; }

}  // namespace

// Throws before anything is consumed, so a failed read leaves the cursor where it was.
void ISerializer::require(uint64_t count) const {
    if (count > left_) throw std::runtime_error("serialization error: not enough data");
}

const BYTE* ISerializer::take(DWORD count) {
    require(count);
    const BYTE* at = next_;
    next_ += count;
    left_ -= count;
    return at;
}

// The count is only peeked at until the whole block is known to fit, so an absurd count throws
// instead of sizing a vector. The product is 64-bit, so it cannot wrap: a count of 0x40000000 with
// elementSize 8 needs 0x200000004 bytes.
DWORD ISerializer::readCount(DWORD elementSize) {
    require(4);
    const DWORD count = get32(next_);
    require(4 + static_cast<uint64_t>(count) * elementSize);
    take(4);
    return count;
}

BYTE ISerializer::read1() { return *take(1); }

DWORD ISerializer::read4() { return get32(take(4)); }

uint64_t ISerializer::read8() { return get64(take(8)); }

// Low half first, as a FILETIME or an int pair is stored.
std::pair<DWORD, DWORD> ISerializer::read8Pair() {
    const BYTE* p = take(8);
    return {get32(p), get32(p + 4)};
}

void ISerializer::ioStdString(std::string& value) {
    const DWORD count = readCount(1);
    value.assign(reinterpret_cast<const char*>(take(count)), count);
}

void ISerializer::ioGuid(GUID& value) {
    CString text;
    ioString(text);
    value = Guid::fromString(text);
}

void ISerializer::ioIntVector(std::vector<int32_t>& value) {
    const DWORD count = readCount(4);
    value.assign(count, 0);
    for (int32_t& element : value) element = static_cast<int32_t>(read4());
}

void ISerializer::ioInt64Vector(std::vector<int64_t>& value) {
    const DWORD count = readCount(8);
    value.assign(count, 0);
    for (int64_t& element : value) element = static_cast<int64_t>(read8());
}

void ISerializer::ioStringVector(std::vector<CString>& value) {
    // Every element takes at least its 4-byte count.
    const DWORD count = readCount(4);
    value.assign(count, CString());
    for (CString& element : value) ioString(element);
}

// take(0) consumes nothing, and skipping memcpy then means a null `bytes` is never passed to it.
void ISerializer::ioRaw(void* bytes, DWORD length) {
    const BYTE* from = take(length);
    if (length) std::memcpy(bytes, from, length);
}

void ISerializer::ioByteVector(std::vector<BYTE>& value) {
    const DWORD count = readCount(1);
    const BYTE* from = take(count);
    value.assign(from, from + count);
}

void ISerializer::ioIntPair(std::pair<int32_t, int32_t>& value) {
    const auto [first, second] = read8Pair();
    value = {static_cast<int32_t>(first), static_cast<int32_t>(second)};
}

void ISerializer::ioInt(int& value) { value = static_cast<int>(read4()); }

void ISerializer::ioInt(DWORD& value) { value = read4(); }

// Any byte but 0 is true: a bool holding another value is undefined behaviour.
void ISerializer::ioBool(bool& value) { value = read1() != 0; }

void ISerializer::ioDouble(double& value) { value = std::bit_cast<double>(read8()); }

void ISerializer::ioInt64(FILETIME& value) {
    const auto [low, high] = read8Pair();
    value.dwLowDateTime = low;
    value.dwHighDateTime = high;
}

void ISerializer::ioInt64(int64_t& value) { value = static_cast<int64_t>(read8()); }

void ISerializer::ioStringA(std::string& value) { ioStdString(value); }

// The count is in bytes, and each UTF-16LE unit is low byte then high. An odd final byte is
// consumed but dropped: a count of 5 gives two characters.
void ISerializer::ioString(CString& value) {
    const DWORD count = readCount(1);
    const BYTE* from = take(count);
    std::u16string text(count / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(from[2 * i] | from[2 * i + 1] << 8);
    value = CString(std::move(text));
}
