/*
 * Provides the FindFirstFileW, FindNextFileW and FindClose calls over POSIX directory reads.
 * FindFirstFileW gathers all matches at once, by a single stat of a path without wildcards or by a
 * filtered, sorted listing of its folder. It stores them in a FindListing registered as a handle.
 * FindNextFileW hands out the entries in order through the listing's cursor, and FindClose
 * unregisters it.
 */
#include "platform/files/FindFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/files/FileStat.h"
#include "platform/files/Wildcard.h"
#include "platform/text/Utf.h"

namespace platform {
namespace {

// A snapshot of the matches plus the index of the next one to return. Changes to the folder after
// FindFirstFileW are not seen.
class FindListing : public HandleObject {
public:
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

void fill(const FileStat& st, std::u16string_view name, WIN32_FIND_DATAW& data) {
    data = WIN32_FIND_DATAW();
    data.dwFileAttributes = st.attributes;
    data.ftCreationTime = st.creation;
    data.ftLastAccessTime = st.lastAccess;
    data.ftLastWriteTime = st.lastWrite;
    data.nFileSizeHigh = static_cast<DWORD>(st.size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(st.size);
    // dwReserved1 carries the POSIX st_mode, which the Windows fields have no place for.
    data.dwReserved1 = st.mode;
    // At most MAX_PATH - 1 units are copied into the zeroed struct, so cFileName stays
    // null-terminated.
    const size_t n = std::min(name.size(), static_cast<size_t>(MAX_PATH - 1));
    std::copy_n(name.begin(), n, data.cFileName);
}

std::u16string lastComponent(const std::string& native) {
    const size_t slash = native.find_last_of('/');
    // For the root "/" the name is "/" itself; otherwise it is the text after the last slash.
    return native.size() == 1 ? u"/" : utf8ToUtf16(native.substr(slash + 1));
}

bool listFolder(const std::string& folder, std::u16string_view pattern, std::vector<WIN32_FIND_DATAW>& entries) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // fdopendir takes over fd, so closedir later closes it. Only when fdopendir fails must fd be
    // closed here.
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) close(fd);
        setLastErrorForPath(errno, folder);
        return false;
    }
    // Avoids a doubled slash when listing the root.
    const std::string prefix = folder == "/" ? folder : folder + "/";
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::u16string wide = utf8ToUtf16(name);
        if (!matchesWildcard(pattern, wide)) continue;
        FileStat st;
        if (!statEntry(dirfd(dir), name.c_str(), prefix + name, st)) continue;  // gone since it was listed
        entries.emplace_back();
        fill(st, wide, entries.back());
    }
    closedir(dir);
    // Sorted by UTF-16 code units, so the order does not depend on readdir's.
    std::sort(entries.begin(), entries.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
        return std::u16string_view(a.cFileName) < std::u16string_view(b.cFileName);
    });
    return true;
}

}  // namespace

bool listFolderEntries(const CString& folder, std::vector<WIN32_FIND_DATAW>& entries) {
    std::string native;
    return nativePath(folder, native) && listFolder(native, u"*", entries);
}

bool findDataOf(const CString& path, WIN32_FIND_DATAW& data) {
    std::string native;
    if (!nativePath(path, native)) return false;
    FileStat st;
    if (!statEntry(AT_FDCWD, native.c_str(), native, st)) {
        setLastErrorForPath(errno, native);
        return false;
    }
    fill(st, lastComponent(native), data);
    return true;
}

}  // namespace platform

using namespace platform;

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
    std::string native;
    if (!nativePath(pattern, native)) return INVALID_HANDLE_VALUE;
    const size_t slash = native.find_last_of('/');
    const std::u16string last = utf8ToUtf16(native.substr(slash + 1));
    auto listing = std::make_shared<FindListing>();
    if (!hasWildcard(last)) {
        listing->entries.emplace_back();
        if (last.empty() || !findDataOf(CString(pattern), listing->entries.back())) {
            if (last.empty()) SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    } else if (!listFolder(slash == 0 ? std::string("/") : native.substr(0, slash), last, listing->entries)) {
        return INVALID_HANDLE_VALUE;
    }
    // A folder with no matches fails the same way a missing file does.
    if (listing->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = listing->entries[listing->next++];
    // The first entry has already been returned, so next starts at 1 for FindNextFileW.
    return registerHandle(std::move(listing));
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
    const auto listing = handleObjectAs<FindListing>(find);
    if (!listing) return FALSE;
    // After the last entry, every call fails with ERROR_NO_MORE_FILES.
    if (listing->next >= listing->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = listing->entries[listing->next++];
    return TRUE;
}

BOOL FindClose(HANDLE find) {
    return unregisterHandle<FindListing>(find);
}
