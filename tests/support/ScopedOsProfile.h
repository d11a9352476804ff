#pragma once
// Sets the OS profile the program believes it runs on for one scope and
// puts the previous one back.
#include "platform/process/OsProfile.h"

namespace testsupport {

class ScopedOsProfile {
public:
    explicit ScopedOsProfile(const platform::OsProfile& profile) : previous_(platform::osProfile()) {
        platform::setOsProfile(profile);
    }
    ~ScopedOsProfile() { platform::setOsProfile(previous_); }
    ScopedOsProfile(const ScopedOsProfile&) = delete;
    ScopedOsProfile& operator=(const ScopedOsProfile&) = delete;

private:
    platform::OsProfile previous_;
};

}  // namespace testsupport
