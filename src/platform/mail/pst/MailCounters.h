#pragma once
// Counts the mail emulations keep for leak checks: the MAPI facade counts its
// buffers and the stores it opened, the facades their advise connections, the
// store its saves. Tests read them through the Outlook simulator.
#include <atomic>

namespace platform::pst {

struct MailCounters {
    std::atomic<long> mapiBuffers{0};
    std::atomic<long> adviseConnections{0};
    std::atomic<unsigned long> saves{0};
    std::atomic<unsigned long> storeOpens{0};
};

MailCounters& mailCounters();

}  // namespace platform::pst
