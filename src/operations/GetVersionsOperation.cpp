/*
 * Collects the times at which the given paths were stored. execute opens the storage for reading
 * and handles each path by its kind. Paths below "///O/" or "///E/" read a stored meta value. A
 * versioned file gives the time decoded from each child file record's name, and a plain file
 * record gives its top-level item's time. Anything else asks the version control, falling back to
 * that top-level time. Inserting into VersionTimes merges duplicate times.
 */
#include "GetVersionsOperation.h"

#include "backup/BackupStorageInfo.h"
#include "platform/time/FileTime.h"
#include "shared/HexText.h"
#include "shared/ItemKey.h"
#include "shared/ItemPath.h"

namespace backup {
namespace {

// The 16 hexadecimal digits a file version's record is named by.
FILETIME versionTimeOf(const CString& name) {
    const ULONGLONG ticks = hexToInt64(name);
    // The low 32 bits fill dwLowDateTime and the high ones dwHighDateTime: ticks
    // 0x0000000100000002 give low 2, high 1.
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

GetVersionsOperation::GetVersionsOperation(std::shared_ptr<Device> device, const CString& profile,
                                           std::vector<CString> paths)
    : AbstractOperation(std::move(device), profile, platform::systemTimeTicks()), paths(std::move(paths)) {}

void GetVersionsOperation::execute() {
    // A query changes nothing: the index is opened for reading, so that it
    // does not lock out other readers.
    openStorage(true, true);
    versions.clear();
    // Without version control or an index the result stays empty, but the device is still closed.
    if (storageInfo->getVersionControl() && storageInfo->getIndex())
        for (const CString& path : paths) addVersionsOf(path);
    device->close(nullptr, true, false);
}

void GetVersionsOperation::addVersionsOf(const CString& path) {
    if (path.view().starts_with(u"///O/") || path.view().starts_with(u"///E/")) {
        versions.insert(storageInfo->getMetaValue(path));
        return;
    }
    Index::FileStorageIndex& index = *storageInfo->getIndex();
    const Index::FileStorageIndex::iterator record = index.find(path);
    if (record.isEnd()) return;
    switch (record.getSign()) {
        case VersionedFileItemType:
            // Only FileItemType children hold versions; other children of the versioned record are
            // skipped.
            for (auto child = index.begin(record); !child.isEnd(); ++child)
                if (child.getSign() == FileItemType) versions.insert(versionTimeOf(child.getName()));
            break;
        case FileItemType:
            versions.insert(itemTime(record));
            break;
        default: {
            VersionTimes times;
            // The path is turned into a file path with its variables collapsed before the version
            // control is asked.
            storageInfo->getVersionControl()->getVersions(CollapsePathVariables(ItemKey::toFilePath(path)).str(),
                                                          times);
            // No recorded versions falls back to the single time of the item's top-level record.
            if (times.empty())
                versions.insert(itemTime(record));
            else
                versions.insert(times.begin(), times.end());
        }
    }
}

FILETIME GetVersionsOperation::itemTime(const Index::FileStorageIndex::iterator& record) {
    Index::FileStorageIndex& index = *storageInfo->getIndex();
    const Index::FileStorageIndex::iterator root = index.root();
    Index::FileStorageIndex::iterator top = record;
    // Climbs until the parent is the root or none, so top becomes the record just below the root;
    // a record directly under the root is its own top. Its name keys the meta value.
    for (auto parent = index.getParent(top); !parent.isEnd() && !(parent == root); parent = index.getParent(top))
        top = parent;
    return storageInfo->getMetaValue(top.getName());
}

std::any GetVersionsOperation::getResult() {
    return std::any(versions);
}

}  // namespace backup
