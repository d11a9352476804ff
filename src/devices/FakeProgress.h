#pragma once
// A progress that moves with time during a step that reports none of its own
// (logging in to an FTP server): from construction to destruction a thread
// reports the milliseconds gone by, up to the expected duration, to an event
// sink or to an operation's progress.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/text/CString.h"

class IBackupHandlerEvents;
class ProgressInfo;

namespace Activity {

class FakeProgress {
public:
    // Where the time comes from: a steady count of milliseconds, and the
    // pause between two reports. Tests give a clock of their own.
    struct Clock {
        std::function<uint64_t()> ticks;
        std::chrono::milliseconds tick{250};
    };
    static Clock realClock();

    // Reports `firstText` with each progress event of the sink.
    FakeProgress(IBackupHandlerEvents* sink, int seconds, const CString& firstText, const CString& statusText,
                 Clock clock = realClock());
    FakeProgress(ProgressInfo* receiver, int seconds, const CString& statusText, Clock clock = realClock());
    // Wakes the thread at once and joins it, so nothing is reported to the
    // sink or receiver after this returns; the last report sets 0.
    ~FakeProgress();
    FakeProgress(const FakeProgress&) = delete;
    FakeProgress& operator=(const FakeProgress&) = delete;

private:
    void ThreadProc();
    void Run();

    IBackupHandlerEvents* sink = nullptr;
    ProgressInfo* receiver = nullptr;
    int duration;
    CString firstText;
    CString statusText;
    Clock clock;
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    // Started last, once every field it reads is set.
    std::thread thread;
};

}  // namespace Activity
