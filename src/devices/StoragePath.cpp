/*
 * Builds the paths of a storage's folders below a target root, and refuses stored names that are
 * not one plain component. storagePath turns every location kind into a user-folder case. The
 * index, files and icons folders become a path below the user's folder, and the users folder and
 * storage root become a path with no user. Only the user-folder case puts the string together,
 * from the root, the storage root name and the encoded user.
 */
#include "StoragePath.h"

#include "platform/errors/LastError.h"
#include "platform/text/TextTranslator.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "shared/TextEncodings.h"

namespace {

// Joins with one separator between the parts. An empty part changes nothing, and a path that
// already ends in the separator gets none added: with "/", "/r/" plus "x" gives "/r/x".
void append(CString& path, const CString& part, char16_t separator) {
    if (part.IsEmpty()) return;
    if (!path.IsEmpty() && path[path.GetLength() - 1] != separator) path += separator;
    path += part;
}

[[noreturn]] void refuseName(const CString& name) {
    throw CriticalMediaError(
        FormatString(platform::translateText(u"ErrFileSystem"), name, getApiErrorText(ERROR_INVALID_NAME)));
}

}  // namespace

bool isPlainName(const CString& name) {
    return !name.IsEmpty() && name != u"." && name != u".." && name.Find(u'/') < 0 && name.Find(u'\\') < 0;
}

void checkStoredName(const StorageLocation& location, const CString& name) {
    if (location.kind <= IconsFolder && !isPlainName(name)) refuseName(name);
}

CString storagePath(const CString& root, const CString& storageRootName, const StorageLocation& location,
                    const CString& relative, char16_t separator, bool fanOut) {
    const CString sep(separator);
    const CString user = location.user;
    const auto below = [&](const char16_t* folder, const CString& rest) {
        // The name is checked before the fan-out prefix is added, because that prefix holds a
        // separator.
        if (!relative.IsEmpty() && !isPlainName(relative)) refuseName(relative);
        return storagePath(root, storageRootName, StorageLocation(UserFolder, user), folder + sep + rest, separator);
    };
    switch (location.kind) {
        case IndexFolder:
            return below(u"index", relative);
        case FilesFolder: {
            const int length = relative.GetLength();
            // Example: "abcdef12" (8 characters) takes Mid(4, 2) = "ef", so with "/" it becomes
            // files/ef/abcdef12. A name under four characters stays flat.
            const CString fan = fanOut && length >= 4 ? relative.Mid(length - 4, 2) + sep : CString();
            return below(u"files", fan + relative);
        }
        case IconsFolder:
            return below(u"icons", relative);
        case UsersFolder:
            return storagePath(root, storageRootName, StorageLocation(UserFolder, {}), u"users" + sep + relative,
                               separator);
        case StorageRoot:
            return storagePath(root, storageRootName, StorageLocation(UserFolder, {}), relative, separator);
        case UserFolder:
            break;
    }
    if (root.IsEmpty()) return {};
    CString path = root;
    append(path, storageRootName, separator);
    // The user part ends with the separator, so appending the relative path adds no second one.
    if (!user.IsEmpty()) append(path, u"users" + sep + encodeFileName(user) + sep, separator);
    if (relative.IsEmpty()) {
        if (path[path.GetLength() - 1] != separator) path += separator;
        return path;
    }
    append(path, relative, separator);
    return path;
}
