/*
 * Implements scoped environment and time-zone changes, scratch folders made by mkdtemp, and a
 * writer of fake mount tables. ScopedTimeZone builds on ScopedEnv for TZ. It calls tzset both
 * after setting the variable and after restoring it, so the C library's time zone follows the
 * variable.
 */
#include "TestEnvironment.h"

#include <stdlib.h>
#include <time.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // saved_ stays empty when the variable was unset, so the destructor can tell that apart from a
    // set but empty value and answer it with unsetenv.
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (saved_) setenv(name_.c_str(), saved_->c_str(), 1);
    else unsetenv(name_.c_str());
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    tz_.emplace("TZ", zone);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    // TZ must be restored before tzset reads it, so the reset comes first.
    tz_.reset();
    tzset();
}

TempTree::TempTree() {
    std::string pattern = (fs::temp_directory_path() / "brimvel-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer with a unique suffix and creates the folder with
    // access for its owner only.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    root_ = pattern;
}

TempTree::~TempTree() {
    std::error_code ignored;
    // Tests may leave read-only files and folders behind.
    for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
}

CString TempTree::at(const std::string& relative) const {
    return CString::fromUtf8((relative.empty() ? root_ : root_ / relative).string());
}

void TempTree::write(const std::string& relative, const std::string& content) const {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

}  // namespace testsupport

namespace testsupport {

void writeMountInfo(const std::filesystem::path& file,
                    const std::vector<std::pair<std::string, std::string>>& mounts) {
    std::ofstream out(file, std::ios::trunc);
    int id = 20;
    for (const auto& [point, type] : mounts) {
        // For ("/mnt/usb", "vfat") as the first entry this writes 20 1 8:20 / /mnt/usb rw,relatime
        // shared:1 - vfat /dev/test20 rw; the ids rise by one per entry from 20.
        out << id << " 1 8:" << id << " / " << point << " rw,relatime shared:1 - " << type << " /dev/test" << id
            << " rw\n";
        ++id;
    }
}

}  // namespace testsupport
