#pragma once
// The file-type collection (record "ftco", path "///FTC/"): every file of the
// chosen type groups on the computer. The backup list names it "///FTC/"
// followed by the groups ("///FTC/jpg|txt"); each selected group has one
// file-type item below it. A backup run walks every drive and hands each file
// to the item of its extension. The forest's collection walks nothing: it is
// handed single changed files.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "FileTypeCollectionItem.h"
#include "platform/files/FindFile.h"

class FileTypeBackupItem;
class BackupFilter;
namespace FileSystem {
class FileForestManager;
}

class FileTypeCollBackupItem : public FileTypeCollectionItem {
public:
    // The factory's form, filled from a record.
    explicit FileTypeCollBackupItem(BackupStorageInfo* owner);
    // The item of a selection path such as "///FTC/jpg|txt".
    FileTypeCollBackupItem(const CString& path, BackupStorageInfo* owner);
    ~FileTypeCollBackupItem() override;

    // The key of one file in the collection ("||///FTC/|*|" + path), or of
    // the whole collection for an empty text.
    static CString makeTypePath(const CString& text);

    DWORD getType() const override { return FileTypeCollectionType; }
    void backup(BackupOperation* operation, iterator record) override;
    void restore(RestoreOperation* operation, iterator record) override;
    void forEachChunk(ChunkOperation* operation, iterator record) override;
    // The groups between the "|" of the path.
    void setSelection(const CString& path) override;
    // Makes the children and, unless the files come from the forest, walks
    // the drives; false for an empty selection.
    bool update(iterator record) override;
    // Writes the children that took a file in this run.
    void storeToIndex(iterator record) override;
    void serialize(Serializer*) override {}
    using BackupItem::serialize;
    // The program's file-type icon.
    HICON getIcon() override;

    void takeFilesFromForest() override { noScan_ = true; }
    bool addFile(const CString& path, BackupOperation*) override { return addFile(path); }
    // Hands the file to the child of its extension; false when no selected
    // group takes it or nothing was added.
    bool addFile(const CString& filePath);
    // The children of the selected groups, from the records below `record`;
    // when createMissing, new ones for groups without a record, else the
    // selection becomes the groups of the records.
    void loadChildren(iterator record, bool createMissing);
    bool scanDrives();
    bool scanFolder(const CString& folder);

    const std::set<CString>& selection() const { return selection_; }

private:
    struct Child {
        iterator record;
        std::unique_ptr<FileTypeBackupItem> item;
    };
    struct NoCaseLess {
        bool operator()(const CString& a, const CString& b) const { return a.CompareNoCase(b) < 0; }
    };

    bool scanEntry(const CString& folder, const WIN32_FIND_DATAW& entry, bool covered, BackupFilter* filter);
    bool isMountPoint(const CString& folder);
    void reportProgress(const CString& path);
    void reportBar(const CString& path);

    std::vector<Child> children_;
    std::set<CString> selection_;
    std::map<CString, FileTypeBackupItem*, NoCaseLess> itemsByExtension_;
    bool noScan_ = false;
    ULONGLONG total_ = 0;
    ULONGLONG used_ = 0;
    ULONGLONG scanned_ = 0;
    ULONGLONG entries_ = 0;
    // The mount points of lettered volumes: each is walked as its own drive.
    std::optional<std::set<CString>> mountPoints_;
};
