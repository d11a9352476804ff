#pragma once
// Scoped changes to the process environment and scratch folders for tests.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/CString.h"

namespace testsupport {

// Sets (or, with null, removes) one environment variable and restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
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

// A fresh folder below the system temporary folder, removed with everything
// in it at the end of the scope.
class TempDir {
public:
    explicit TempDir(const std::string& tag);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }
    // The path of `relative` below the folder as the program's string.
    CString at(const std::string& relative = {}) const;

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
