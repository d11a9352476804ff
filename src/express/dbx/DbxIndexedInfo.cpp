#include "DbxIndexedInfo.h"

#include <algorithm>
#include <utility>

#include "DbxBytes.h"
#include "DbxException.h"
#include "DbxVisited.h"

namespace dbx_files {

namespace {

constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kEntrySize = 4;
constexpr uint32_t kInlineFlag = 0x80;
constexpr uint32_t kInlineLength = 3;
constexpr char kReadFailure[] = "Error reading from input stream !";

}  // namespace

DbxIndexedInfo::DbxIndexedInfo(BackupInputSource& source, uint32_t offset, DbxVisited* visited) {
    const std::vector<BYTE> header = readBytes(source, offset, kHeaderSize, kReadFailure);
    if (le32(&header[0x00]) != offset) throw DbxException("Wrong object marker !");
    const uint32_t bodyLength = le32(&header[0x04]);
    if (visited) visited->claim(offset, uint64_t{kHeaderSize} + bodyLength);
    body_ = readBytes(source, uint64_t{offset} + kHeaderSize, bodyLength, kReadFailure);
    decode(header[0x0A]);
}

void DbxIndexedInfo::checkFieldIndex(int index) {
    if (index < 0 || index >= kFieldCount) throw DbxException("Index to big !");
}

const DbxIndexedInfo::FieldDescription& DbxIndexedInfo::describe(const FieldDictionary& dictionary, int index) {
    if (index < 0 || index >= kFieldCount) throw DbxException("Wrong index !");
    return dictionary[index];
}

// A value in the data area runs to the start of the next one in table order,
// the last one to the end of the body; values out of order or outside the body
// are damage, since reading them would leave the record.
void DbxIndexedInfo::decode(uint32_t entryCount) {
    const uint64_t tableEnd = uint64_t{entryCount} * kEntrySize;
    const uint64_t bodyLength = body_.size();
    if (tableEnd > bodyLength) throw DbxException(kReadFailure);
    std::vector<std::pair<uint32_t, Field>> entries;
    entries.reserve(entryCount);
    Field* lastData = nullptr;  // stays valid: the vector never grows past its reserve
    for (uint32_t i = 0; i < entryCount; ++i) {
        const uint32_t entry = le32(&body_[i * kEntrySize]);
        const uint32_t index = entry & 0x7F;
        if (index >= kFieldCount) throw DbxException("Index to big !");
        if (entry & kInlineFlag) {
            entries.emplace_back(index, Field{i * kEntrySize + 1, kInlineLength});
            continue;
        }
        const uint64_t start = tableEnd + (entry >> 8);
        if (start > bodyLength || (lastData && start < lastData->start)) throw DbxException(kReadFailure);
        if (lastData) lastData->length = static_cast<uint32_t>(start - lastData->start);
        entries.emplace_back(index, Field{static_cast<uint32_t>(start), 0});
        lastData = &entries.back().second;
    }
    if (lastData) lastData->length = static_cast<uint32_t>(bodyLength - lastData->start);
    // A later entry for the same field replaces the earlier one.
    for (const auto& [index, field] : entries) {
        fields_[index] = field;
        mask_ |= 1u << index;
    }
}

const DbxIndexedInfo::Field& DbxIndexedInfo::field(int index) const {
    checkFieldIndex(index);
    return fields_[index];
}

uint32_t DbxIndexedInfo::getValue(int index) const {
    const Field& value = field(index);
    if (!(mask_ & (1u << index))) return 0;
    uint32_t result = 0;
    for (uint32_t i = std::min<uint32_t>(value.length, 4); i-- > 0;) result = result << 8 | body_[value.start + i];
    return result;
}

std::optional<std::string_view> DbxIndexedInfo::getText(int index) const {
    const Field& value = field(index);
    if (!(mask_ & (1u << index))) return std::nullopt;
    const std::string_view bytes(reinterpret_cast<const char*>(body_.data()) + value.start, value.length);
    return bytes.substr(0, bytes.find('\0'));
}

}  // namespace dbx_files
