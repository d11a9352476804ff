#pragma once
// Counts the store interfaces keep for leak checks: walks (folder and
// message enumerations) not yet closed, message records handed out and
// records freed. Tests read them through the mail client simulator.
#include <atomic>

namespace platform::oestore {

struct StoreCounters {
    std::atomic<long> openEnumerations{0};
    std::atomic<unsigned long> messagesDelivered{0};
    std::atomic<unsigned long> messagePropsFreed{0};
};

StoreCounters& storeCounters();

}  // namespace platform::oestore
