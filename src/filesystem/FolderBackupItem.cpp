#include "FolderBackupItem.h"

#include <algorithm>
#include <climits>

#include "FileForestManager.h"
#include "FileVBackupItem.h"
#include "backup/BackupStorageInfo.h"
#include "backup/DamagedIndexError.h"
#include "backup/IconStorage.h"
#include "operations/BackupOperation.h"
#include "operations/ChunkOperation.h"
#include "operations/RestoreOperation.h"
#include "platform/files/FileMode.h"
#include "platform/files/FindFile.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/ApiErrorText.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/Paths.h"
#include "shared/Trace.h"
#include "xml/LangDictionary.h"

namespace {

// The storage root folder on a backup target (string resource 4303).
constexpr char16_t kStorageRootFolder[] = u"Brimvel.Storage";
// Links, FIFOs, sockets and devices.
constexpr DWORD kNotFileOrFolder = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

bool isFileSystemRecord(DWORD sign) {
    return sign == FileItemType || sign == VersionedFileItemType || sign == FolderItemType;
}

CString childOf(const CString& folder, const CString& name) {
    return folder.view().ends_with(u'/') ? folder + name : folder + u"/" + name;
}

// The separators of a path's components: "/", and "\" in drive and UNC texts.
struct Separators {
    explicit Separators(const CString& path) : native(Util::SeparatorOf(path)) {}
    bool operator()(char16_t c) const { return c == u'/' || c == native; }
    char16_t native;
};

// A record in a folder is one of its entries: the folder's path and one name
// more (both with the folder tokens expanded, as a restore writes them). A
// record named otherwise would put its item where the folder does not lead,
// and as every level adds a component, a path's length bounds the depth.
bool isEntryName(const CString& folder, const CString& name) {
    const CString parent = ExpandPathVariables(folder);
    const CString expanded = ExpandPathVariables(name);
    const Separators separator(parent);
    std::u16string_view rest = expanded.view();
    if (parent.IsEmpty() || !rest.starts_with(parent.view())) return false;
    rest.remove_prefix(parent.view().size());
    // "/" and "C:\" end with their separator already.
    if (!separator(parent.view().back())) {
        if (rest.empty() || !separator(rest.front())) return false;
        rest.remove_prefix(1);
    }
    return !rest.empty() && rest != u"." && rest != u".." && std::none_of(rest.begin(), rest.end(), separator);
}

// A path the system can open has no more components; a folder deeper down
// cannot be restored, and the walks, which go a few calls deeper for every
// level, stay well within their stack.
constexpr long kMaxDepth = PATH_MAX / 2;

void checkDepth(const CString& folder) {
    if (std::count_if(folder.view().begin(), folder.view().end(), Separators(folder)) > kMaxDepth)
        throw Index::DamagedIndexError();
}

// What names a record in the run's errors: its name, else its folder's path.
CString recordName(const FolderBackupItem::iterator& record, const CString& folder) {
    try {
        const CString name = record.getName();
        if (!name.IsEmpty()) return name;
    } catch (const std::runtime_error&) {
    }
    return folder;
}

BackupOperation* backupRun(BackupStorageInfo* storage) {
    return storage ? dynamic_cast<BackupOperation*>(storage->getCurrentOperation()) : nullptr;
}

// A run stops between two entries once it is aborted: a scan of a large
// tree reads nothing but names and attributes, and may otherwise go on for
// minutes after a Cancel or a close request.
void stopIfAborted(BackupStorageInfo* storage) {
    if (const BackupOperation* run = backupRun(storage)) run->checkAborted();
}

FileSystem::FileForestManager* forestOf(BackupStorageInfo* storage) {
    return storage ? dynamic_cast<FileSystem::FileForestManager*>(&storage->getForest()) : nullptr;
}

}  // namespace

// The storage the current profile backs up into lies directly in its
// target folder; a scan of that folder leaves it out.
bool FolderBackupItem::isOwnStorage(const CString& systemFolder, const CString& name) {
    if (name != kStorageRootFolder) return false;
    const CString target = settings::tools::GetTargetPath(settings::kCurrentUserProfile);
    return !target.IsEmpty() && Util::NormalizePath(Util::ToSystemPath(target), false) == systemFolder;
}

FolderBackupItem::FolderBackupItem(const CString& path, BackupStorageInfo* owner, bool scanChildren)
    : BackupItem(path, owner), scanChildren_(scanChildren) {}

FolderBackupItem::FolderBackupItem(BackupStorageInfo* owner) : BackupItem(owner), scanChildren_(true) {}

FolderBackupItem::~FolderBackupItem() = default;

void FolderBackupItem::addChild(std::unique_ptr<BackupItem> item, iterator record) {
    children_.push_back({record.getOffset(), std::move(item)});
}

FolderBackupItem::iterator FolderBackupItem::recordOf(const Child& child) const {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    return index ? index->at(child.record) : Index::FileStorageIndex::end();
}

void FolderBackupItem::readAttributes() {
    const DWORD found = Util::File::GetAttributes(path);
    if (!(found & FILE_ATTRIBUTE_DIRECTORY) || (found & FILE_ATTRIBUTE_REPARSE_POINT))
        throw CEasyException(u"ErrFileSystem", Util::ToSystemPath(path), CLangDictionary::Translate(u"ErrNotAFolder"),
                             true);
    attributes = found | platform::modeAttributesAt(Util::ToSystemPath(path));
    if (iconKey.IsEmpty() && storage) {
        iconKey = iconStorage().getFileIconKey(path, 0);
        storage->addIconKey(iconKey);
    }
}

bool FolderBackupItem::update(iterator record) {
    if (updated) return true;
    updated = true;
    readAttributes();
    if (!scanChildren_) return true;
    scan(record);
    return !children_.empty();
}

std::map<CString, FolderBackupItem::iterator> FolderBackupItem::storedChildren(iterator record) {
    std::map<CString, iterator> stored;
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index) return stored;
    if (!record.isEnd()) index->getContent(record, stored);
    const CString prefix = childOf(path, CString());
    FileSystem::FileForestManager* forest = forestOf(storage);
    for (iterator top = index->begin(index->root()); !top.isEnd(); ++top) {
        if (!isFileSystemRecord(top.getSign())) continue;
        const CString name = top.getName();
        if (!name.view().starts_with(prefix.view())) continue;
        const CString rest = name.Mid(prefix.GetLength());
        // A record the run has backed up on its own stays where it is.
        if (rest.IsEmpty() || rest.Find(u'/') >= 0 || (forest && forest->isHandled(name))) continue;
        adoptedRecords_.push_back(top);
        stored[name] = top;
    }
    return stored;
}

void FolderBackupItem::scan(iterator record) {
    stopIfAborted(storage);
    const std::map<CString, iterator> stored = storedChildren(record);
    const CString systemFolder = Util::NormalizePath(Util::ToSystemPath(path), false);
    FileSystem::FileForestManager* forest = forestOf(storage);
    const FolderListings::Listing listing =
        forest ? forest->listings().take(systemFolder) : FolderListings::listNow(systemFolder);
    // A folder gone since its parent was listed has nothing to back up.
    if (listing.error == ERROR_FILE_NOT_FOUND) return;
    if (listing.error != ERROR_SUCCESS) throw CEasyException(u"ErrSystem", getApiErrorText(listing.error), true);
    const std::vector<CString> subfolders = subfoldersToScan(systemFolder, listing.entries);
    if (forest) forest->listings().prefetch(subfolders);
    reportSkipped(systemFolder, listing.entries);
    for (const WIN32_FIND_DATAW& entry : listing.entries) {
        stopIfAborted(storage);
        const CString name(entry.cFileName);
        if (!isScanned(systemFolder, entry)) continue;
        const CString childPath = childOf(path, name);
        // Item keys join components with "|": such a name cannot be stored.
        if (name.Find(u'|') >= 0) {
            if (BackupOperation* run = backupRun(storage))
                run->logError(childPath, FormatString(CLangDictionary::Translate(u"ErrPathHasBar"), childPath));
            continue;
        }
        // Selected on its own and handled already in this run.
        if (forest && forest->isHandled(childPath)) continue;
        const bool isFolder = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        BackupOperation* run = backupRun(storage);
        if (!isFolder && run && run->filter && !(*run->filter)(childPath)) continue;
        try {
            scanEntry(childPath, entry, stored);
        } catch (const CEasyException& error) {
            // A folder that cannot be read or a path too long for the system
            // is left out of the backup: the run report has to say so.
            trace(u"exception in FolderBackupItem::update -- %s", error.GetText(false));
            if (run) run->logError(childPath, error.GetText(true));
        }
    }
    if (forest) forest->listings().forget(subfolders);
    // The children stay for the whole run.
    children_.shrink_to_fit();
}

// Links, FIFOs, sockets and devices are never backed up, yet not left out in
// silence: the run report counts them, as no error, since none failed. The
// note names the folder as the disk has it, where the user can find them: an
// item path may hide it behind the documents or desktop token.
void FolderBackupItem::reportSkipped(const CString& systemFolder, const std::vector<WIN32_FIND_DATAW>& entries) const {
    BackupOperation* run = backupRun(storage);
    const auto skipped = std::count_if(entries.begin(), entries.end(), [](const WIN32_FIND_DATAW& entry) {
        return (entry.dwFileAttributes & kNotFileOrFolder) != 0;
    });
    if (skipped != 0 && run)
        run->logNote(systemFolder,
                     FormatString(CLangDictionary::Translate(u"MsgSpecialEntriesSkipped"), static_cast<int>(skipped)));
}

// Links, FIFOs, sockets and devices are not backed up, nor the storage itself.
bool FolderBackupItem::isScanned(const CString& systemFolder, const WIN32_FIND_DATAW& entry) const {
    const CString name(entry.cFileName);
    if (name == u"." || name == u"..") return false;
    if (entry.dwFileAttributes & kNotFileOrFolder) return false;
    return !isOwnStorage(systemFolder, name);
}

// The subfolders the scan of this folder goes into, in its order.
std::vector<CString> FolderBackupItem::subfoldersToScan(const CString& systemFolder,
                                                        const std::vector<WIN32_FIND_DATAW>& entries) const {
    std::vector<CString> folders;
    for (const WIN32_FIND_DATAW& entry : entries) {
        const CString name(entry.cFileName);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && isScanned(systemFolder, entry) &&
            name.Find(u'|') < 0)
            folders.push_back(childOf(systemFolder, name));
    }
    return folders;
}

void FolderBackupItem::scanEntry(const CString& childPath, const WIN32_FIND_DATAW& entry,
                                 const std::map<CString, iterator>& stored) {
    // The listing has just read the file's attributes; the file items need
    // not read them again.
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The mode's bits go with the attributes as a record keeps them.
    data.dwFileAttributes = entry.dwFileAttributes | platform::modeAttributesOf(entry.dwReserved1);
    data.ftCreationTime = entry.ftCreationTime;
    data.ftLastAccessTime = entry.ftLastAccessTime;
    data.ftLastWriteTime = entry.ftLastWriteTime;
    data.nFileSizeHigh = entry.nFileSizeHigh;
    data.nFileSizeLow = entry.nFileSizeLow;
    const auto found = stored.find(childPath);
    if (found != stored.end()) {
        std::unique_ptr<BackupItem> item(found->second.createItemAs<BackupItem>(storage));
        if (auto* file = dynamic_cast<backup::FileVBackupItem*>(item.get())) file->setScanned(data);
        if (item && item->update(found->second)) addChild(std::move(item), found->second);
    } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        auto folder = std::make_unique<FolderBackupItem>(childPath, storage, true);
        folder->update(Index::FileStorageIndex::end());
        if (!folder->isEmpty()) addChild(std::move(folder));
    } else {
        auto file = std::make_unique<backup::FileVBackupItem>(childPath, storage);
        file->setScanned(data);
        file->update(Index::FileStorageIndex::end());
        addChild(std::move(file));
    }
}

void FolderBackupItem::backup(BackupOperation* operation, iterator) {
    for (Child& child : children_) {
        // Files that have not changed report nothing on their way.
        operation->checkAborted();
        try {
            child.item->backup(operation, recordOf(child));
        } catch (const CEasyException& error) {
            operation->logError(child.item->path, error.GetText(true));
        }
    }
}

void FolderBackupItem::storeToIndex(iterator record) {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index) return;
    const bool own = storage->writesOwnIndex();
    for (const iterator& adopted : adoptedRecords_) index->move(index->getIterator(adopted), record);
    if (own) adoptedRecords_.clear();
    for (Child& child : children_) {
        BackupItem& item = *child.item;
        if (!item.isStored()) continue;
        iterator written;
        if (child.record == Index::FileStorageIndex::kNoRecord)
            written = index->insert(record, &item);
        else if (item.getType() == FolderItemType)
            written = index->at(child.record);
        else
            written = index->update(index->at(child.record), &item);
        item.storeToIndex(written);
        if (own) child.record = written.getOffset();
    }
}

bool FolderBackupItem::isStored() {
    for (Child& child : children_)
        if (child.item->isStored()) return true;
    return false;
}

void FolderBackupItem::restore(RestoreOperation* operation, iterator record) {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index || record.isEnd()) return;
    checkDepth(path);
    const int before = operation->getRestoredCount();
    try {
        for (iterator child = index->begin(record); !child.isEnd(); ++child) restoreChild(operation, child);
    } catch (const std::runtime_error&) {
        // The list breaks off here: what follows cannot be reached.
        operation->recordDamaged(path);
    }
    // Only folders that received files are made.
    if (operation->getRestoredCount() != before) operation->createFolder(path, attributes);
}

void FolderBackupItem::restoreChild(RestoreOperation* operation, iterator child) {
    std::unique_ptr<BackupItem> item;
    try {
        // Any other kind of record in a folder has a damaged type code.
        if (isFileSystemRecord(child.getSign())) item.reset(child.createItemAs<BackupItem>(storage));
    } catch (const std::runtime_error&) {
        // Data that do not decode: the item is damaged.
    }
    if (!item || !isEntryName(path, item->path)) {
        operation->recordDamaged(recordName(child, path));
        return;
    }
    BackupItem* restored = item.get();
    addChild(std::move(item), child);
    try {
        restored->restore(operation, child);
    } catch (const std::runtime_error&) {
        // One damaged record costs its own item, not its siblings.
        operation->recordDamaged(restored->path);
    }
    // The run holds it only while its files wait to be restored.
    operation->keepUntilRestored(std::move(children_.back().item));
    children_.pop_back();
}

void FolderBackupItem::forEachChunk(ChunkOperation* operation, iterator record) {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index || record.isEnd()) return;
    checkDepth(path);
    for (iterator child = index->begin(record); !child.isEnd(); ++child) {
        std::unique_ptr<BackupItem> item(child.createItemAs<BackupItem>(storage));
        if (!item) continue;
        if (!isEntryName(path, item->path)) throw Index::DamagedIndexError();
        BackupItem* visited = item.get();
        addChild(std::move(item), child);
        visited->forEachChunk(operation, child);
    }
}

void FolderBackupItem::serialize(Serializer* serializer) {
    serializer->ioString(iconKey);
    serializer->ioInt(attributes);
    if (serializer->isReading() && storage) storage->addIconKey(iconKey);
}

HICON FolderBackupItem::getIcon() {
    return storage && !iconKey.IsEmpty() ? iconStorage().getIcon(iconKey) : nullptr;
}
