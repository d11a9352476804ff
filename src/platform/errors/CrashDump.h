#pragma once
// The crash report file: our own text format with the signal, the exception
// record, the registers, a backtrace and the memory map. Everything but
// `prepare` is async-signal-safe, so it can run inside a fatal signal's
// handler; `prepare` does beforehand what the handler may not.
#include <cstddef>

#include "platform/errors/StructuredException.h"

namespace platform::crashdump {

// A text built in a fixed buffer, without allocating; what does not fit is
// cut off.
class FixedText {
public:
    FixedText& add(const char* text);
    FixedText& addDecimal(long long value);
    FixedText& addHex(unsigned long long value);  // lower case, no prefix
    const char* c_str() const { return buffer_; }
    size_t size() const { return length_; }

private:
    char buffer_[4352] = {};
    size_t length_ = 0;
};

// Remembers the local time zone's current offset and loads the unwinder.
void prepare();

// The local time as "_%Y_%m_%d_%H_%M_%S", with the offset `prepare` saw.
void appendLocalTime(FixedText& text);

// A new file that only the user can read (0600), never through a link; -1
// when it cannot be created.
int createFile(const char* path);
// The report of a fault on thread `threadId`; `pointers` may be null (a
// report without a fault, as for std::terminate). False when writing failed.
bool writeReport(int fd, DWORD threadId, const EXCEPTION_POINTERS* pointers, const char* reason);
// False when the data could not be flushed or closed.
bool closeFile(int fd);

void writeToStderr(const char* text);
void sleepMilliseconds(DWORD milliseconds);

}  // namespace platform::crashdump
