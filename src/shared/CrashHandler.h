#pragma once
// Crash reports. A fault that ends the process leaves a report file
// "brimvel_dump__<date and time>_<tick count>.dmp" (0600) in the crash folder
// and a message on stderr, and the process ends with exit code -5. The file
// is written inside the fatal signal's handler, so everything on that path
// is async-signal-safe; what is not is done beforehand by
// loadMiniDumpWriteDump.
#include "platform/errors/StructuredException.h"
#include "platform/text/WinTypes.h"

// Results of runMiniDumpThread, also the values of dumpStatus().
inline constexpr int DUMP_WRITTEN = 0;          // as a status: the writer is ready
inline constexpr int DUMP_BAD_ARGUMENTS = 3;
inline constexpr int DUMP_FILE_NOT_CREATED = 4;  // as a status: no usable crash folder
inline constexpr int DUMP_WRITE_FAILED = 5;
inline constexpr int DUMP_WRITER_BUSY = 6;       // another thread's writer did not finish in time
inline constexpr int DUMP_NOT_TRIED = 7;

inline constexpr DWORD MiniDumpWithDataSegs = 0x1;
inline constexpr DWORD MiniDumpWithHandleData = 0x4;

// How long a second faulting thread waits for the first one's report before
// it ends the process itself.
inline constexpr DWORD kSecondFaultWaitMs = 5000;

struct MiniDumpRequest {
    DWORD dumpType = MiniDumpWithDataSegs | MiniDumpWithHandleData;
    const char* file = nullptr;
    DWORD threadId = 0;
    EXCEPTION_POINTERS* pointers = nullptr;
    int result = DUMP_NOT_TRIED;
    DWORD lastError = 0;
};

int dumpStatus();

// Makes the writer ready: the crash folder exists and is private, the local
// time offset and the unwinder are loaded. True when it is.
bool loadMiniDumpWriteDump();

// Writes the report, tells the user, ends the process with -5.
[[noreturn]] void writeCrashDump(EXCEPTION_POINTERS* pointers);

// Writes one report of thread `threadId` into `file` (a native path); only one
// thread at a time.
int runMiniDumpThread(DWORD dumpType, const char* file, DWORD threadId, EXCEPTION_POINTERS* pointers);
void writeMiniDumpThreadProc(MiniDumpRequest* request);

// Installed with std::set_terminate.
[[noreturn]] void terminateHandler();

// The process's filter for faults no translator took: they, too, leave a
// report and end the process.
LONG silentExceptionFilter(EXCEPTION_POINTERS* pointers);
