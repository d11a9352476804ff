#pragma once
// "config.ini", the installation's own configuration: read only, with the
// rules of the Windows private-profile functions the program was written
// against. Sections and keys match without regard to case, the first match
// wins, blanks around names and values are dropped and so are quotes around
// a whole value; a missing file, section or key gives the default. The file
// is UTF-8 (a byte-order mark is skipped).
#include <vector>

#include "platform/text/CString.h"

// The file beside the executable (or in the installed data folder) when there
// is one, else the machine's "<system configuration>/config.ini".
CString getConfigIniPath();

// At most 1999 characters of the value.
CString readConfigIniString(const CString& section, const CString& key, const CString& defaultValue);
// An optional sign and the leading decimal digits of the value; 0 when it
// has none, the default when the key is missing or its value empty.
int readConfigIniInt(const CString& section, const CString& key, int defaultValue);
// Appends the section's lines, each trimmed, except empty ones and those
// beginning with ";".
void readConfigIniSection(const CString& section, std::vector<CString>& lines);

namespace settings::details {

// The same rules over a file given by its path.
class IniFile {
public:
    explicit IniFile(const CString& path);

    // False when the file, section or key is missing.
    bool find(const CString& section, const CString& key, CString& value) const;
    // The section's non-empty lines, trimmed, comments included.
    std::vector<CString> sectionLines(const CString& section) const;

private:
    std::vector<CString> lines_;
};

}  // namespace settings::details
