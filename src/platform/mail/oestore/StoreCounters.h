#pragma once
// Counts the store interfaces keep for leak checks and for what walks cost:
// walks (folder and message enumerations) not yet closed, message records
// handed out and records freed, bytes read from message files and message
// tables read. Tests read them through the mail client simulator.
#include <atomic>
#include <cstdint>

namespace platform::oestore {

struct StoreCounters {
    std::atomic<long> openEnumerations{0};
    std::atomic<unsigned long> messagesDelivered{0};
    std::atomic<unsigned long> messagePropsFreed{0};
    std::atomic<uint64_t> messageBytesRead{0};
    std::atomic<unsigned long> messageTableReads{0};
};

StoreCounters& storeCounters();

}  // namespace platform::oestore
