#pragma once
// All files of one type group (record "ftyp", named "///FT/" + group, such as
// "///FT/jpg"), wherever the file-type collection found them, filed in their
// folder tree. Always a child of the collection's item. The record keeps
// only the key of the group's icon.
#include "FileTreeBackupItem.h"

class FileTypeBackupItem : public FileTreeBackupItem {
public:
    // The factory's form, filled from a record.
    explicit FileTypeBackupItem(BackupStorageInfo* owner);
    FileTypeBackupItem(BackupStorageInfo* owner, const CString& group);

    DWORD getType() const override { return FileTypeItemType; }
    void setMetaData(const std::string& data, const CString& name) override;
    void backup(BackupOperation* operation, iterator record) override;
    bool update(iterator record) override;
    void serialize(Serializer* serializer) override;
    using BackupItem::serialize;
    HICON getIcon() override;
    std::optional<IconQuery> iconQuery() override;

    // The icon the system shows for a file of the group's first extension;
    // no such file need exist.
    void ensureIconKey();
    const CString& group() const { return group_; }

    CString iconKey;

private:
    CString group_;
};
