#pragma once
// The processes running on the machine, as a process snapshot lists them.
#include <vector>

#include "CString.h"

namespace platform {

// The executable file name (no folder) of every process that can be seen in
// /proc: the name of the program file where its link may be read, otherwise
// the name it was started under, otherwise the kernel's short name.
std::vector<CString> runningProcessNames();

}  // namespace platform
