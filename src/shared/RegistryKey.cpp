/*
 * A registry key handle owned by the object. The plain constructors create a missing key through
 * RegCreateKeyExW, while the existing_t overloads only open one through RegOpenKeyExW. Both kinds
 * throw registry_exception on failure and set open_ only on success, and the destructor closes the
 * handle only then. The parent overloads delegate with the parent's handle as root. read_string is
 * built on read_data, and the vector form of enum_subkeys wraps the appending one.
 */
#include "RegistryKey.h"

registry_key::registry_key(HKEY root, const std::u16string& subkey, REGSAM access)
    : registry_key(root, subkey.c_str(), access) {}

registry_key::registry_key(HKEY root, const char16_t* subkey, REGSAM access) {
    // REG_OPTION_NON_VOLATILE makes a key created here persist after the process ends.
    if (RegCreateKeyExW(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &hkey_, nullptr) !=
        ERROR_SUCCESS)
        throw registry_exception("Registry key could not be opened.");
    open_ = true;
}

registry_key::registry_key(const registry_key& parent, const char16_t* subkey, REGSAM access)
    : registry_key(parent.hkey_, subkey, access) {}

registry_key::registry_key(HKEY root, const char16_t* subkey, REGSAM access, existing_t) {
    if (RegOpenKeyExW(root, subkey, 0, access, &hkey_) != ERROR_SUCCESS)
        throw registry_exception("Registry key could not be opened.");
    open_ = true;
}

registry_key::registry_key(const registry_key& parent, const char16_t* subkey, REGSAM access, existing_t)
    : registry_key(parent.hkey_, subkey, access, existing) {}

registry_key::~registry_key() {
    if (hkey_ && open_) RegCloseKey(hkey_);
}

std::vector<BYTE> registry_key::read_data(const char16_t* name, DWORD* type) const {
    DWORD size = 0;
    // The first query passes no buffer and only asks for the size, so ERROR_MORE_DATA is accepted
    // as well as success.
    LONG r = RegQueryValueExW(hkey_, name, nullptr, type, nullptr, &size);
    if (r != ERROR_SUCCESS && r != ERROR_MORE_DATA) throw registry_exception("error reading data.");
    std::vector<BYTE> data(size);
    r = RegQueryValueExW(hkey_, name, nullptr, type, data.data(), &size);
    if (r != ERROR_SUCCESS) throw registry_exception("error reading data.");
    // The second query stores the size it actually wrote, which can be smaller than the first
    // answer if the value shrank in between.
    data.resize(size);
    return data;
}

std::u16string registry_key::read_string(const char16_t* name) const {
    DWORD type = REG_NONE;
    const std::vector<BYTE> data = read_data(name, &type);
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) throw wrong_type();
    std::u16string text;
    // Bytes are paired little-endian into UTF-16 units, and an odd final byte is ignored. For
    // example, bytes 41 00 42 00 00 00 give "AB" plus a terminator, which the next step drops.
    for (size_t i = 0; i + 1 < data.size(); i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    // Only a terminator is dropped: a value stored without one keeps its
    // last character.
    if (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}

void registry_key::enum_subkeys(std::vector<std::u16string>& out) const {
    char16_t name[260];
    for (DWORD index = 0;; ++index) {
        // The size is reset on every pass because RegEnumKeyExW overwrites it with the length of
        // the name it returned.
        DWORD size = 260;
        const LONG r = RegEnumKeyExW(hkey_, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_SUCCESS) {
            // On success, size is the name's length without the terminator.
            out.emplace_back(name, size);
        } else if (r != ERROR_MORE_DATA) {
            // A name too long for the buffer is skipped; any other failure
            // (the key was deleted, the hive cannot be read) would fail for
            // every further index as well.
            return;
        }
    }
}

std::vector<std::u16string> registry_key::enum_subkeys() const {
    std::vector<std::u16string> names;
    enum_subkeys(names);
    return names;
}
