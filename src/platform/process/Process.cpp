/*
 * Maps Windows process and environment calls onto POSIX. Exit goes through _exit, debug text goes
 * to stderr, and the tick comes from CLOCK_MONOTONIC. The environment functions convert names and
 * values between UTF-16 and UTF-8 through CString around getenv.
 */
#include "platform/process/Process.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/errors/LastError.h"
#include "platform/text/CString.h"

void ExitProcess(UINT code) {
    std::fflush(nullptr);
    _exit(static_cast<int>(code & 0xFF));
}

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
    // The sum is computed in 64 bits and only then truncated to 32, which is where the wrap comes
    // from.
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
    // A null buffer, or one without room for the terminator, gets length + 1. A return equal to
    // the length therefore means the copy happened: "abc" needs size 4, and size 3 returns 4.
    if (!buffer || size <= length) return length + 1;
    std::copy_n(text.GetString(), length + 1, buffer);
    return length;
}

DWORD ExpandEnvironmentStringsW(const char16_t* text, char16_t* buffer, DWORD size) {
    if (!text) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string_view in(text);
    std::u16string out;
    size_t pos = 0;
    while (pos < in.size()) {
        const size_t open = in.find(u'%', pos);
        // close is npos both when no "%" remains and when an opening "%" has no partner. Either
        // way the rest of the input is copied unchanged.
        const size_t close = open == std::u16string_view::npos ? open : in.find(u'%', open + 1);
        if (close == std::u16string_view::npos) {
            out.append(in.substr(pos));
            break;
        }
        out.append(in.substr(pos, open - pos));
        const std::u16string_view name = in.substr(open + 1, close - open - 1);
        // An empty name from "%%" is never looked up, so it goes down the unknown-name path.
        const char* value =
            name.empty() ? nullptr : std::getenv(CString(name.data(), static_cast<int>(name.size())).toUtf8().c_str());
        if (value) {
            out.append(CString::fromUtf8(value).GetString());
            pos = close + 1;
        } else {
            // Left as written; its closing "%" may open the next name.
            out.append(in.substr(open, close - open));
            // Example: in "%A%B%" with A unset and B set, "%A" is copied, and pos stops on the
            // second "%", which then opens "%B%" and expands B.
            pos = close;
        }
    }
    const auto needed = static_cast<DWORD>(out.size() + 1);
    // When the buffer is too small, nothing is written, and the same needed count is returned.
    if (buffer && size >= needed) std::copy_n(out.c_str(), needed, buffer);
    return needed;
}
