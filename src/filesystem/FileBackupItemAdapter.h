#pragma once
// What the item factory makes of every "file" record. As a version below a
// "filV" record it is compared with (without storing what it reads),
// restored and visited. A "file" record that stands by itself, as storages
// from before versioning hold them, is converted when its file changed: a
// versioned item is made for the path, the new copy becomes its newest
// version and the old record its oldest, named by the time its top-level
// item was last backed up.
#include <memory>

#include "FileBackupItem.h"
#include "FileVBackupItem.h"

namespace backup {

class FileBackupItemAdapter : public FileBackupItem {
public:
    explicit FileBackupItemAdapter(BackupStorageInfo* owner);
    ~FileBackupItemAdapter() override;

    void backup(BackupOperation* operation, iterator record) override;
    bool update(iterator record) override;
    void storeToIndex(iterator record) override;
    // The versioned item when the record was converted, else the copy's own
    // answer (a visited record is rewritten after a re-encryption).
    bool isStored() override;

private:
    // Renames the item to the version key of its top-level item's last
    // backup time, "0000000000000000" when none is recorded.
    void takeVersionKey(iterator record);

    std::unique_ptr<FileVBackupItem> versioned_;
    // The new "filV" record once written into the own index.
    iterator versionedRecord_;
};

}  // namespace backup
