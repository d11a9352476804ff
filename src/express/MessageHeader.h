#pragma once
// The 24-byte header in front of each message of a message data file, and
// what the restorer is given for each message: its key, the flags the store
// commits it with, and its byte length.
#include <cstdint>

#include "MessageKey.h"

class Serializer;

namespace OutlookX {

struct MessageHeader {
    static constexpr uint32_t kSize = 24;

    OEStore::MessageKey key;
    uint32_t flags = 0;
    uint32_t size = 0;

    // Field by field, never as one block, so the layout does not depend on
    // the struct's.
    void serialize(Serializer& serializer);
};

}  // namespace OutlookX
