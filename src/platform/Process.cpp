#include "Process.h"

#include <cstdio>
#include <unistd.h>

void ExitProcess(UINT code) {
    std::fflush(nullptr);
    _exit(static_cast<int>(code & 0xFF));
}

void OutputDebugStringA(const char* text) {
    if (text) std::fputs(text, stderr);
}
