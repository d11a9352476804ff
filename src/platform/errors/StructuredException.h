#pragma once
// Hardware faults as the program's design sees them: a fatal signal
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) arrives as an exception record
// with a Windows exception code and the faulting thread's registers. The
// calling thread's translator sees it first, then the process-wide filter.
// Handlers run on an alternate signal stack, so a stack overflow still
// reaches them; they may only do async-signal-safe work.
#include <cstdint>

#include "platform/text/WinTypes.h"

using ULONG_PTR = uintptr_t;
using DWORD64 = uint64_t;

inline constexpr DWORD EXCEPTION_MAXIMUM_PARAMETERS = 15;

inline constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
inline constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006;
inline constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
inline constexpr DWORD EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008C;
inline constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E;
inline constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F;
inline constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090;
inline constexpr DWORD EXCEPTION_FLT_OVERFLOW = 0xC0000091;
inline constexpr DWORD EXCEPTION_FLT_UNDERFLOW = 0xC0000093;
inline constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
inline constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095;
inline constexpr DWORD EXCEPTION_PRIV_INSTRUCTION = 0xC0000096;
inline constexpr DWORD EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002;
// abort(): what the C runtime raises for it.
inline constexpr DWORD STATUS_FATAL_APP_EXIT = 0x40000015;
// The cause given with an in-page error (SIGBUS on a mapped file or device).
inline constexpr DWORD STATUS_IO_DEVICE_ERROR = 0xC0000185;

inline constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
inline constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;

struct EXCEPTION_RECORD {
    DWORD ExceptionCode = 0;
    DWORD ExceptionFlags = 0;
    EXCEPTION_RECORD* ExceptionRecord = nullptr;
    void* ExceptionAddress = nullptr;
    DWORD NumberParameters = 0;
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS] = {};
};

// The x86-64 register context of the faulting thread, plus the signal that
// carried the fault.
struct CONTEXT {
    DWORD64 Rax = 0, Rcx = 0, Rdx = 0, Rbx = 0, Rsp = 0, Rbp = 0, Rsi = 0, Rdi = 0;
    DWORD64 R8 = 0, R9 = 0, R10 = 0, R11 = 0, R12 = 0, R13 = 0, R14 = 0, R15 = 0;
    DWORD64 Rip = 0;
    DWORD EFlags = 0;
    DWORD64 ErrorCode = 0, TrapNumber = 0;
    int Signal = 0;
    int SignalCode = 0;
};

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord = nullptr;
    CONTEXT* ContextRecord = nullptr;
};

// Per thread. A translator that returns leaves the fault to the filter.
using _se_translator_function = void (*)(unsigned int code, EXCEPTION_POINTERS* pointers);
_se_translator_function _set_se_translator(_se_translator_function translator);

// Process-wide, for faults no translator took. EXCEPTION_EXECUTE_HANDLER ends
// the process; EXCEPTION_CONTINUE_SEARCH lets the signal take its default
// action.
using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS* pointers);
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

namespace platform {

// Gives the calling thread an alternate signal stack unless it has one.
void ensureAltSignalStack();

// Unblocks the signal a handler is running for. A translator that throws out
// of a handler calls this first, since the handler's return would have.
void unblockFaultSignal(const EXCEPTION_POINTERS* pointers);

}  // namespace platform
