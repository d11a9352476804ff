#pragma once
// Path texts. Item paths are native POSIX paths ("/" separates, "\" is an
// ordinary name character), the stored form may begin with the tokens
// "%USERPROFILE%" (documents) or "%DESKTOP%", special item paths begin with
// "///" and item keys contain "|". Drive texts ("E:\dir") and UNC texts
// ("\\server\share\dir") keep the Windows rules with "\" as separator; the
// system form maps them to the folders where the volume or share is mounted.
// Every comparison is exact; "/" sorts before every other character.
#include <string>

#include "platform/text/CString.h"

namespace Util {

// "X:" followed by nothing, "\" or "/".
bool IsDriveText(const CString& path);
// Begins with two backslashes.
bool IsUncText(const CString& path);
// "\" for drive and UNC texts, "/" otherwise.
char16_t SeparatorOf(const CString& path);

// Item keys and special item paths come back unchanged. Drive and UNC texts
// follow the Windows rule (runs of "/" and "\" become one "\"; a drive root
// ends with ":\" unless noRootSeparator). Anything else: runs of "/" become
// one, and a trailing "/" goes, except for the root "/".
CString NormalizePath(const CString& path, bool noRootSeparator);
// The stored form: the documents or desktop folder at the start, as a whole
// component, becomes its token; then normalised.
CString CollapsePathTokens(const CString& path);
// The system form: tokens expanded, normalised, drive and UNC texts mapped to
// their mount points. A drive or share that is not mounted stays a drive or
// UNC text, which the file layer reports as not found.
CString ToSystemPath(const CString& path);
// Tokens expanded, then normalised.
CString ExpandPathTokens(const CString& path);
// Linux has no length limit to work around: the path unchanged.
CString AddLongPathPrefix(const CString& path);
CString GetParentFolder(const CString& path, bool noRootSeparator);
int ComparePaths(const char16_t* a, const char16_t* b);
bool IsDriveSpec(const CString& path);

}  // namespace Util

// A copy with "%USERPROFILE%" and "%DESKTOP%" at the start expanded.
CString ExpandPathVariables(const CString& path);
// There are no short names: the path unchanged.
CString getLongPathName(const CString& path);
CString getModulePath();
// Up to and including the last separator; empty when there is none.
CString extractDirectory(const CString& path);
// The last component, trailing separators ignored; std::invalid_argument for a
// text that is empty or only separators.
CString extractFileName(const CString& path);
void appendPath(std::u16string& base, const std::u16string& more);
// The last component up to its last "."; std::invalid_argument for an empty path.
std::u16string getFileTitle(const std::u16string& path);
bool isDriveRoot(const CString& text);

// The parts of a path: drive ("X:" of a drive text), folder (with its final
// separator), name, extension (with its dot).
struct PathParts {
    explicit PathParts(const CString& path);
    CString drive;
    CString dir;
    CString name;
    CString ext;
};
