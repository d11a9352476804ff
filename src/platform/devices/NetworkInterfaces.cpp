/*
 * Lists the machine's network interfaces, one entry per name, from getifaddrs unless a test
 * installed its own source. The installed source is copied under the mutex and called after the
 * lock is released, so the lock is never held while it runs.
 */
#include "platform/devices/NetworkInterfaces.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <mutex>

namespace platform {
namespace {

std::mutex sourceMutex;
NetworkInterfaceSource installedSource;

std::vector<NetworkInterface> kernelInterfaces() {
    std::vector<NetworkInterface> list;
    ifaddrs* all = nullptr;
    // When getifaddrs fails, the list is empty.
    if (getifaddrs(&all) != 0) return list;
    // getifaddrs repeats an interface once per address family.
    for (const ifaddrs* a = all; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        // An interface's flags come from its first record; later records with the same name are
        // skipped.
        const bool seen = std::any_of(list.begin(), list.end(), [&](const auto& i) { return i.name == a->ifa_name; });
        if (seen) continue;
        list.push_back({a->ifa_name, (a->ifa_flags & IFF_UP) != 0, (a->ifa_flags & IFF_RUNNING) != 0,
                        (a->ifa_flags & IFF_LOOPBACK) != 0});
    }
    freeifaddrs(all);
    return list;
}

}  // namespace

std::vector<NetworkInterface> networkInterfaces() {
    NetworkInterfaceSource source;
    {
        std::lock_guard lock(sourceMutex);
        source = installedSource;
    }
    return source ? source() : kernelInterfaces();
}

void setNetworkInterfaceSource(NetworkInterfaceSource source) {
    std::lock_guard lock(sourceMutex);
    installedSource = std::move(source);
}

}  // namespace platform
