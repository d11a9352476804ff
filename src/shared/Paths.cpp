/*
 * Converts between the stored, normalised and system forms of path texts and splits paths into
 * parts. Drive and UNC texts use "\" and Windows normalisation; every other text is POSIX, where
 * only "/" separates. Stored paths abbreviate the documents and desktop folders to tokens.
 * ToSystemPath expands those tokens, normalises, and replaces a drive letter or server share by
 * its mount point when one is known. Normalisation leaves item keys holding "|" and texts starting
 * with "///" alone, and they have no parent.
 */
#include "Paths.h"

#include <stdexcept>

#include "SpecialFolders.h"
#include "platform/devices/Drives.h"
#include "platform/devices/Shares.h"
#include "platform/files/Folders.h"

namespace {

constexpr const char16_t* kDocumentsToken = u"%USERPROFILE%";
constexpr const char16_t* kDesktopToken = u"%DESKTOP%";

bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool startsWith(const CString& text, const CString& prefix) { return text.view().starts_with(prefix.view()); }

bool isSeparatorIn(char16_t c, bool windowsText) { return c == u'/' || (windowsText && c == u'\\'); }

bool isWindowsText(const CString& path) { return Util::IsDriveText(path) || Util::IsUncText(path); }

CString normalizeWindows(const CString& path, bool noRootSeparator) {
    CString out;
    int i = 0;
    // The two leading backslashes of a UNC text are copied as they are; the loop would otherwise
    // merge them into one.
    if (Util::IsUncText(path)) out = path.Left(2), i = 2;
    for (; i < path.GetLength(); ++i) {
        const char16_t c = path[i];
        if (c == u'/' || c == u'\\') {
            if (out.IsEmpty() || out[out.GetLength() - 1] != u'\\') out += u'\\';
        } else {
            out += c;
        }
    }
    const int n = out.GetLength();
    // A trailing "\" goes, except after a drive colon when the root keeps its separator: "C:/"
    // gives "C:\", or "C:" with noRootSeparator.
    if (n >= 2 && out[n - 1] == u'\\' && !(out[n - 2] == u':' && !noRootSeparator)) out.Truncate(n - 1);
    // A bare "C:" likewise gains "\" unless noRootSeparator.
    if (!noRootSeparator && !out.IsEmpty() && out[out.GetLength() - 1] == u':') out += u'\\';
    return out;
}

CString normalizePosix(const CString& path) {
    CString out;
    // A "/" is copied only when the output does not already end with one, so "//a//b/" becomes
    // "/a/b" after the trim below, while "/" stays.
    for (int i = 0; i < path.GetLength(); ++i)
        if (path[i] != u'/' || out.IsEmpty() || out[out.GetLength() - 1] != u'/') out += path[i];
    if (out.GetLength() > 1 && out[out.GetLength() - 1] == u'/') out.Truncate(out.GetLength() - 1);
    return out;
}

// `folder` stands at the start of `path` as whole components.
bool startsWithFolder(const CString& path, const CString& folder) {
    // The match must end at a component boundary: "/home/u/Documents" is not a prefix of
    // "/home/u/Documents2/x".
    if (folder.IsEmpty() || !startsWith(path, folder)) return false;
    return path.GetLength() == folder.GetLength() || path[folder.GetLength()] == u'/' ||
           folder[folder.GetLength() - 1] == u'/';
}

CString replacePrefix(const CString& path, int length, const CString& by) { return by + path.Mid(length); }

// "rest" of a drive or UNC text, with its "\" turned into "/".
CString posixRest(CString rest) {
    rest.Replace(u'\\', u'/');
    return rest;
}

CString mapWindowsText(const CString& path) {
    if (Util::IsDriveText(path)) {
        const auto mountPoint = platform::drives::mountPointOf(path[0]);
        return mountPoint ? normalizePosix(*mountPoint + u"/" + posixRest(path.Mid(2))) : path;
    }
    // For "\\srv\share\d" serverEnd is 5 and shareEnd 11, giving server "srv", share "share" and
    // rest "/d" under the mount point.
    const int serverEnd = path.Find(u'\\', 2);
    if (serverEnd < 0) return path;
    int shareEnd = path.Find(u'\\', serverEnd + 1);
    if (shareEnd < 0) shareEnd = path.GetLength();
    const auto mountPoint = platform::shares::mountPointOf(path.Mid(2, serverEnd - 2),
                                                           path.Mid(serverEnd + 1, shareEnd - serverEnd - 1));
    return mountPoint ? normalizePosix(*mountPoint + u"/" + posixRest(path.Mid(shareEnd))) : path;
}

}  // namespace

namespace Util {

bool IsDriveText(const CString& path) {
    return path.GetLength() >= 2 && isLetter(path[0]) && path[1] == u':' &&
           (path.GetLength() == 2 || path[2] == u'\\' || path[2] == u'/');
}

bool IsUncText(const CString& path) { return path.view().starts_with(u"\\\\"); }

char16_t SeparatorOf(const CString& path) { return isWindowsText(path) ? u'\\' : u'/'; }

CString NormalizePath(const CString& path, bool noRootSeparator) {
    if (path.Find(u'|') >= 0 || path.view().starts_with(u"///")) return path;
    return isWindowsText(path) ? normalizeWindows(path, noRootSeparator) : normalizePosix(path);
}

CString CollapsePathTokens(const CString& path) {
    CString result = path;
    const auto [documents, desktop] = getDocumentsAndDesktopPaths();
    // Documents is tried first; once it is replaced by its token, a desktop folder inside it no
    // longer matches.
    if (startsWithFolder(result, documents)) result = replacePrefix(result, documents.GetLength(), kDocumentsToken);
    if (startsWithFolder(result, desktop)) result = replacePrefix(result, desktop.GetLength(), kDesktopToken);
    return NormalizePath(result, true);
}

CString ToSystemPath(const CString& path) {
    CString result = ExpandPathTokens(path);
    if (isWindowsText(result)) result = mapWindowsText(result);
    return AddLongPathPrefix(result);
}

CString ExpandPathTokens(const CString& path) { return NormalizePath(ExpandPathVariables(path), false); }

CString AddLongPathPrefix(const CString& path) { return path; }

CString GetParentFolder(const CString& path, bool noRootSeparator) {
    if (path.Find(u'|') >= 0 || path.view().starts_with(u"///")) return CString();
    const char16_t separator = SeparatorOf(path);
    const int last = path.ReverseFind(separator);
    if (last < 0) return CString();
    if (separator == u'/') {
        if (path == u"/") return CString();
        // A trailing "/" is dropped and the parent of the rest is taken: "/a/b/" gives "/a", and
        // "/a" gives "/".
        if (last == path.GetLength() - 1) return GetParentFolder(path.Left(last), false);
        return last == 0 ? CString(u"/") : path.Left(last);
    }
    if (last == path.GetLength() - 1) return GetParentFolder(path.Left(last), false);
    // A parent at the drive root: "C:\dir" gives "C:\", or "C:" with noRootSeparator. The
    // trailing-separator recursion above passes false, so it keeps the "\".
    return path.Left(last == 2 && !noRootSeparator ? last + 1 : last);
}

int ComparePaths(const char16_t* a, const char16_t* b) {
    while (*a && *a == *b) ++a, ++b;
    if (*a == *b) return 0;
    if (!*a) return -1;
    if (!*b) return 1;
    // At the first difference "/" comes before any other character, so "a/b" precedes "a-b" though
    // "-" has the lower code; a string that ends first comes before its extensions.
    if (*a == u'/') return -1;
    if (*b == u'/') return 1;
    return *a < *b ? -1 : 1;
}

bool IsDriveSpec(const CString& path) {
    return (path.GetLength() == 2 || path.GetLength() == 3) && isLetter(path[0]) && path[1] == u':';
}

}  // namespace Util

CString ExpandPathVariables(const CString& path) {
    CString result = path;
    if (startsWith(result, kDocumentsToken))
        result = replacePrefix(result, CString(kDocumentsToken).GetLength(), getMyDocumentsPath());
    if (startsWith(result, kDesktopToken))
        result = replacePrefix(result, CString(kDesktopToken).GetLength(), getDesktopPath());
    return result;
}

CString getLongPathName(const CString& path) { return path; }

CString getModulePath() { return platform::folders::executablePath(); }

namespace {

// In a POSIX text "\" is a name character, not a separator.
int lastSeparator(const CString& path) {
    const bool windows = isWindowsText(path);
    for (int i = path.GetLength() - 1; i >= 0; --i)
        if (isSeparatorIn(path[i], windows)) return i;
    return -1;
}

}  // namespace

CString extractDirectory(const CString& path) { return path.Left(lastSeparator(path) + 1); }

CString extractFileName(const CString& path) {
    const bool windows = isWindowsText(path);
    // Trailing separators are skipped: "/a/b//" gives "b".
    int end = path.GetLength();
    while (end > 0 && isSeparatorIn(path[end - 1], windows)) --end;
    if (end == 0) throw std::invalid_argument("extractFileName: the path has no name");
    int start = end;
    while (start > 0 && !isSeparatorIn(path[start - 1], windows)) --start;
    return path.Mid(start, end - start);
}

void appendPath(std::u16string& base, const std::u16string& more) {
    if (more.empty()) return;
    if (base.empty()) {
        base = more;
        return;
    }
    // The separator follows the kind of base: "\" for drive and UNC texts.
    const char16_t separator = Util::SeparatorOf(CString(base));
    if (base.back() != separator) base += separator;
    base += more;
}

std::u16string getFileTitle(const std::u16string& path) {
    if (path.empty()) throw std::invalid_argument("path should not be empty");
    const int last = lastSeparator(CString(path));
    const std::u16string name = path.substr(static_cast<size_t>(last + 1));
    // "/a/b.tar.gz" gives "b.tar"; a name without "." is returned whole.
    return name.substr(0, name.rfind(u'.'));
}

bool isDriveRoot(const CString& text) {
    const int n = text.GetLength();
    // Only an uppercase letter counts; the accepted forms are "C", "C:" and "C:\".
    if (n < 1 || n > 3 || text[0] < u'A' || text[0] > u'Z') return false;
    return (n < 2 || text[1] == u':') && (n < 3 || text[2] == u'\\');
}

PathParts::PathParts(const CString& path) {
    int start = 0;
    if (Util::IsDriveText(path)) drive = path.Left(2), start = 2;
    const int last = lastSeparator(path);
    // For "C:\dir\f.txt" this yields drive "C:", dir "\dir\", name "f" and ext ".txt".
    const int nameStart = std::max(last + 1, start);
    dir = path.Mid(start, nameStart - start);
    const CString full = path.Mid(nameStart);
    const int dot = full.ReverseFind(u'.');
    // A name starting with "." has an empty name part and the whole name as its extension.
    name = dot < 0 ? full : full.Left(dot);
    ext = dot < 0 ? CString() : full.Mid(dot);
}
