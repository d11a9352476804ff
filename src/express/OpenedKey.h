#pragma once
// A registry key that is open for as long as the object lives; null when it
// could not be opened.
#include "platform/registry/Registry.h"

namespace OutlookX {

class OpenedKey {
public:
    OpenedKey(HKEY parent, const char16_t* path, REGSAM access) {
        if (RegOpenKeyExW(parent, path, 0, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~OpenedKey() {
        if (key_) RegCloseKey(key_);
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

}  // namespace OutlookX
