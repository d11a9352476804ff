#pragma once
// The processes running on the machine, as a process snapshot lists them.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/text/CString.h"

namespace platform {

struct RunningProcess {
    uint32_t pid = 0;
    // The effective user of the process: whose objects it creates.
    uint32_t owner = 0;
    // The executable file name (no folder): the name of the program file
    // where its link may be read, otherwise the name it was started under,
    // otherwise the kernel's short name.
    CString name;
};

// Every process that can be seen in /proc, in the order /proc lists them;
// nothing when /proc cannot be read.
std::optional<std::vector<RunningProcess>> runningProcesses();

// The names of runningProcesses(); empty when /proc cannot be read.
std::vector<CString> runningProcessNames();

}  // namespace platform
