/*
 * Answers version questions from the bit fields of GetVersion and, for old NT, from a scan of a
 * registry multi-string.
 */
#include "WindowsVersion.h"

#include <string_view>
#include <vector>

#include "platform/process/OsProfile.h"
#include "platform/registry/Registry.h"

namespace {

DWORD majorVersion(DWORD version) {
    // The low byte is the major version; for example, 6 for Vista passes isVistaOrLater.
    return version & 0xFF;
}
bool isNtFamily(DWORD version) {
    // A set top bit marks the 9x family.
    return (version & 0x80000000u) == 0;
}

}  // namespace

bool isVistaOrLater() {
    return majorVersion(GetVersion()) > 5;
}

bool isTerminalServicesPresent() {
    const DWORD version = GetVersion();
    if (!isNtFamily(version)) return false;
    if (majorVersion(version) < 5) return isProductSuitePresent("Terminal Server");
    return true;
}

bool isProductSuitePresent(const char* name) {
    if (!name) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Control\\ProductOptions", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    std::vector<BYTE> data;
    // The first query gets only the size, and the second fills a buffer of that size.
    LONG result = RegQueryValueExW(key, u"ProductSuite", nullptr, &type, nullptr, &size);
    if (result == ERROR_SUCCESS) {
        data.resize(size);
        result = RegQueryValueExW(key, u"ProductSuite", nullptr, &type, data.data(), &size);
    }
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_MULTI_SZ) return false;
    // UTF-16LE strings, each ended by a NUL; an empty one ends the list.
    const std::u16string wanted = CString::fromUtf8(name).str();
    std::u16string entry;
    // The loop is bounded by the smaller of the reported size and the buffer, and reads
    // little-endian pairs of bytes as code units.
    for (size_t i = 0; i + 1 < std::min<size_t>(size, data.size()); i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit != 0) {
            entry += unit;
            continue;
        }
        if (entry.empty()) break;
        if (entry == wanted) return true;
        entry.clear();
    }
    // A last entry without its closing NUL is still compared.
    return !entry.empty() && entry == wanted;
}
