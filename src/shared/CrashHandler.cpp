/*
 * Prepares and writes the crash report. loadMiniDumpWriteDump must run first, outside any fault:
 * it makes the private folder, copies its native path into a fixed buffer and marks the writer
 * ready. A fault then goes through writeCrashDump, then runMiniDumpThread, which admits one
 * thread, then writeMiniDumpThreadProc, which writes and closes the file, before the process ends.
 */
#include "CrashHandler.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/errors/CrashDump.h"
#include "platform/errors/LastError.h"
#include "platform/files/Folders.h"
#include "platform/process/Process.h"
#include "platform/process/Thread.h"

namespace {

using platform::crashdump::FixedText;

// No address of a real mailbox: the report goes to whoever maintains this installation.
constexpr const char* kSupportContact = "the Brimvel developers";
constexpr size_t kMaxPath = 4096;

// DUMP_WRITTEN here means ready to write; other values are returned as they are by
// runMiniDumpThread.
std::atomic<int> status{DUMP_NOT_TRIED};
// 1 once a thread has claimed the writer.
std::atomic<int> dumpInProgress{0};
std::atomic<DWORD> writerThread{0};
std::mutex prepareMutex;
// Written before `status` turns 0, read only after.
char crashFolder[kMaxPath] = {};

void buildFileName(FixedText& name) {
    // Without a ready folder the name is relative to the current directory.
    if (status.load() == DUMP_WRITTEN) name.add(crashFolder).add("/");
    name.add("brimvel_dump_");
    platform::crashdump::appendLocalTime(name);
    name.add("_").addDecimal(static_cast<int32_t>(GetTickCount())).add(".dmp");
}

void tellUser(const char* file, bool written) {
    FixedText message;
    message.add("Critical Error !\n");
    message.add(written ? "Critical Error. Crash dump was saved to file: \r\n\r\n'"
                        : "Critical Error. Crash dump could not be written to file: \r\n\r\n'");
    message.add(file).add("'\r\n\r\n Please send this report to ").add(kSupportContact);
    message.add(" \r\n Application will now exit.\n");
    platform::crashdump::writeToStderr(message.c_str());
}

}  // namespace

int dumpStatus() { return status.load(); }

bool loadMiniDumpWriteDump() {
    std::lock_guard lock(prepareMutex);
    platform::crashdump::prepare();
    if (status.load() == DUMP_WRITTEN) return true;
    const CString folder = platform::folders::appState();
    const std::string native = folder.toUtf8();
    // The 64 spare bytes leave room for the slash and the file name built later.
    if (!platform::folders::ensurePrivateFolder(folder) || native.size() >= kMaxPath - 64) {
        status.store(DUMP_FILE_NOT_CREATED);
        return false;
    }
    std::memcpy(crashFolder, native.c_str(), native.size() + 1);
    status.store(DUMP_WRITTEN);
    return true;
}

void writeCrashDump(EXCEPTION_POINTERS* pointers) {
    FixedText name;
    buildFileName(name);
    const int result = runMiniDumpThread(MiniDumpWithDataSegs | MiniDumpWithHandleData, name.c_str(),
                                         GetCurrentThreadId(), pointers);
    tellUser(name.c_str(), result == DUMP_WRITTEN);
    TerminateCurrentProcess(static_cast<UINT>(-5));
}

int runMiniDumpThread(DWORD dumpType, const char* file, DWORD threadId, EXCEPTION_POINTERS* pointers) {
    int idle = 0;
    // Second faulting thread: it waits up to kSecondFaultWaitMs in 50 ms steps (5000 ms is 100
    // sleeps) for the first report, then returns so that its caller ends the process.
    if (!dumpInProgress.compare_exchange_strong(idle, 1)) {
        // A fault inside the writer itself cannot wait for it.
        if (writerThread.load() == threadId) return DUMP_WRITE_FAILED;
        for (DWORD waited = 0; waited < kSecondFaultWaitMs; waited += 50) platform::crashdump::sleepMilliseconds(50);
        return DUMP_WRITER_BUSY;
    }
    writerThread.store(threadId);
    if (!file || std::strlen(file) >= kMaxPath) return DUMP_BAD_ARGUMENTS;
    // Not prepared: hands back DUMP_NOT_TRIED or DUMP_FILE_NOT_CREATED unchanged.
    if (status.load() != DUMP_WRITTEN) return status.load();
    MiniDumpRequest request;
    request.dumpType = dumpType;
    request.file = file;
    request.threadId = threadId;
    request.pointers = pointers;
    // Runs on the faulting thread itself; its last error is copied back for the caller.
    writeMiniDumpThreadProc(&request);
    SetLastError(request.lastError);
    return request.result;
}

void writeMiniDumpThreadProc(MiniDumpRequest* request) {
    const int fd = platform::crashdump::createFile(request->file);
    if (fd < 0) {
        request->lastError = platform::win32ErrorFromErrno(errno);
        request->result = DUMP_FILE_NOT_CREATED;
        return;
    }
    // Null pointers mean the call came from terminateHandler rather than a signal.
    const char* reason = request->pointers ? "fatal signal" : "std::terminate";
    bool ok = platform::crashdump::writeReport(fd, request->threadId, request->pointers, reason);
    // closeFile is evaluated first, so the file is closed even when writing failed.
    ok = platform::crashdump::closeFile(fd) && ok;
    request->lastError = ok ? ERROR_SUCCESS : platform::win32ErrorFromErrno(errno);
    request->result = ok ? DUMP_WRITTEN : DUMP_WRITE_FAILED;
}

void terminateHandler() {
    // Without a ready writer no report is attempted; abort ends the process either way.
    if (loadMiniDumpWriteDump()) writeCrashDump(nullptr);
    std::abort();
}

LONG silentExceptionFilter(EXCEPTION_POINTERS* pointers) { writeCrashDump(pointers); }
