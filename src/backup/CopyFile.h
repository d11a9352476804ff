#pragma once
// Moves the bytes of a source through an optional stage into a target,
// reporting progress to the running operation. Random-access sources are
// read block by block at their offsets; forward-only sources are read ahead
// by one block, which lets a copy stop at a space limit so that a store can
// go on on the next medium.
#include <functional>

#include "platform/text/WinTypes.h"

class BackupInputSource;
class BackupOutputTarget;
class ProcessingFilter;
class ProgressInfo;

inline constexpr DWORD kCopyBlockSize = 0x4000;
// Room kept free below a space limit.
inline constexpr ULONGLONG kCopySpaceReserve = 0x20000;

// How a copy cuts its bytes. A forward-only source whose bytes all fit in
// `whole` (and, with a space limit, cannot reach it even unpacked) is read at
// once and handed to the stage in one call, which compresses and checks it
// fastest; any other goes in blocks of `block`. The default is the block
// protocol above.
struct CopyBlocks {
    DWORD block = kCopyBlockSize;
    ULONGLONG whole = 0;
};
// What a store uses: entries up to 4 MiB whole, larger ones in 256 KiB blocks.
// Several stores run at once, each with its buffers: the bound keeps their
// memory small while nearly every file still goes whole.
inline constexpr CopyBlocks kStoreBlocks{0x40000, 0x400000};

// Milliseconds of a steady clock; tests give their own.
using CopyClock = std::function<ULONGLONG()>;
ULONGLONG copyClockMilliseconds();

// 0 when a read or write returned false, 1 when the copy is complete, 2
// when it stopped at the space limit (0 for none). A space limit below the
// reserve stops after the first pass. `storing` shows the source's name in
// the progress, else the target's. Each call has its own buffer, so copies
// may run on several threads. Exceptions of the source, target, stage and
// progress pass through.
int copyFile(BackupInputSource* source, BackupOutputTarget* target, ProcessingFilter* filter, ProgressInfo* progress,
             ULONGLONG* bytesWritten, bool storing, ULONGLONG spaceLimit,
             const CopyClock& clock = copyClockMilliseconds);
int copyFile(BackupInputSource* source, BackupOutputTarget* target, ProcessingFilter* filter, ProgressInfo* progress,
             ULONGLONG* bytesWritten, bool storing, ULONGLONG spaceLimit, const CopyBlocks& blocks,
             const CopyClock& clock = copyClockMilliseconds);
