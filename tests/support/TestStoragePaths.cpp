/*
 * Builds test storage paths: every location kind reduces to a user folder plus a subfolder prefix.
 * A user folder maps to the storage folder under root, inside users/ with the encoded user name
 * when there is one. TestDiskLabels keeps the set data last written for each user.
 */
#include "TestStoragePaths.h"

#include "shared/TextEncodings.h"

namespace testsupport {
namespace {

CString join(const CString& folder, const CString& name) {
    CString result = folder;
    // Adds a slash only when one is missing, so parts already ending in one join without doubling.
    if (result.IsEmpty() || result[result.GetLength() - 1] != u'/') result += u'/';
    return result + name;
}

}  // namespace

CString testStoragePath(const CString& root, const StorageLocation& location, const CString& relative) {
    const int length = relative.GetLength();
    switch (location.kind) {
        case IndexFolder:
            return testStoragePath(root, {UserFolder, location.user}, u"index/" + relative);
        case FilesFolder: {
            // Fans files out by the two characters before the last two: e.g. "abcdef12" goes to
            // files/ef/abcdef12. Names under four characters get no subfolder.
            const CString fanOut = length >= 4 ? relative.Mid(length - 4, 2) + u"/" : CString();
            return testStoragePath(root, {UserFolder, location.user}, u"files/" + fanOut + relative);
        }
        case IconsFolder:
            return testStoragePath(root, {UserFolder, location.user}, u"icons/" + relative);
        case UsersFolder:
            // Both belong to nobody, so the location's user is dropped.
            return testStoragePath(root, {UserFolder, CString()}, u"users/" + relative);
        case StorageRoot:
            return testStoragePath(root, {UserFolder, CString()}, relative);
        case UserFolder:
            break;
    }
    // An empty root gives an empty path for every kind.
    if (root.IsEmpty()) return {};
    CString path = join(root, u"Brimvel.Storage/");
    if (!location.user.IsEmpty()) path = join(path, u"users/" + encodeFileName(location.user) + u"/");
    return join(path, relative);
}

namespace {
CString volumeLabel(int setNumber, int diskNumber) {
    return FormatString(u"Brimvel_Set%i_Disk%i", setNumber, diskNumber);
}
}  // namespace

CString TestDiskLabels::write(int setNumber, int diskNumber, const CString& setId, const CString& user) {
    // A second write for the same user replaces the first.
    labels_[StorageLocation(UserFolder, user).user] = {setNumber, diskNumber, setId};
    return volumeLabel(setNumber, diskNumber);
}

CString TestDiskLabels::read(int* setNumber, int* diskNumber, CString* setId, const CString& user) const {
    auto found = labels_.find(StorageLocation(UserFolder, user).user);
    // A user without a label of their own sees the one written for the empty user.
    if (found == labels_.end()) found = labels_.find(CString());
    if (found == labels_.end()) return {};
    if (setNumber) *setNumber = found->second.setNumber;
    if (diskNumber) *diskNumber = found->second.diskNumber;
    if (setId) *setId = found->second.setId;
    return volumeLabel(found->second.setNumber, found->second.diskNumber);
}

}  // namespace testsupport
