#pragma once
// A registry key opened for reading another product's configuration. Opening
// creates a missing key, as the registry's create call does, unless the
// key is asked for as `existing`: probes must not leave keys behind that
// would make the other product look configured.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

class registry_exception : public std::runtime_error {
public:
    explicit registry_exception(const char* message) : std::runtime_error(message) {}
};

class wrong_type : public registry_exception {
public:
    wrong_type() : registry_exception("wrong type") {}
};

class registry_key {
public:
    struct existing_t {};
    static constexpr existing_t existing{};

    registry_key(HKEY root, const std::u16string& subkey, REGSAM access);
    registry_key(HKEY root, const char16_t* subkey, REGSAM access);
    registry_key(const registry_key& parent, const char16_t* subkey, REGSAM access);
    // Opens a key only when it is there; a missing key throws.
    registry_key(HKEY root, const char16_t* subkey, REGSAM access, existing_t);
    registry_key(const registry_key& parent, const char16_t* subkey, REGSAM access, existing_t);
    registry_key(const registry_key&) = delete;
    registry_key& operator=(const registry_key&) = delete;
    ~registry_key();

    // The raw bytes of a value and its type.
    std::vector<BYTE> read_data(const char16_t* name, DWORD* type) const;
    // REG_SZ, REG_EXPAND_SZ (unexpanded) and REG_MULTI_SZ (inner terminators
    // kept) without the final terminator; other types throw wrong_type.
    std::u16string read_string(const char16_t* name) const;
    // Appends the names of all subkeys.
    void enum_subkeys(std::vector<std::u16string>& out) const;
    std::vector<std::u16string> enum_subkeys() const;

private:
    HKEY hkey_ = nullptr;
    bool open_ = false;
};
