/*
 * Loads the assist library with dlopen and binds its four exports through dlsym. Instance starts
 * the program in a child and passes it the write end of a pipe by descriptor number. The program
 * writes one byte there to report that it is ready, and ready() polls for that byte. ended() looks
 * at the child's exit without reaping it, so exitCode() can still collect the status later.
 */
#include "AssistModule.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

namespace assisttest {
namespace {

template <class F>
void resolve(void* module, const char* name, F& function) {
    // A null result is reported as a test failure, but loading still goes on to the remaining
    // names.
    function = reinterpret_cast<F>(dlsym(module, name));
    EXPECT_NE(function, nullptr) << name;
}

int* makePipe(int (&fds)[2]) {
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    return fds;
}

}  // namespace

AssistModule AssistModule::load(const std::string& path) {
    AssistModule assist;
    // The handle is never closed, so the resolved pointers stay valid.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    // On failure every pointer stays null.
    if (!module) return assist;
    resolve(module, "fnUnloadInvisible", assist.unloadInvisible);
    resolve(module, "fnbviassist", assist.bviassist);
    resolve(module, "fnbvikickold", assist.kickold);
    resolve(module, "fnportable", assist.portable);
    return assist;
}

Instance::Instance(const char* mode, const std::string& program, const std::function<void()>& prepare)
    : child_([&, fds = makePipe(readyPipe_)] {
          // The child keeps only the write end.
          close(fds[0]);
          if (prepare) prepare();
          const std::string fd = std::to_string(fds[1]);
          execl(program.c_str(), "brimvel", mode, fd.c_str(), static_cast<char*>(nullptr));
          // This line runs only if execl failed.
          return 127;
      }) {
    // Once the parent's write end is closed, a child that exits without writing makes read return
    // 0, so ready() fails at once.
    close(readyPipe_[1]);
}

Instance::~Instance() {
    close(readyPipe_[0]);
}

bool Instance::ready(int milliseconds) {
    pollfd p{readyPipe_[0], POLLIN, 0};
    int n;
    // Each EINTR restarts poll with the full timeout.
    while ((n = poll(&p, 1, milliseconds)) < 0 && errno == EINTR) {
    }
    char note = 0;
    return n == 1 && read(readyPipe_[0], &note, 1) == 1;
}

bool Instance::ended() const {
    siginfo_t info{};
    // WNOWAIT leaves the child waitable. WNOHANG returns 0 with si_pid still 0 while the child
    // runs, which is why si_pid is compared.
    return waitid(P_PID, static_cast<id_t>(child_.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child_.pid();
}

std::string testUserName() {
    const char* name = std::getenv("BRIMVEL_TEST_USER");
    // An unset or empty variable falls back to the default name.
    return name && *name ? name : "brimveltest";
}

}  // namespace assisttest
