/*
 * Appends message entries to one byte string in the layout a backup run writes, and adds each
 * entry's path and key to a map. add writes the path length, the UTF-16LE path, the serialized
 * header and the message text; raw appends bytes with no entry around them.
 */
#include "MessageDataWriter.h"

#include "backup/OSerializer.h"
#include "express/MessageHeader.h"

namespace expresstest {

std::string u32le(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
    return bytes;
}

MessageDataWriter& MessageDataWriter::add(const OutlookX::OEFolderPath& path, const std::string& message,
                                          uint32_t flags) {
    const std::u16string text = path.ToString().str();
    // The length counts UTF-16 units, not bytes; the loop below writes two bytes per unit, low
    // byte first.
    bytes_ += u32le(static_cast<uint32_t>(text.size()));
    for (const char16_t unit : text) {
        bytes_.push_back(static_cast<char>(unit & 0xFF));
        bytes_.push_back(static_cast<char>(unit >> 8));
    }
    OutlookX::MessageHeader header;
    header.key = OEStore::HashMessageData(message.data(), message.size());
    header.flags = flags;
    header.size = static_cast<uint32_t>(message.size());
    OSerializer out(bytes_);
    header.serialize(out);
    // The message follows its header directly, and header.size tells a reader where it ends.
    bytes_ += message;
    map_.Add(path, header.key);
    return *this;
}

MessageDataWriter& MessageDataWriter::raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

}  // namespace expresstest
