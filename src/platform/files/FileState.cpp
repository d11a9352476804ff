#include "FileState.h"

#include <fcntl.h>
#include <time.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/errors/LastError.h"

namespace platform {

namespace {

constexpr int64_t kBillion = 1000000000;
// Of a file system that stamps whole seconds: some keep two.
constexpr int64_t kWholeSecondsTick = 2 * kBillion;
// Where another open file may write: longer than a writer is ever held up
// between stamping the file and copying its bytes.
constexpr int64_t kWriterPause = 200'000'000;
// Looks at a file that keeps being written before it is given up.
constexpr int kSettleLooks = 3;

int64_t clockTick() {
    static const int64_t tick = [] {
        timespec resolution{};
        if (clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0) return int64_t{10'000'000};
        // A tick finer than a millisecond is not to be relied on.
        return std::max<int64_t>(resolution.tv_sec * kBillion + resolution.tv_nsec, 1'000'000);
    }();
    return tick;
}

int64_t tickOf(const FileState& state) {
    // The change time is the system's own stamp: whole seconds there mean a
    // file system that keeps no finer ones.
    return state.changed % kBillion == 0 ? kWholeSecondsTick : clockTick();
}

}  // namespace

// A read lease is granted only while no open file may write the file, and
// it is given back at once. Should a writer open the file meanwhile, the
// lease's break signal is SIGURG, which is ignored, rather than SIGIO, which
// would end the process.
Writers writersOfDescriptor(int fd) {
    if (fcntl(fd, F_SETSIG, SIGURG) != 0) return Writers::Unknown;
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return Writers::None;
    }
    return errno == EAGAIN ? Writers::Some : Writers::Unknown;
}

int64_t stampClockNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * kBillion + now.tv_nsec;
}

bool isSettled(const FileState& state, int64_t now, int64_t margin) {
    // A stamp a little ahead of the coarse clock is one a finer clock gave.
    return std::llabs(now - state.modified) >= margin && std::llabs(now - state.changed) >= margin;
}

bool settledState(FileState& state, const std::function<Writers()>& writersNow,
                  const std::function<bool(FileState&)>& look) {
    std::optional<Writers> writers;
    for (int looks = 0; looks < kSettleLooks; ++looks) {
        if (!look(state)) return false;
        const int64_t now = stampClockNow();
        // Times this far away are settled whoever may write: asking costs a
        // lease taken and given back, for every file a backup reads.
        if (isSettled(state, now, std::max(tickOf(state), kWriterPause))) return true;
        if (!writers) writers = writersNow();
        const int64_t margin = std::max(tickOf(state), *writers == Writers::None ? 0 : kWriterPause);
        if (isSettled(state, now, margin)) return true;
        // Until the newer stamp lies the margin away on the coarse clock,
        // which moves a tick at a time and may read up to a tick behind both
        // real time and a stamp a finer clock gave: a sleep of just the
        // difference can wake to the same reading, and the file would count
        // as still written.
        const int64_t newest = std::max(state.modified, state.changed);
        const int64_t tick = clockTick();
        std::this_thread::sleep_for(
            std::chrono::nanoseconds(std::clamp<int64_t>(newest + margin - now + tick, 1, 2 * margin + tick)));
    }
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
}

bool settledFileStateOf(HANDLE file, FileState& state, std::optional<Writers>& writers) {
    const auto writersNow = [file, &writers] {
        writers = writersOf(file);
        return *writers;
    };
    return settledState(state, writersNow, [file](FileState& now) { return fileStateOf(file, now); });
}

}  // namespace platform
