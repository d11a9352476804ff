#pragma once
// The base of the items that restore one stored mail-store (".dbx") file of
// an older storage into a temporary file and read it afterwards. They carry
// the older format's folder code "xfld" but are never stored: their owner
// makes them while it restores and is told when each file is back.
#include <memory>

#include "DbxRestoreOwner.h"
#include "backup/BackupItem.h"

class FileChunk;

namespace OutlookX {

class DbxFileItem : public BackupItem {
public:
    // The item's path names the identity and `shownName`, the folder or the
    // file it restores, so that the restore can name a file it gives up.
    DbxFileItem(BackupStorageInfo* storage, const CString& identityName, const CString& shownName,
                FileChunk* storedData);

    DWORD getType() const override { return OutlookExpressFolderType; }
    void backup(BackupOperation*, iterator) override {}
    void forEachChunk(ChunkOperation*, iterator) override {}
    bool update(iterator) override { return false; }
    using BackupItem::serialize;
    void serialize(Serializer*) override {}
    HICON getIcon() override { return nullptr; }
    // The owner is told all the same, so that the other files are imported.
    void restoreFailed(RestoreOperation* operation) override;

    void setOwner(DbxRestoreOwner* newOwner) { owner = newOwner; }
    const CString& identityName() const { return identity; }
    bool isRestored() const { return restored; }

protected:
    static constexpr const char16_t* kDisplayName = u"Outlook Express folders.dbx file";

    // Hands the target, to be written from the stored data, to the restore,
    // which owns it from then on.
    void queueRestore(RestoreOperation* operation, std::unique_ptr<BackupOutputTarget> target);
    // Closes the file target the item queued and answers its file name.
    static CString closeFile(BackupOutputTarget* target);
    // The file is in: marks the item restored and tells the owner, without
    // whom the item should never have been restored.
    void finishRestore();

    CString identity;
    FileChunk* data;
    bool restored = false;
    DbxRestoreOwner* owner = nullptr;
};

}  // namespace OutlookX
