/*
 * Decides whether a process running as root may trust a file. It walks the path one name at a time
 * from "/", opening each entry for lookups only, and judges each folder and the final file by
 * owner and write bits. The names still to walk sit in a deque. A link's target is put in front of
 * them, so it is walked from the folder the link lies in, or from "/" when the target is absolute.
 * Walk keeps the judged entries open until it goes, so ".." steps back to a folder already judged
 * instead of looking it up again.
 */
#include "RootOwnership.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

namespace shellext {

namespace {

// The kernel gives up on a lookup after as many links.
constexpr int kMaxLinks = 40;

// Splits on "/" and drops empty names and ".", but keeps ".." for the walk: "/a//./b/../c" gives
// a, b, .., c, while "/" and "" give no names.
std::deque<std::string> namesOf(const std::string& path) {
    std::deque<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string name = path.substr(start, end - start);
        if (!name.empty() && name != ".") names.push_back(std::move(name));
        start = end + 1;
    }
    return names;
}

std::string failure(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

// What a link opened with O_PATH | O_NOFOLLOW names; empty when it cannot
// be read.
std::string targetOf(int link) {
    char buffer[PATH_MAX];
    // An empty name with a descriptor of the link itself reads that link. A result that fills the
    // whole buffer may have been cut short, so it counts as unreadable.
    const ssize_t length = ::readlinkat(link, "", buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof buffer) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
}

// The entries from "/" down to the one the walk has reached, each open for
// lookups only, so that ".." goes back to what was judged.
class Walk {
public:
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    Walk() = default;
    ~Walk() {
        for (const Entry& entry : entries_) ::close(entry.fd);
    }

    void push(int fd, std::string name, mode_t mode) { entries_.push_back({fd, std::move(name), mode}); }
    void up() {
        // The root entry is never dropped, so ".." at "/" stays at "/", as the kernel does.
        if (entries_.size() < 2) return;
        ::close(entries_.back().fd);
        entries_.pop_back();
    }
    void toRoot() {
        while (entries_.size() > 1) up();
    }
    int fd() const { return entries_.back().fd; }
    mode_t mode() const { return entries_.back().mode; }
    // The root entry has no name and is skipped: root, usr, lib gives "/usr/lib", and pathOf at
    // root gives "/name".
    std::string path() const { return entries_.size() < 2 ? "/" : pathBelow(entries_.size()); }
    std::string pathOf(const std::string& name) const { return pathBelow(entries_.size()) + "/" + name; }

private:
    struct Entry {
        int fd;
        std::string name;
        mode_t mode;
    };
    std::string pathBelow(std::size_t count) const {
        std::string path;
        for (std::size_t i = 1; i < count; ++i) path += "/" + entries_[i].name;
        return path;
    }
    std::vector<Entry> entries_;
};

std::string openRoot(Walk& walk) {
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return failure("/", errno);
    struct stat status {};
    if (::fstat(root, &status) != 0) {
        const int error = errno;
        ::close(root);
        return failure("/", error);
    }
    // Root is pushed before it is judged, and the caller returns at once when the check fails.
    walk.push(root, {}, status.st_mode);
    return whyNotRootsAlone("/", status);
}

}  // namespace

std::string whyNotRootsAlone(const std::string& path, const struct stat& status) {
    if (status.st_uid != 0) return path + " belongs to user " + std::to_string(status.st_uid) + ", not to root";
    if ((status.st_mode & S_IWOTH) != 0) return path + " may be written by every user";
    if ((status.st_mode & S_IWGRP) != 0) return path + " may be written by its group";
    return {};
}

std::string whyNotRootsAlone(const std::string& path) {
    if (path.empty() || path.front() != '/') return path + " is not an absolute path";
    Walk walk;
    if (std::string why = openRoot(walk); !why.empty()) return why;
    std::deque<std::string> pending = namesOf(path);
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        // Every name, ".." included, needs a folder under it, so "/etc/passwd/x" fails at
        // "/etc/passwd".
        if (!S_ISDIR(walk.mode())) return walk.path() + " is not a folder";
        if (name == "..") {
            walk.up();
            continue;
        }
        const std::string at = walk.pathOf(name);
        const int fd = ::openat(walk.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return failure(at, errno);
        struct stat status {};
        if (::fstat(fd, &status) != 0) {
            const int error = errno;
            ::close(fd);
            return failure(at, error);
        }
        if (S_ISLNK(status.st_mode)) {
            // The folder the link lies in has been judged; what it names is
            // walked next, from "/" when it names an absolute path.
            const std::string target = targetOf(fd);
            ::close(fd);
            // Links are counted over the whole walk, not per name. The 41st link, or a link whose
            // target cannot be read, gives ELOOP.
            if (target.empty() || ++links > kMaxLinks) return failure(at, ELOOP);
            if (target.front() == '/') walk.toRoot();
            const std::deque<std::string> names = namesOf(target);
            pending.insert(pending.begin(), names.begin(), names.end());
            continue;
        }
        // Only entries that are not links are pushed, so a link itself is never judged by its own
        // owner, only by its folder and its target.
        walk.push(fd, name, status.st_mode);
        if (std::string why = whyNotRootsAlone(at, status); !why.empty()) return why;
    }
    // A path that ends in a folder, "/" included, fails here. A link at the end has already had
    // its target walked instead.
    if (!S_ISREG(walk.mode())) return walk.path() + " is not a regular file";
    return {};
}

}  // namespace shellext
