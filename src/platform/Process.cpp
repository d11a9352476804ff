/*
 * Win32 process helpers over POSIX: exit, debug output to stderr, a millisecond tick count and
 * environment lookup.
 */
#include "Process.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "CString.h"
#include "LastError.h"

void ExitProcess(UINT code) {
    std::fflush(nullptr);
    _exit(static_cast<int>(code & 0xFF));
}

// Unlike ExitProcess, stdio buffers are not flushed, so unwritten output is lost.
void TerminateCurrentProcess(UINT code) { _exit(static_cast<int>(code & 0xFF)); }

void OutputDebugStringA(const char* text) {
    if (text) std::fputs(text, stderr);
}

void OutputDebugStringW(const char16_t* text) {
    if (text) std::fputs(CString(text).toUtf8().c_str(), stderr);
}

DWORD GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The 64-bit millisecond count is cut to 32 bits, so the value wraps about every 49.7 days.
    return static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000);
}

DWORD GetEnvironmentVariableW(const char16_t* name, char16_t* buffer, DWORD size) {
    const char* value = name ? std::getenv(CString(name).toUtf8().c_str()) : nullptr;
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    const CString text = CString::fromUtf8(value);
    const auto length = static_cast<DWORD>(text.GetLength());
    // A buffer that is too small gets the size needed, terminator included: for "abc", size 3
    // returns 4, while size 4 copies four units and returns 3.
    if (!buffer || size <= length) return length + 1;
    std::copy_n(text.GetString(), length + 1, buffer);
    return length;
}
