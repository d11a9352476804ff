/*
 * Backs up the files of one type group: the group name is kept apart from the item's path, which
 * with the group constructor is "///FT/" + group. A backup run sets the forest's base key to the
 * collection's key for as long as it lasts, closes the still open folders into roots, and backs up
 * each root folder item. The record serializes only the icon key. That key is fetched from the
 * icon storage when it is still empty and registered with the storage.
 */
#include "FileTypeBackupItem.h"

#include "FileForestManager.h"
#include "FileTypeCatalogue.h"
#include "FolderBackupItem.h"
#include "backup/BackupStorageInfo.h"
#include "backup/IconStorage.h"
#include "platform/files/FileApi.h"
#include "shared/ItemKey.h"

namespace {

constexpr char16_t kTypePrefix[] = u"///FT/";
constexpr char16_t kCollectionPath[] = u"///FTC/";

// The forest counts versions under the base key while it is set.
class BaseKeyScope {
public:
    // Without storage, or when the storage's forest is not a FileForestManager, the scope does
    // nothing.
    BaseKeyScope(BackupStorageInfo* storage, const CString& key)
        : forest_(storage ? dynamic_cast<FileSystem::FileForestManager*>(&storage->getForest()) : nullptr) {
        if (forest_) forest_->setBaseKey(key);
    }
    ~BaseKeyScope() {
        // Resetting in the destructor also clears the key when a root's backup throws.
        if (forest_) forest_->setBaseKey(CString());
    }
    BaseKeyScope(const BaseKeyScope&) = delete;
    BaseKeyScope& operator=(const BaseKeyScope&) = delete;

private:
    FileSystem::FileForestManager* forest_;
};

}  // namespace

FileTypeBackupItem::FileTypeBackupItem(BackupStorageInfo* owner) : FileTreeBackupItem(owner) {}

FileTypeBackupItem::FileTypeBackupItem(BackupStorageInfo* owner, const CString& group)
    : FileTreeBackupItem(kTypePrefix + group, owner), group_(group) {}

void FileTypeBackupItem::setMetaData(const std::string& data, const CString& name) {
    // The group comes from the record name with its special prefix stripped.
    group_ = StripPrefix(name);
    FileTreeBackupItem::setMetaData(data, name);
}

// Does nothing without storage or once a key is known, so the system is asked again only while the
// key is still empty.
void FileTypeBackupItem::ensureIconKey() {
    const std::optional<IconQuery> query = iconQuery();
    if (!query) return;
    iconKey = iconStorage().getFileIconKey(query->path, query->attributes);
    storage->addIconKey(iconKey);
}

std::optional<IconQuery> FileTypeBackupItem::iconQuery() {
    if (!storage || !iconKey.IsEmpty()) return std::nullopt;
    // The first extension of the group is used: "jpg" gives "C:\\file.jpg", and an unknown group
    // "png" gives "C:\\file.png".
    return IconQuery{FormatString(u"C:\\file.%s", ExpandFileTypeGroup(group_).front()), FILE_ATTRIBUTE_NORMAL};
}

bool FileTypeBackupItem::update(iterator record) {
    ensureIconKey();
    setOwnRecord(record);
    return true;
}

void FileTypeBackupItem::backup(BackupOperation* operation, iterator) {
    // The files' versions are counted under the collection's key of the
    // group: "||///FTC/|///FT/jpg".
    const BaseKeyScope scope(storage, ItemKey::toRootKey(ItemKey::join(kCollectionPath, path)));
    // collectRoots has to come before forEachRoot, which hands over only the roots.
    collectRoots();
    forEachRoot([operation](FolderBackupItem& folder, const iterator& record) { folder.backup(operation, record); });
}

void FileTypeBackupItem::serialize(Serializer* serializer) {
    serializer->ioString(iconKey);
    // A key read back from a record is registered with the storage, as a newly fetched one is.
    if (serializer->isReading() && storage) storage->addIconKey(iconKey);
}

HICON FileTypeBackupItem::getIcon() {
    if (!storage) return nullptr;
    ensureIconKey();
    return iconKey.IsEmpty() ? nullptr : iconStorage().getIcon(iconKey);
}
