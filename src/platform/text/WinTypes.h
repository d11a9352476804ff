#pragma once
// Integer types with the widths the rest of the program was designed on.
#include <cstdint>

using DWORD = uint32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using INT = int32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using BOOL = int;
using BOOLEAN = uint8_t;
using WCHAR = char16_t;
using LPCWSTR = const char16_t*;
using LPWSTR = char16_t*;
using DWORD_PTR = uintptr_t;

// An open kernel object (file, event, ...): an id in the handle table, never a
// pointer, so a closed handle cannot reach freed memory.
using HANDLE = void*;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
struct HICON__;
using HICON = HICON__*;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

inline constexpr DWORD MAX_PATH = 260;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// 100 ns intervals since 1601-01-01 UTC, split as the file system APIs give it.
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

struct LARGE_INTEGER {
    LONGLONG QuadPart = 0;
};

struct ULARGE_INTEGER {
    ULONGLONG QuadPart = 0;
};
