/*
 * Builds the parts of a conversion plan. Record-tree nodes are appended under their parent, and
 * relative paths are kept as components and joined with a chosen separator. Storage paths are
 * formed from a root that the constructor makes end in exactly one separator. Chunk and icon paths
 * come from the device's user folders rather than from that root. A folder lister and a name check
 * guard what is read from the old storage.
 */
#include "ConversionPlan.h"

#include "UpgradeStorageOperation.h"
#include "platform/errors/LastError.h"
#include "platform/files/FindFile.h"
#include "platform/text/CString.h"
#include "shared/Paths.h"

namespace old_format_support {

PlannedRecord& PlannedRecord::add(std::unique_ptr<StorableItem> child) {
    // Returns the new node so the caller can add that item's own children under it.
    children.push_back(std::make_unique<PlannedRecord>());
    children.back()->item = std::move(child);
    return *children.back();
}

RelativePath RelativePath::child(const CString& name) const {
    RelativePath result = *this;
    result.parts.push_back(name);
    return result;
}

CString RelativePath::join(char16_t separator) const {
    CString result;
    for (const CString& part : parts) {
        if (!result.IsEmpty()) result += separator;
        result += part;
    }
    return result;
}

const CString& RelativePath::last() const {
    static const CString none;
    return parts.empty() ? none : parts.back();
}

ConversionPlan::ConversionPlan(Device& device, const CString& user, UpgradeStorageOperation* operation)
    : operation(operation), device_(device), user_(user) {
    // The conversion walks the old files itself, so it needs the paths of
    // this system, not drive texts such as "E:\Brimvel.Storage".
    root_ = Util::ToSystemPath(device.getPath({StorageRoot, {}}, {}));
    if (root_.IsEmpty()) throw ConversionError("[ ConversionPlan ] the device has no local paths");
    // A root ending in a backslash keeps it as separator; any other root uses '/', so "/mnt/s"
    // becomes "/mnt/s/" and rootPath can append names directly.
    separator_ = root_[root_.GetLength() - 1] == u'\\' ? u'\\' : u'/';
    if (root_[root_.GetLength() - 1] != separator_) root_ += separator_;
}

CString ConversionPlan::rootPath(const CString& name) const {
    return root_ + name;
}

CString ConversionPlan::rootPath(const CString& storingName, const RelativePath& relative,
                                 const CString& suffix) const {
    CString path = root_ + storingName + suffix;
    // With relative {"d","f"} and '/', the result is root + storingName + suffix + "/d/f"; an
    // empty relative leaves only the item's own path.
    if (!relative.empty()) path += separator_ + relative.join(separator_);
    return path;
}

CString ConversionPlan::chunkPath(const CString& chunkName) const {
    return Util::ToSystemPath(device_.getPath({FilesFolder, user_}, chunkName));
}

CString ConversionPlan::iconPath(const CString& key) const {
    return Util::ToSystemPath(device_.getPath({IconsFolder, user_}, key + u".i"));
}

void ConversionPlan::chunkPlanned() {
    ++chunkCount_;
    if (operation) operation->setProgress(1, FormatString(u"Convert : %d", chunkCount_), {});
}

bool listFolder(const CString& pattern, std::map<CString, bool>& entries) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(Util::ToSystemPath(pattern), &data);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A missing file or folder counts as a complete, empty listing; any other failure to start
        // returns false.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    do {
        if (data.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) continue;
        entries[CString(data.cFileName)] = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } while (FindNextFileW(find, &data));
    // The loop ends both when entries run out and on an error; only the first yields true, and
    // entries gathered so far stay in the map either way.
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(find);
    return complete;
}

bool isPlainComponent(const CString& name) {
    if (name.IsEmpty() || name == u"." || name == u"..") return false;
    for (int i = 0; i < name.GetLength(); ++i)
        if (name[i] == u'/' || name[i] == u'\\' || name[i] == 0) return false;
    return true;
}

}  // namespace old_format_support
