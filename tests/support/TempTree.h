#pragma once
// A private temporary folder for one test, removed (without following links)
// when the test ends; plus a scoped environment variable.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/CString.h"

namespace testsupport {

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path operator/(const std::string& relative) const { return root_ / relative; }
    // The path of `relative` below the root as the program's string.
    CString at(const std::string& relative = "") const;
    // Writes a file, making its folders.
    void write(const std::string& relative, const std::string& content = "") const;

private:
    std::filesystem::path root_;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace testsupport
