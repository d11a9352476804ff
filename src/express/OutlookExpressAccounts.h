#pragma once
// The older Outlook Express item's accounts ("xacc"): the registry key
// HKEY_CURRENT_USER\Identities, with every identity's settings and
// accounts, stored as one registry editor file.
#include <memory>
#include <optional>

#include "OutlookExpressBackupSubitem.h"
#include "backup/FileChunk.h"

class TempFileInputSource;

namespace Outlook {

class OutlookExpressAccounts : public OutlookExpressBackupSubitem {
public:
    explicit OutlookExpressAccounts(BackupStorageInfo* storage) : OutlookExpressBackupSubitem(storage) {}
    OutlookExpressAccounts(const CString& name, BackupStorageInfo* storage)
        : OutlookExpressBackupSubitem(name, storage), changed(true) {}

    DWORD getType() const override { return OutlookExpressAccountsType; }
    using BackupItem::serialize;
    // Export size, then the chunk chain. Throws std::runtime_error for a
    // null serializer.
    void serialize(Serializer* serializer) override;

    void forEachChunk(ChunkOperation* operation, iterator record) override;
    // Exports the key again and stores it when update found it changed.
    void backup(BackupOperation* operation, iterator record) override;
    // Queues the stored export into a temporary file.
    void restore(RestoreOperation* operation, iterator record) override;
    // Puts the restored export in place of the key. Throws BackupError
    // "ErrCantRestoreAccountsDataFor", with the key unchanged, for an export
    // that cannot be read or that names another key, and when the key
    // cannot be written.
    void restoreNotification(RestoreOperation* operation, BackupOutputTarget* target) override;
    // Exports the key to compare its size; whether it must be stored.
    bool update(iterator record) override;

    CString GetSubitemName() override { return u"Accounts"; }
    CString MakeFullPath() override { return u"OutlookExpressAccountsPath"; }

    // A new temporary file with the key's export, deleted with the source;
    // none when the key cannot be exported.
    static std::shared_ptr<TempFileInputSource> ExportIdentities();

    int64_t exportSize = 0;
    bool changed = false;

private:
    // The record's size before update: a store that is skipped keeps it.
    std::optional<int64_t> recordedSize_;
};

}  // namespace Outlook
