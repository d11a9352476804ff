/*
 * Builds a crash report in stack buffers without allocating: FixedText formats text and numbers,
 * writeAll sends bytes with raw write, and writeReport writes the header, the fault section, a
 * backtrace and a copy of /proc/self/maps. prepare must run first, outside any signal handler, so
 * that appendLocalTime has an offset to add to the clock. A caller makes the file with createFile,
 * writes the report, and then flushes and closes it with closeFile.
 */
#include "platform/errors/CrashDump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform::crashdump {
namespace {

// Written by prepare and read by appendLocalTime; it stays 0, so the time comes out in UTC, when
// prepare never ran or localtime_r failed.
std::atomic<long> utcOffsetSeconds{0};

// Loops until every byte is out, because write may take only part of them; an interrupted call is
// retried, and a write that returns zero or fails ends with false.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeText(int fd, const FixedText& text) { return writeAll(fd, text.c_str(), text.size()); }

// Civil date of a day count since 1970-01-01 (Howard Hinnant's algorithm).
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    // Worked example: day 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, so day
    // 1, month 1 and year 369 + 1600 + 1 = 1970.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

void addTwoDigits(FixedText& text, long long value) {
    if (value < 10) text.add("0");
    text.addDecimal(value);
}

// Uses raw open and read in 4096-byte pieces rather than stdio; an interrupted read is retried,
// any other read error ends the copy, and only a failed write makes the result false.
bool copyMemoryMap(int fd) {
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return writeAll(fd, "(unavailable)\n", 14);
    char buffer[4096];
    bool ok = true;
    for (ssize_t n; ok && (n = read(maps, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        ok = writeAll(fd, buffer, static_cast<size_t>(n));
    }
    close(maps);
    return ok;
}

void addRegister(FixedText& line, const char* name, unsigned long long value) {
    line.add(" ").add(name).add("=0x").addHex(value);
}

}  // namespace

// Copies until the text ends or one byte is left, so the buffer always stays terminated and a null
// text adds nothing.
FixedText& FixedText::add(const char* text) {
    while (text && *text && length_ + 1 < sizeof buffer_) buffer_[length_++] = *text++;
    buffer_[length_] = 0;
    return *this;
}

FixedText& FixedText::addDecimal(long long value) {
    char digits[24];
    int n = 0;
    // Negating through unsigned keeps the most negative value exact: -5 gives magnitude 5, and
    // LLONG_MIN still gives all 19 of its digits.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) add("-");
    char reversed[24];
    for (int i = 0; i < n; ++i) reversed[i] = digits[n - 1 - i];
    reversed[n] = 0;
    return add(reversed);
}

FixedText& FixedText::addHex(unsigned long long value) {
    char digits[20];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value);
    char reversed[20];
    for (int i = 0; i < n; ++i) reversed[i] = digits[n - 1 - i];
    reversed[n] = 0;
    return add(reversed);
}

void prepare() {
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local)) utcOffsetSeconds.store(local.tm_gmtoff);
    // The first backtrace loads the unwinder, which allocates: not in a
    // signal handler.
    void* frames[2];
    backtrace(frames, 2);
}

void appendLocalTime(FixedText& text) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long long local = static_cast<long long>(now.tv_sec) + utcOffsetSeconds.load();
    long long days = local / 86400, seconds = local % 86400;
    // Division truncates toward zero, so a negative time is corrected here: local -1 gives days 0
    // and seconds -1, moved to days -1 and seconds 86399, printed as "_1969_12_31_23_59_59".
    if (seconds < 0) seconds += 86400, --days;
    long long year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    text.add("_").addDecimal(year).add("_");
    addTwoDigits(text, month);
    text.add("_");
    addTwoDigits(text, day);
    text.add("_");
    addTwoDigits(text, seconds / 3600);
    text.add("_");
    addTwoDigits(text, seconds / 60 % 60);
    text.add("_");
    addTwoDigits(text, seconds % 60);
}

int createFile(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The mode given to open applies only to a newly made file and is masked by umask, so fchmod
    // sets 0600 on a file that already existed too; O_NOFOLLOW makes open fail when the last part
    // of the path is a symbolic link.
    if (fd >= 0 && fchmod(fd, 0600) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool writeReport(int fd, DWORD threadId, const EXCEPTION_POINTERS* pointers, const char* reason) {
    FixedText head;
    head.add("Brimvel crash report\nreason: ").add(reason).add("\nprocess: ").addDecimal(getpid());
    head.add("\nthread: ").addDecimal(threadId).add("\n");
    bool ok = writeText(fd, head);
    const EXCEPTION_RECORD* record = pointers ? pointers->ExceptionRecord : nullptr;
    const CONTEXT* c = pointers ? pointers->ContextRecord : nullptr;
    // The fault section needs both the exception record and the context; with null pointers, or
    // either one missing, the report goes straight on to the backtrace.
    if (record && c) {
        FixedText fault;
        fault.add("signal: ").addDecimal(c->Signal).add(" (code ").addDecimal(c->SignalCode).add(")\n");
        fault.add("exception code: 0x").addHex(record->ExceptionCode);
        fault.add("\nexception address: 0x").addHex(reinterpret_cast<uintptr_t>(record->ExceptionAddress));
        fault.add("\nparameters:");
        for (DWORD i = 0; i < record->NumberParameters && i < EXCEPTION_MAXIMUM_PARAMETERS; ++i)
            fault.add(" 0x").addHex(record->ExceptionInformation[i]);
        fault.add("\nregisters:\n");
        addRegister(fault, "rax", c->Rax), addRegister(fault, "rbx", c->Rbx), addRegister(fault, "rcx", c->Rcx);
        addRegister(fault, "rdx", c->Rdx), addRegister(fault, "rsi", c->Rsi), addRegister(fault, "rdi", c->Rdi);
        fault.add("\n");
        addRegister(fault, "rbp", c->Rbp), addRegister(fault, "rsp", c->Rsp), addRegister(fault, "rip", c->Rip);
        addRegister(fault, "eflags", c->EFlags), addRegister(fault, "err", c->ErrorCode);
        addRegister(fault, "trap", c->TrapNumber);
        fault.add("\n");
        addRegister(fault, "r8", c->R8), addRegister(fault, "r9", c->R9), addRegister(fault, "r10", c->R10);
        addRegister(fault, "r11", c->R11), addRegister(fault, "r12", c->R12), addRegister(fault, "r13", c->R13);
        addRegister(fault, "r14", c->R14), addRegister(fault, "r15", c->R15);
        fault.add("\n");
        // The write comes first in each "write && ok", so every section is still attempted after
        // an earlier one failed; swapping the operands would let short-circuiting skip the
        // remaining writes.
        ok = writeText(fd, fault) && ok;
    }
    ok = writeAll(fd, "backtrace:\n", 11) && ok;
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), fd);
    ok = writeAll(fd, "memory map:\n", 12) && ok;
    return copyMemoryMap(fd) && ok;
}

bool closeFile(int fd) {
    // fsync comes first so the data is flushed before close; the descriptor is closed even when
    // fsync failed, and both must succeed for true.
    const bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

void writeToStderr(const char* text) { writeAll(STDERR_FILENO, text, std::strlen(text)); }

void sleepMilliseconds(DWORD milliseconds) {
    // Example: 1500 ms gives 1 second and 500000000 nanoseconds; nanosleep writes the time left
    // back into rest, so after a signal only the remainder is slept.
    timespec rest{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

}  // namespace platform::crashdump
