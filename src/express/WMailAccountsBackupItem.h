#pragma once
// The Windows Mail accounts item ("wmac"): every ".oeaccount" file below the
// Windows Mail folder, each kept as a versioned file item in a child record
// named by its full path. Identities play no part: whichever accounts node
// is selected, all account files of the user go together.
#include <memory>
#include <vector>

#include "AccountsBackupItem.h"
#include "filesystem/FileVBackupItem.h"

namespace OutlookX {

// The full paths of the account files below the Windows Mail folder and its
// subfolders; links are not followed, and folders that cannot be listed are
// passed over.
void ListAccountFiles(std::vector<CString>& files);

class WMailAccountsBackupItem : public AccountsBackupItem {
public:
    explicit WMailAccountsBackupItem(BackupStorageInfo* storage);
    ~WMailAccountsBackupItem() override;

    DWORD getType() const override { return WindowsMailAccountsType; }
    using BackupItem::serialize;
    // The accounts path's text form. A cut record throws
    // "serialization error: not enough data" and leaves the path as it was.
    void serialize(Serializer* serializer) override;
    HICON getIcon() override { return nullptr; }

    // Whether an account file is new or changed; those become the entries.
    bool update(iterator record) override;
    void backup(BackupOperation* operation, iterator record) override;
    // Writes the entries below the record. Into the view's own index an
    // inserted entry keeps its record, so writing it again updates it.
    void storeToIndex(iterator record) override;
    // Every stored account file below the Windows Mail folder goes back to
    // its path; a record naming any other path is reported, not written.
    void restore(RestoreOperation* operation, iterator record) override;
    void forEachChunk(ChunkOperation* operation, iterator record) override;

    // The first path of the set becomes the accounts path.
    void setPaths(const std::set<OEFolderPath>& paths) override;
    // The accounts path, when it names an identity.
    std::set<OEFolderPath> getPaths() override;

private:
    struct Entry {
        // Past the end while the file has no record.
        iterator record;
        std::shared_ptr<backup::FileVBackupItem> item;
    };

    // Every stored account file's item, with its record, in name order.
    std::vector<Entry> storedFiles(iterator record);

    std::vector<Entry> entries_;
    OEFolderPath accountsPath_;
    bool changed_ = true;
};

}  // namespace OutlookX
