#include "TestEnvironment.h"

#include <stdlib.h>
#include <time.h>

#include <cstdlib>
#include <stdexcept>

namespace testsupport {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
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
    tz_.reset();
    tzset();
}

TempDir::TempDir(const std::string& tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("brimvel-" + tag + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

CString TempDir::at(const std::string& relative) const {
    return CString::fromUtf8((relative.empty() ? path_ : path_ / relative).string());
}

}  // namespace testsupport
