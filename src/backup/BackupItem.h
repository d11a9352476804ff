#pragma once
// The base of everything the user selects for backup. Its path is its record
// name; its fields go through one serialize method in both directions.
#include <optional>

#include "FileStorageIndex.h"
#include "Serializer.h"
#include "StorableItem.h"

class BackupStorageInfo;
class BackupOperation;
class RestoreOperation;
class ChunkOperation;
class BackupOutputTarget;

// What the desktop is asked for an item's icon (IconStorage::getFileIconKey).
struct IconQuery {
    CString path;
    DWORD attributes = 0;
};

class BackupItem : public StorableItem {
public:
    using iterator = Index::FileStorageIndex::iterator;

    BackupItem(const CString& path, BackupStorageInfo* storage) : path(path), storage(storage) {}
    explicit BackupItem(BackupStorageInfo* storage) : storage(storage) {}

    void serialize(std::string& data, CString& name) override;
    void setMetaData(const std::string& data, const CString& name) override;

    virtual void backup(BackupOperation* operation, iterator record) = 0;
    virtual void restore(RestoreOperation* operation, iterator record) = 0;
    virtual void forEachChunk(ChunkOperation* operation, iterator record) = 0;
    virtual void prepareBackup(BackupOperation*) {}
    // The last chunk of the target is in; the target is still owned by the
    // restore.
    virtual void restoreNotification(RestoreOperation*, BackupOutputTarget*) {}
    // A target queued for the item was given up unwritten (its data could
    // not be read, or its medium was not given); the restore has named it.
    virtual void restoreFailed(RestoreOperation*) {}
    virtual void setSelection(const CString&) {}
    virtual bool update(iterator record) = 0;
    virtual void storeToIndex(iterator) {}
    virtual bool isStored() { return true; }
    virtual void serialize(Serializer* serializer) = 0;
    virtual HICON getIcon() = 0;
    // What getIcon would first ask the desktop, for an item whose record
    // keeps no icon key; nothing when getIcon answers without the desktop.
    // The desktop may wait for the UI thread, so a caller that must not wait
    // for it can ask later.
    virtual std::optional<IconQuery> iconQuery() { return std::nullopt; }
    // The path with the item's selection, for a mail item whose record is
    // named by its prefix alone; the path itself for the others.
    virtual CString fullItemPath() { return path; }

    // The special prefix ("///O/", "///E/", "///97/", "///WAB/", "///FT/",
    // "///FTC/") the path starts with; throws std::runtime_error
    // "[ BackupItem::GetPrefix ] String has no prefix: <path>" otherwise.
    static CString GetPrefix(const CString& path);
    static bool HasNoPrefix(const CString& path);
    static CString StripPrefix(const CString& path);

    CString path;
    BackupStorageInfo* storage;
    bool updated = false;
    bool processed = false;
};
