/*
 * Appends every value little-endian to the caller's string. A 32-bit count comes before strings
 * and vectors, and a bool takes one byte. A GUID is written as its text. ISerializer must read the
 * same layout in the same order.
 */
#include "OSerializer.h"

#include <bit>

#include "shared/Guid.h"

void OSerializer::put32(uint32_t value) {
    // Lowest byte first: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) out_->push_back(static_cast<char>(value >> (8 * i)));
}

void OSerializer::put64(uint64_t value) {
    // The low 32 bits go first, then the high ones, so the whole value stays little-endian.
    put32(static_cast<uint32_t>(value));
    put32(static_cast<uint32_t>(value >> 32));
}

void OSerializer::putCount(size_t count) { put32(static_cast<uint32_t>(count)); }

void OSerializer::ioStdString(std::string& value) {
    putCount(value.size());
    out_->append(value);
}

void OSerializer::ioGuid(GUID& value) {
    // The GUID is stored as a counted UTF-16 string, not as 16 raw bytes.
    CString text = Guid::toString(value);
    ioString(text);
}

void OSerializer::ioIntVector(std::vector<int32_t>& value) {
    putCount(value.size());
    for (const int32_t element : value) put32(static_cast<uint32_t>(element));
}

void OSerializer::ioInt64Vector(std::vector<int64_t>& value) {
    putCount(value.size());
    for (const int64_t element : value) put64(static_cast<uint64_t>(element));
}

void OSerializer::ioStringVector(std::vector<CString>& value) {
    putCount(value.size());
    for (CString& element : value) ioString(element);
}

// No count is written; the reader must already know the length.
void OSerializer::ioRaw(void* bytes, DWORD length) { out_->append(static_cast<const char*>(bytes), length); }

void OSerializer::ioByteVector(std::vector<BYTE>& value) {
    putCount(value.size());
    out_->append(reinterpret_cast<const char*>(value.data()), value.size());
}

void OSerializer::ioIntPair(std::pair<int32_t, int32_t>& value) {
    put32(static_cast<uint32_t>(value.first));
    put32(static_cast<uint32_t>(value.second));
}

void OSerializer::ioInt(int& value) { put32(static_cast<uint32_t>(value)); }

void OSerializer::ioInt(DWORD& value) { put32(value); }

void OSerializer::ioBool(bool& value) { out_->push_back(value ? 1 : 0); }

void OSerializer::ioDouble(double& value) { put64(std::bit_cast<uint64_t>(value)); }

void OSerializer::ioInt64(FILETIME& value) {
    put32(value.dwLowDateTime);
    put32(value.dwHighDateTime);
}

void OSerializer::ioInt64(int64_t& value) { put64(static_cast<uint64_t>(value)); }

void OSerializer::ioStringA(std::string& value) { ioStdString(value); }

void OSerializer::ioString(CString& value) {
    // The count is in bytes, not characters: u"ab" gives a count of 4, then 61 00 62 00.
    putCount(value.str().size() * 2);
    for (const char16_t unit : value.str()) {
        out_->push_back(static_cast<char>(unit & 0xFF));
        out_->push_back(static_cast<char>(unit >> 8));
    }
}

void OSerializer::padTo(DWORD total) {
    // Longer output is left as it is; only shorter output grows.
    if (out_->size() < total) out_->resize(total, '\0');
}
