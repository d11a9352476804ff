#pragma once
// The key of a mail message, computed from the message itself: the MD5 of
// its Message-ID and Date header texts, or, without a usable Message-ID, of
// its first 8192 raw bytes. Two copies of a message in any folder or store
// share the key.
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/mail/oestore/StoreInterfaces.h"

namespace OEStore {

struct MessageKey {
    // The digest in its own byte order; keys order as unsigned bytes.
    std::array<uint8_t, 16> bytes{};
    auto operator<=>(const MessageKey&) const = default;
};

// Throws std::runtime_error "unable to create IMimeMessage", "unable to
// create IStream for message" or "unable to read from message stream". A
// Message-ID that is present but empty keys the message by its bytes, as an
// absent one does.
MessageKey MakeMessageKey(IStoreFolder* folder, MESSAGEID message);
// The key the store computes for a message with these bytes, read by the
// same header rules.
MessageKey MakeMessageKey(std::string_view message);
// MD5 over the Message-ID's bytes followed directly by the Date's.
MessageKey HashMessageIdAndDate(std::string_view messageId, std::string_view date);
// MD5 over the first min(count, 8192) bytes.
MessageKey HashMessageData(const void* bytes, size_t count);

}  // namespace OEStore
