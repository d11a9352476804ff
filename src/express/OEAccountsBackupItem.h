#pragma once
// The Outlook Express accounts item ("xac2"): for each selected identity the
// account manager's registry key, saved as a hive file, one chunk per
// identity. The default identity without a key of its own uses the plain
// account manager key.
#include <map>
#include <memory>
#include <optional>

#include "AccountsBackupItem.h"
#include "backup/FileChunk.h"

class BackupInputSource;
class TempFileInputSource;

namespace OutlookX {

class OEAccountsBackupItem : public AccountsBackupItem {
public:
    struct StoredAccounts {
        CString digest;
        std::shared_ptr<FileChunk> chunk;
    };
    using StoredMap = std::map<CString, StoredAccounts, CString_LessNoCase>;

    explicit OEAccountsBackupItem(BackupStorageInfo* storage);
    ~OEAccountsBackupItem() override;

    DWORD getType() const override { return OutlookExpressAccounts2Type; }
    using BackupItem::serialize;
    // The known paths, then the stored identities with digest and chunk.
    // Throws std::runtime_error for a null serializer and
    // "serialization error: not enough data" for a cut record, which leaves
    // the item empty.
    void serialize(Serializer* serializer) override;
    HICON getIcon() override { return nullptr; }

    // Whether a backup would store anything; clears the changed flag when
    // not.
    bool update(iterator record) override;
    // Stores the changed identities' keys.
    void backup(BackupOperation* operation, iterator record) override;
    // The new chunks that reached the storage replace the old ones, which go
    // to the run's previous chunks; the others stay out of the record.
    void storeToIndex(iterator record) override;
    void forEachChunk(ChunkOperation* operation, iterator record) override;
    // Queues the stored keys of the selected identities whose accounts
    // differ from the stored ones; a node without stored accounts is
    // skipped.
    void restore(RestoreOperation* operation, iterator record) override;
    // Writes one restored hive file into the identity's key, asking first
    // when the identity no longer exists (a No is logged). Throws BackupError
    // "ErrCantGetAccountsRegistryKeyFor" or "ErrCantRestoreAccountsDataFor".
    void restoreNotification(RestoreOperation* operation, BackupOutputTarget* target) override;

    void setPaths(const std::set<OEFolderPath>& paths) override;
    std::set<OEFolderPath> getPaths() override { return known_; }

    // The identity's key saved to a new temporary hive file, deleted with
    // the source; null when the identity has no key. Throws BackupError
    // "ErrCantGetAccountsDataFor" when the key cannot be saved.
    static std::shared_ptr<TempFileInputSource> ExportIdentityAccounts(const CString& userName, const CString& id);
    // MD5 of the source's bytes in upper-case hex; empty when they cannot be
    // read.
    static CString GetSourceDigest(BackupInputSource& source);

    // Saves the selected identities' keys afresh.
    void PrepareAccounts();

    const StoredMap& storedAccounts() const { return stored_; }
    bool changed() const { return changed_; }

private:
    struct PreparedAccounts {
        CString digest;
        std::shared_ptr<TempFileInputSource> source;
    };
    using PreparedMap = std::map<CString, PreparedAccounts, CString_LessNoCase>;
    struct RestorePlan {
        CString userName;
        CString id;
        bool rootFallback = false;
        bool identityExists = false;
    };

    void read(Serializer& serializer);
    void write(Serializer& serializer);
    // The stored accounts with the new chunks that reached the storage.
    StoredMap recorded() const;

    StoredMap stored_;
    // New chunks of changed identities: they replace the stored ones only
    // once they are really stored, so a failed run keeps the only copy. They
    // live as long as the item, which outlives the run.
    StoredMap pending_;
    BackupOperation* backupRun_ = nullptr;
    std::optional<PreparedMap> prepared_;
    // By temporary file name.
    std::map<CString, RestorePlan, CString_LessNoCase> plan_;
    std::set<OEFolderPath> known_;
    std::set<OEFolderPath> selected_;
    bool changed_ = true;
};

}  // namespace OutlookX
