#pragma once
// Scoped changes to the process environment and scratch folders for tests.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/CString.h"

namespace testsupport {

// Sets (or, with null, removes) one environment variable and restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Switches the C library's time zone (TZ) for the scope.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();

private:
    std::optional<ScopedEnv> tz_;
};

// A private folder for one test below the system temporary folder, removed
// with everything in it (without following links) at the end of the scope.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path operator/(const std::string& relative) const { return root_ / relative; }
    // The path of `relative` below the root as the program's string.
    CString at(const std::string& relative = {}) const;
    // Writes a file, making its folders.
    void write(const std::string& relative, const std::string& content = {}) const;

private:
    std::filesystem::path root_;
};

// A mount table in the format of /proc/self/mountinfo, for BRIMVEL_MOUNTINFO:
// one line per (mount point, file system type).
void writeMountInfo(const std::filesystem::path& file,
                    const std::vector<std::pair<std::string, std::string>>& mounts);

}  // namespace testsupport
