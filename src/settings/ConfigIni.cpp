/*
 * Reads config.ini by the rules of the private-profile functions. IniFile loads the file once into
 * trimmed lines, and find and sectionLines scan them, stopping at the end of the first section
 * whose name matches. Each free function builds a fresh IniFile from getConfigIniPath, so every
 * read sees the file as it is on disk at that moment. The free functions then apply the default,
 * the 1999-character limit, integer parsing or comment filtering.
 */
#include "ConfigIni.h"

#include "platform/files/FileApi.h"
#include "platform/files/Folders.h"
#include "shared/File.h"
#include "shared/StringUtils.h"

namespace {

// Far beyond any real configuration; a larger file is not read.
constexpr int64_t kMaxFileBytes = 16 * 1024 * 1024;
// What the private-profile string buffer holds, terminator excluded.
constexpr int kMaxValueLength = 1999;

// Returns the empty string when the file can't be opened, is empty, is larger than kMaxFileBytes
// or fails to read. A short read keeps only the bytes that were read.
std::string readSmallFile(const CString& path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kMaxFileBytes) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
        bytes.resize(read);
    }
    CloseHandle(file);
    return bytes;
}

// The text between the brackets of a section line, or false.
bool sectionName(const CString& line, CString& name) {
    if (line.IsEmpty() || line[0] != u'[') return false;
    const int close = line.Find(u']');
    // Without a closing bracket the rest of the line is the name. With one, Mid(1, close - 1)
    // takes what lies between the brackets: "[ Main ]" gives " Main ", which Trim makes "Main".
    name = close < 0 ? line.Mid(1) : line.Mid(1, close - 1);
    name.Trim();
    return true;
}

}  // namespace

namespace settings::details {

IniFile::IniFile(const CString& path) {
    std::string bytes = readSmallFile(path);
    // Drops a UTF-8 byte-order mark, so that a section on the first line still starts with "[".
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    const CString text = CString::fromUtf8(bytes);
    std::vector<CString> raw;
    splitString(text, u'\n', &raw);
    // Trimming here lets the later checks on line[0] see the first non-blank character of each
    // line.
    for (CString& line : raw) lines_.push_back(line.Trim());
}

bool IniFile::find(const CString& section, const CString& key, CString& value) const {
    bool inSection = false;
    CString name;
    for (const CString& line : lines_) {
        if (sectionName(line, name)) {
            // Only the first section of the name is read.
            if (inSection) return false;
            inSection = name.CompareNoCase(section) == 0;
            continue;
        }
        // Lines outside the section, blank lines and lines starting with ";" are skipped, and a
        // line without "=" is ignored.
        if (!inSection || line.IsEmpty() || line[0] == u';') continue;
        const int equals = line.Find(u'=');
        if (equals < 0) continue;
        CString lineKey = line.Left(equals);
        // Only the text before the first "=" is the key, so a value may itself contain "=".
        if (lineKey.Trim().CompareNoCase(key) != 0) continue;
        value = line.Mid(equals + 1);
        value.Trim();
        const int last = value.GetLength() - 1;
        // Matching quotes around the whole value are removed: "\"a b\"" has last 4 and becomes
        // Mid(1, 3) = "a b". A value of one character (last 0) is kept as it is.
        if (last > 0 && (value[0] == u'"' || value[0] == u'\'') && value[last] == value[0])
            value = value.Mid(1, last - 1);
        return true;
    }
    return false;
}

std::vector<CString> IniFile::sectionLines(const CString& section) const {
    std::vector<CString> lines;
    bool inSection = false;
    CString name;
    for (const CString& line : lines_) {
        if (sectionName(line, name)) {
            // As in find, the next section line ends the first matching section.
            if (inSection) break;
            inSection = name.CompareNoCase(section) == 0;
        } else if (inSection && !line.IsEmpty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

}  // namespace settings::details

CString getConfigIniPath() {
    const CString beside = platform::folders::executableFolder() + u"/config.ini";
    // The copy beside the executable wins, then the installed one. The system path is returned
    // even when no file exists there.
    if (pathExists(beside.str())) return beside;
    const CString installed = platform::folders::installedDataFolder() + u"/config.ini";
    if (pathExists(installed.str())) return installed;
    return platform::folders::systemConfig() + u"/config.ini";
}

CString readConfigIniString(const CString& section, const CString& key, const CString& defaultValue) {
    CString value;
    if (!settings::details::IniFile(getConfigIniPath()).find(section, key, value)) value = defaultValue;
    // The default is cut to the same limit as a value that was read.
    return value.Left(kMaxValueLength);
}

int readConfigIniInt(const CString& section, const CString& key, int defaultValue) {
    CString value;
    // An empty value counts as missing, so "Key=" gives the default rather than 0.
    if (!settings::details::IniFile(getConfigIniPath()).find(section, key, value) || value.IsEmpty())
        return defaultValue;
    return toInt(value);
}

void readConfigIniSection(const CString& section, std::vector<CString>& lines) {
    for (const CString& line : settings::details::IniFile(getConfigIniPath()).sectionLines(section)) {
        // sectionLines returns no empty lines, so line[0] always exists.
        if (line[0] != u';') lines.push_back(line);
    }
}
