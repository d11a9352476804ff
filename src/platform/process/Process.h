#pragma once
#include "platform/text/WinTypes.h"

// Ends the process at once with the low byte of `code` as its exit status
// (so -1 ends with 255). Standard streams are flushed first; no destructors or
// exit handlers run, since other threads may still be using what they free.
[[noreturn]] void ExitProcess(UINT code);

// Text for a developer watching the program: written to stderr.
void OutputDebugStringA(const char* text);

// Ends the process at once without flushing anything: safe inside a signal
// handler.
[[noreturn]] void TerminateCurrentProcess(UINT code);

// The developer text as UTF-8 on stderr.
void OutputDebugStringW(const char16_t* text);

// Milliseconds since the system started, wrapping after 49.7 days. Safe
// inside a signal handler.
DWORD GetTickCount();

// Copies the variable's value with its terminator into `buffer` and returns
// its length. When `size` is too small, returns the size needed (terminator
// included). 0 with ERROR_ENVVAR_NOT_FOUND when it is not set; 0 for a value
// that is set but empty.
DWORD GetEnvironmentVariableW(const char16_t* name, char16_t* buffer, DWORD size);
// Replaces each "%NAME%" by the variable's value (names as the environment
// spells them); an unknown name, "%%" and a lone "%" stay as written. Returns
// the length of the result with its terminator; when that is more than
// `size`, the buffer holds nothing useful and the same number says how much
// is needed. 0 for a null text.
DWORD ExpandEnvironmentStringsW(const char16_t* text, char16_t* buffer, DWORD size);
