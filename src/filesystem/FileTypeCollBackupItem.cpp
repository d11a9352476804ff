/*
 * Keeps one FileTypeBackupItem per selected group, and a case-insensitive map from each extension
 * to the child that takes it. update builds the children with loadChildren, updates them, and,
 * unless files come from the forest, walks every present drive depth-first through scanFolder and
 * scanEntry. Each file goes to addFile, and after a folder's listing every child closes that
 * folder. Progress is measured against twice the bytes used on the scanned drives. storeToIndex
 * writes only the children that took a file, while restore and forEachChunk rebuild the children
 * from the stored records.
 */
#include "FileTypeCollBackupItem.h"

#include <algorithm>
#include <cmath>

#include "FileForestManager.h"
#include "FileTypeBackupItem.h"
#include "FileTypeCatalogue.h"
#include "FolderBackupItem.h"
#include "backup/BackupStorageInfo.h"
#include "backup/ProgressInfo.h"
#include "operations/BackupOperation.h"
#include "platform/devices/Drives.h"
#include "platform/shell/IconProvider.h"
#include "shared/EasyException.h"
#include "shared/FileFinder.h"
#include "shared/ItemKey.h"
#include "shared/ItemPath.h"
#include "shared/Paths.h"
#include "shared/StringUtils.h"
#include "shared/Trace.h"
#include "xml/LangDictionary.h"

namespace {

// The program's icon resource of the file-type collection.
constexpr UINT kFileTypeIcon = 4310;
constexpr char16_t kCollectionPath[] = u"///FTC/";
constexpr char16_t kTypePrefix[] = u"///FT/";

// "C:/" and "x" give "C:/x", and "C:/a" and "x" give "C:/a/x".
CString childOf(const CString& folder, const CString& name) {
    return folder.view().ends_with(u'/') ? folder + name : folder + u"/" + name;
}

FileSystem::FileForestManager* forestOf(BackupStorageInfo* storage) {
    return storage ? dynamic_cast<FileSystem::FileForestManager*>(&storage->getForest()) : nullptr;
}

BackupOperation* backupRun(BackupStorageInfo* storage) {
    return storage ? dynamic_cast<BackupOperation*>(storage->getCurrentOperation()) : nullptr;
}

}  // namespace

FileTypeCollBackupItem::FileTypeCollBackupItem(BackupStorageInfo* owner)
    : FileTypeCollectionItem(kCollectionPath, owner) {}

FileTypeCollBackupItem::FileTypeCollBackupItem(const CString& path, BackupStorageInfo* owner)
    : FileTypeCollectionItem(kCollectionPath, owner) {
    setSelection(path);
}

FileTypeCollBackupItem::~FileTypeCollBackupItem() = default;

CString FileTypeCollBackupItem::makeTypePath(const CString& text) {
    return ItemKey::toRootKey(ItemKey::join(kCollectionPath, ItemKey::join(u"|*", text)));
}

// Replaces the old selection: "///FTC/jpg|txt" gives {jpg, txt}, and repeated groups collapse.
void FileTypeCollBackupItem::setSelection(const CString& path) {
    std::vector<CString> groups;
    tokenize(StripPrefix(path), u'|', groups);
    selection_.clear();
    selection_.insert(groups.begin(), groups.end());
}

void FileTypeCollBackupItem::loadChildren(iterator record, bool createMissing) {
    // itemsByExtension_ points into the items that children_ owns, so both are cleared together.
    children_.clear();
    itemsByExtension_.clear();
    std::map<CString, iterator> stored;
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    // Without an index or a record, nothing is stored, so with createMissing every group gets a
    // new item.
    if (index && !record.isEnd()) index->getContent(index->getIterator(record), stored);
    if (!createMissing)
        for (const auto& [name, position] : stored) selection_.insert(StripPrefix(name));
    for (const CString& group : selection_) {
        const auto found = stored.find(kTypePrefix + group);
        const iterator position = found == stored.end() ? Index::FileStorageIndex::end() : found->second;
        std::unique_ptr<FileTypeBackupItem> item;
        if (!position.isEnd()) item.reset(position.createItemAs<FileTypeBackupItem>(storage));
        // A record that is not a file-type item is replaced by a new one.
        if (!item && createMissing) {
            item = std::make_unique<FileTypeBackupItem>(storage, group);
            // Fetches the icon key of the new group; the end iterator marks it as having no record
            // yet.
            item->update(Index::FileStorageIndex::end());
        }
        // Without createMissing, a group that has no usable record gets no child.
        if (!item) continue;
        // Groups come in sorted order, so for an extension shared by two groups the later group's
        // child takes it.
        for (const CString& extension : ExpandFileTypeGroup(group)) itemsByExtension_[extension] = item.get();
        children_.push_back({position, std::move(item)});
    }
}

bool FileTypeCollBackupItem::update(iterator record) {
    if (selection_.empty()) return false;
    updated = true;
    // The children and the extension map have to exist before the scan hands files to addFile.
    loadChildren(record, true);
    for (Child& child : children_) child.item->update(child.record);
    if (noScan_) return true;
    return scanDrives();
}

bool FileTypeCollBackupItem::addFile(const CString& filePath) {
    const CString extension = ItemPath(filePath).getExtension();
    if (extension.IsEmpty()) return false;
    // The map ignores case, so an extension "JPG" reaches the child of "jpg".
    const auto found = itemsByExtension_.find(extension);
    return found != itemsByExtension_.end() && found->second->addFile(filePath);
}

bool FileTypeCollBackupItem::scanDrives() {
    std::vector<CString> drives;
    used_ = 0;
    for (const CString& drive : GetScanDriveRoots()) {
        ULARGE_INTEGER available{}, total{}, free{};
        // A drive whose sizes cannot be read is left out of both the total and the walk.
        if (!GetDiskFreeSpaceExW(drive, &available, &total, &free)) continue;
        drives.push_back(drive);
        used_ += total.QuadPart > free.QuadPart ? total.QuadPart - free.QuadPart : 0;
    }
    // The bar's total has two halves: the bytes seen, and a curve over the entries counted.
    total_ = 2 * used_;
    entries_ = 0;
    scanned_ = 0;
    // The mount points are reread once per scan.
    mountPoints_.reset();
    bool added = false;
    for (const CString& drive : drives) added |= scanFolder(drive);
    return added;
}

bool FileTypeCollBackupItem::scanFolder(const CString& folder) {
    FileSystem::FileForestManager* forest = forestOf(storage);
    // Computed once per folder and passed to every entry in it.
    const bool covered = forest && forest->isCovered(ExpandPathVariables(folder));
    BackupOperation* run = covered ? backupRun(storage) : nullptr;
    BackupFilter* filter = run ? run->filter.get() : nullptr;
    bool added = false;
    try {
        Util::FileFinder finder(childOf(folder, u"*"));
        do {
            // do-while, because the finder already holds the first entry after construction.
            added |= scanEntry(folder, finder.data, covered, filter);
        } while (finder.next());
    } catch (const CEasyException& error) {
        // A folder that cannot be listed (or is empty) ends here.
        trace(u"FileTypeCollBackupItem::scanFolder -- %s", error.GetText(false));
    }
    const CString closed = Util::ExpandPathTokens(folder);
    // Subfolders were walked first, so folders close deepest first. Every child hears of each
    // folder, including children that took nothing from it.
    for (Child& child : children_) child.item->closeFolder(closed);
    return added;
}

bool FileTypeCollBackupItem::scanEntry(const CString& folder, const WIN32_FIND_DATAW& entry, bool covered,
                                       BackupFilter* filter) {
    const CString name(entry.cFileName);
    if (name == u"." || name == u"..") return false;
    const CString full = childOf(folder, name);
    const bool isFolder = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    // High 1 and low 5 make 4294967301 bytes.
    if (!isFolder) scanned_ += ULONGLONG{entry.nFileSizeHigh} << 32 | entry.nFileSizeLow;
    ++entries_;
    // Reports on every hundredth entry only, counting folders too.
    if (entries_ % 100 == 0) reportProgress(full);
    // Links are never followed, and FIFOs, sockets and devices are no files.
    if (entry.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return false;
    FileSystem::FileForestManager* forest = forestOf(storage);
    if (isFolder) {
        // The storage's own folder and volumes mounted inside a drive are not walked.
        if (FolderBackupItem::isOwnStorage(folder, name) || isMountPoint(full)) return false;
        // Nothing below such a name can be stored; a folder selected for
        // backup reports it itself.
        if (name.Find(u'|') >= 0) {
            // A folder covered by the forest has its name reported by the folder items, so it is
            // reported here only when not covered.
            if (!covered) reportBar(full);
            return false;
        }
        return scanFolder(full);
    }
    // The forest's folder items back up what lies within a selected folder,
    // unless the filter keeps them out.
    if (covered && (!filter || (*filter)(full))) return false;
    // The folder is not covered, but the file itself may be selected in the forest.
    if (!covered && forest && forest->isCovered(ExpandPathVariables(full))) return false;
    if (name.Find(u'|') >= 0) {
        reportBar(full);
        return false;
    }
    return addFile(full);
}

// A volume mounted inside another drive is walked as its own drive only.
bool FileTypeCollBackupItem::isMountPoint(const CString& folder) {
    // Built once per scan and compared as exact strings.
    if (!mountPoints_) {
        const std::vector<CString> points = platform::drives::volumeMountPoints();
        mountPoints_.emplace(points.begin(), points.end());
    }
    return mountPoints_->count(folder) != 0;
}

// The bar moves by the bytes seen for its first half and approaches its end
// along an arctangent of the entries counted for the second.
void FileTypeCollBackupItem::reportProgress(const CString& path) {
    // Trace: with used_ at 1000 and entries_ at 10000, atan(1)/(pi/2) is 0.5, giving 500. With
    // scanned_ at 300 the progress is 800 out of a total of 2000. Each half is capped at used_.
    ProgressInfo* operation = storage ? storage->getCurrentOperation() : nullptr;
    if (!operation) return;
    operation->setTotal(total_);
    const double curve =
        static_cast<double>(used_) * std::atan(static_cast<double>(entries_) / 10000.0) / 1.5707963267948966;
    ULONGLONG done = std::min(static_cast<ULONGLONG>(curve), used_);
    done += std::min(scanned_, used_);
    operation->setProgress(done, operation->statusText(u"MsgScanningItem") + u": ", path);
}

void FileTypeCollBackupItem::reportBar(const CString& path) {
    // Logged only while a backup operation is running.
    if (BackupOperation* run = backupRun(storage))
        run->logError(path, FormatString(CLangDictionary::Translate(u"ErrPathHasBar"), path));
}

void FileTypeCollBackupItem::backup(BackupOperation* operation, iterator) {
    // Uses the children and records from update, so update has to run first.
    for (Child& child : children_) child.item->backup(operation, child.record);
}

void FileTypeCollBackupItem::restore(RestoreOperation* operation, iterator record) {
    // Built from the stored records, so every group that was ever stored is restored.
    loadChildren(record, false);
    for (Child& child : children_) child.item->restore(operation, child.record);
}

void FileTypeCollBackupItem::forEachChunk(ChunkOperation* operation, iterator record) {
    loadChildren(record, false);
    for (Child& child : children_) child.item->forEachChunk(operation, child.record);
}

void FileTypeCollBackupItem::storeToIndex(iterator record) {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index) return;
    // Only a storage that writes its own index gets the new record positions kept for later
    // writes.
    const bool own = storage->writesOwnIndex();
    const iterator self = index->getIterator(record);
    for (Child& child : children_) {
        // A group that took no file keeps its record as it is.
        if (!child.item->isChanged()) continue;
        FileTypeBackupItem* item = child.item.get();
        const iterator written =
            child.record.isEnd() ? index->insert(self, item) : index->update(index->getIterator(child.record), item);
        item->storeToIndex(written);
        if (own) child.record = written;
    }
}

HICON FileTypeCollBackupItem::getIcon() {
    return platform::programIcon(kFileTypeIcon);
}
