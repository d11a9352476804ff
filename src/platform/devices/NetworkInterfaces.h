#pragma once
// The machine's network interfaces, as the interface table lists them. Tests
// install their own source instead of the kernel's.
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct NetworkInterface {
    std::string name;
    bool up = false;        // administratively up
    bool running = false;   // has a carrier: operational
    bool loopback = false;
};

using NetworkInterfaceSource = std::function<std::vector<NetworkInterface>()>;

// One entry per interface (getifaddrs, or the installed source).
std::vector<NetworkInterface> networkInterfaces();

// An empty source restores the kernel's list.
void setNetworkInterfaceSource(NetworkInterfaceSource source);

}  // namespace platform
