/*
 * Creates a per-test folder below the system temporary folder, hands out paths and files inside
 * it, and removes it on destruction. ScopedEnv sets an environment variable and later restores or
 * unsets it.
 */
#include "TempTree.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

namespace testsupport {
namespace fs = std::filesystem;

TempTree::TempTree() {
    static std::atomic<int> counter{0};
    root_ = fs::temp_directory_path() /
            ("brimvel-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root_);
    fs::create_directories(root_);
}

TempTree::~TempTree() {
    // owner_all is added so remove_all can empty read-only folders; links are skipped so nothing
    // outside the tree is changed.
    std::error_code ignored;
    // Tests may leave read-only files and folders behind.
    for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
}

CString TempTree::at(const std::string& relative) const {
    // An empty relative path gives the root itself, since root / "" would end in a separator.
    return CString::fromUtf8(relative.empty() ? root_.string() : (root_ / relative).string());
}

void TempTree::write(const std::string& relative, const std::string& content) const {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
}

}  // namespace testsupport
