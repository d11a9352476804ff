/*
 * Reads Outlook's installation from the registry and the file system. The major version comes from
 * the installed mail environment when one exists, otherwise from the file version of outlook.exe
 * in the folder the installer recorded. The registered automation server's CurVer string gives a
 * "major.minor" version text, which also names the user's Outlook key where the PST disconnect
 * delay is set. Outlook 97's store path is read from the messaging profile keys, and the running
 * state comes from the Outlook host.
 */
#include "OutlookInstallation.h"

#include <charconv>
#include <stdexcept>
#include <string>

#include "platform/mail/MailEnvironment.h"
#include "platform/mail/pst/OutlookHost.h"
#include "platform/registry/Registry.h"
#include "shared/File.h"
#include "shared/FileVersion.h"
#include "shared/Paths.h"
#include "shared/RegistryKey.h"

namespace {

// The folder of outlook.exe as the installer recorded it; empty when no
// version recorded one.
std::u16string outlookFolder() {
    // Versions are tried newest first, so when several Office versions are installed the first one
    // with an InstallRoot wins.
    for (const char16_t* version : {u"12", u"11", u"10", u"9"}) {
        const std::u16string key =
            u"Software\\Microsoft\\Office\\" + std::u16string(version) + u".0\\Outlook\\InstallRoot";
        try {
            return registry_key(HKEY_LOCAL_MACHINE, key.c_str(), KEY_READ, registry_key::existing).read_string(u"Path");
        } catch (const registry_exception&) {
        }
    }
    try {
        // Office 8.0 records the folder under a different value name, so it is tried only after
        // every newer key has failed.
        return registry_key(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Office\\8.0", KEY_READ, registry_key::existing)
            .read_string(u"BinDirPath");
    } catch (const registry_exception&) {
        return {};
    }
}

// The C library's reading of a number: leading blanks skipped, the longest
// number-like start taken, 0 when there is none.
double leadingNumber(const std::string& text) {
    const size_t start = text.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string::npos) return 0.0;
    double value = 0.0;
    const char* first = text.data() + start;
    // from_chars does not accept a leading '+', which strtod does; skipping it keeps " +11"
    // reading as 11.
    if (*first == '+') ++first;
    // A failed parse leaves value at 0.0, matching strtod's result when no number is present.
    std::from_chars(first, text.data() + text.size(), value);
    return value;
}

}  // namespace

int GetOutlookMajorVersion() {
    if (platform::MailEnvironment* environment = platform::mailEnvironment()) return environment->outlookMajorVersion();
    std::u16string path = outlookFolder();
    if (path.empty()) return 0;
    appendPath(path, u"outlook.exe");
    if (!pathExists(path)) return 0;
    // The high word of the most significant version DWORD is the major version; for example
    // 0x000C0000 gives 12.
    return static_cast<int>(getFileVersionMS(CString(path)) >> 16);
}

bool IsOutlookInstalled() {
    // A version of 0 (nothing found) fails this test as well.
    return GetOutlookMajorVersion() > 7;
}

bool IsOutlook97Installed() {
    return GetOutlookMajorVersion() == 8;
}

CString GetOutlookVersionString() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Outlook.Application\\CurVer", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    CString version;
    DWORD size = 0;
    // The first query only asks for the size in bytes; the buffer is sized from it in char16_t
    // units.
    if (RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        std::u16string text(size / sizeof(char16_t), u'\0');
        if (RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size) ==
            ERROR_SUCCESS) {
            // The second query may report a smaller size, and REG_SZ data usually carries its
            // terminating NUL, so the text is cut at both.
            text.resize(std::min(text.size(), static_cast<size_t>(size / sizeof(char16_t))));
            if (const size_t end = text.find(u'\0'); end != std::u16string::npos) text.resize(end);
            // "Outlook.Application." is 20 characters.
            CString rest(text);
            rest.Delete(0, 20);
            // For "Outlook.Application.11" the rest is "11", which formats as "11.0"; a rest that
            // does not start with a positive number leaves the version empty.
            if (const double number = leadingNumber(rest.toUtf8()); number > 0) version.Format(u"%0.01f", number);
        }
    }
    RegCloseKey(key);
    return version;
}

void DisablePSTDisconnectDelay() {
    const CString version = GetOutlookVersionString();
    if (version.IsEmpty()) return;
    const std::u16string path = u"Software\\Microsoft\\Office\\" + version.str() + u"\\Outlook";
    HKEY outlook = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &outlook) != ERROR_SUCCESS) return;
    HKEY pst = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(outlook, u"PST", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &pst, &disposition) ==
        ERROR_SUCCESS) {
        // A freshly created PST key has no delay value yet, so it gets one.
        bool reset = disposition == REG_CREATED_NEW_KEY;
        if (disposition == REG_OPENED_EXISTING_KEY) {
            DWORD delay = 0;
            DWORD size = sizeof(delay);
            // A missing or unreadable value, or any delay of 2 or more, is replaced with 0; values
            // 0 and 1 are kept.
            reset = RegQueryValueExW(pst, u"PSTDisconnectDelay", nullptr, nullptr, reinterpret_cast<BYTE*>(&delay),
                                     &size) != ERROR_SUCCESS ||
                    delay >= 2;
        }
        if (reset) {
            const DWORD zero = 0;
            RegSetValueExW(pst, u"PSTDisconnectDelay", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero),
                           sizeof(zero));
        }
        RegCloseKey(pst);
    }
    RegCloseKey(outlook);
}

CString FindOutlook97PstPath() {
    static const char16_t* const profiles[] = {
        u"Software\\Microsoft\\Windows Messaging Subsystem\\Profiles\\Microsoft Outlook",
        u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\Microsoft Outlook"};
    for (const char16_t* profile : profiles) {
        try {
            const registry_key key(HKEY_CURRENT_USER, profile, KEY_READ, registry_key::existing);
            // Profile sections are enumerated and the first one holding the store path value wins;
            // sections without it are skipped.
            for (const std::u16string& section : key.enum_subkeys()) {
                try {
                    return CString(
                        registry_key(key, section.c_str(), KEY_READ, registry_key::existing).read_string(u"001e6700"));
                } catch (const registry_exception&) {
                }
            }
        } catch (const registry_exception&) {
        }
    }
    // Reached only when neither profile key yields the value.
    throw std::runtime_error("could not find pst for outlook 97");
}

bool IsOutlookRunning() {
    return platform::pst::OutlookHost::instance().isRunning();
}
