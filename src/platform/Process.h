#pragma once
#include "WinTypes.h"

// Ends the process at once with the low byte of `code` as its exit status
// (so -1 ends with 255). Standard streams are flushed first; no destructors or
// exit handlers run, since other threads may still be using what they free.
[[noreturn]] void ExitProcess(UINT code);

// Text for a developer watching the program: written to stderr.
void OutputDebugStringA(const char* text);
