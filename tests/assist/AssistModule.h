#pragma once
// The installer-assist library as a setup program meets it (loaded by file,
// its exports looked up by name), and the stand-in program instance the
// tests close through it.
#include <sys/types.h>

#include <functional>
#include <string>

#include "support/ChildProcess.h"

namespace assisttest {

struct AssistModule {
    int (*unloadInvisible)() = nullptr;
    const char* (*bviassist)(const char*, const char*, const char*) = nullptr;
    void (*kickold)(const char*) = nullptr;
    char (*portable)() = nullptr;

    // The library at `path`, loaded for the rest of the process; the test
    // fails (and the functions stay null) when it or an export is missing.
    static AssistModule load(const std::string& path = BRIMVEL_ASSIST_MODULE);
};

// The stand-in program "brimvel" started in the given mode ("exit" or
// "ignore"); `prepare` runs in the child before the program starts.
class Instance {
public:
    explicit Instance(const char* mode, const std::string& program = BRIMVEL_TEST_INSTANCE,
                      const std::function<void()>& prepare = {});
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // True once the program holds its exit event (within `milliseconds`).
    bool ready(int milliseconds = 10'000);
    // Whether the process has ended, without reaping it.
    bool ended() const;
    // Its exit code (waits for it): 0 when it saw its exit event set.
    int exitCode() { return child_.wait(); }

private:
    int readyPipe_[2] = {-1, -1};
    testsupport::BackgroundChild child_;
};

// The name of the test user's account, when tests can drop to it.
std::string testUserName();

}  // namespace assisttest
