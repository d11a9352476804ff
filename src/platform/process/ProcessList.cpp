#include "platform/process/ProcessList.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What can be read of a file of /proc: a process may end while it is read,
// and its files then fail with ESRCH (which a stream would throw from), so
// an error ends the text where it stands.
std::string readFile(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

std::string executableName(const std::string& procDir) {
    char target[4096];
    const ssize_t n = readlink((procDir + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0) {
        std::string path(target, static_cast<size_t>(n));
        constexpr std::string_view deleted = " (deleted)";
        if (path.size() > deleted.size() && path.ends_with(deleted)) path.resize(path.size() - deleted.size());
        return baseName(path);
    }
    // Another user's process: its link is closed to us, its command line is not.
    std::string shortName = readFile(procDir + "/comm");
    if (!shortName.empty() && shortName.back() == '\n') shortName.pop_back();
    const std::string cmdline = readFile(procDir + "/cmdline");
    const std::string started = baseName(cmdline.substr(0, cmdline.find('\0')));
    // The kernel cuts its short name to 15 bytes; the start name completes it.
    return !shortName.empty() && started.starts_with(shortName) ? started : shortName;
}

// The effective uid from the "Uid:" line (real, effective, saved, file system).
std::optional<uint32_t> effectiveOwner(const std::string& procDir) {
    const std::string status = readFile(procDir + "/status");
    const size_t line = status.find("\nUid:");
    if (line == std::string::npos) return std::nullopt;
    const char* cursor = status.c_str() + line + 5;
    char* end = nullptr;
    std::strtoul(cursor, &end, 10);
    if (end == cursor) return std::nullopt;
    cursor = end;
    const unsigned long effective = std::strtoul(cursor, &end, 10);
    if (end == cursor) return std::nullopt;
    return static_cast<uint32_t>(effective);
}

}  // namespace

std::optional<std::vector<RunningProcess>> runningProcesses() {
    DIR* proc = opendir("/proc");
    if (!proc) return std::nullopt;
    std::vector<RunningProcess> processes;
    while (const dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
        const std::string procDir = "/proc/" + pid;
        const std::string name = executableName(procDir);
        // A process that ended while it was read leaves no status behind.
        const auto owner = effectiveOwner(procDir);
        if (name.empty() || !owner) continue;
        processes.push_back({static_cast<uint32_t>(std::stoul(pid)), *owner, CString::fromUtf8(name)});
    }
    closedir(proc);
    return processes;
}

std::vector<CString> runningProcessNames() {
    std::vector<CString> names;
    for (const RunningProcess& process : runningProcesses().value_or(std::vector<RunningProcess>{}))
        names.push_back(process.name);
    return names;
}

}  // namespace platform
