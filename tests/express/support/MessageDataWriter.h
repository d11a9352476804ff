#pragma once
// Message data files written byte for byte as a backup run writes them: per
// message the path length in UTF-16 units (u32), the folder path's text form
// in UTF-16LE, the key, the flags and the size (u32), then the message,
// with nothing between the entries. The keys written go into a map, as the
// run's map records them.
#include <cstdint>
#include <string>

#include "express/MessageMap.h"
#include "shared/OEFolderPath.h"

namespace expresstest {

std::string u32le(uint32_t value);

class MessageDataWriter {
public:
    // Keyed by the message's first bytes, as the store keys a message
    // without a Message-ID.
    MessageDataWriter& add(const OutlookX::OEFolderPath& path, const std::string& message, uint32_t flags = 0);
    // Bytes as they stand, for damaged files; the map is left as it is.
    MessageDataWriter& raw(const std::string& bytes);

    const std::string& bytes() const { return bytes_; }
    const OutlookX::MessageMap& map() const { return map_; }

private:
    std::string bytes_;
    OutlookX::MessageMap map_;
};

}  // namespace expresstest
