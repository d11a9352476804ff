#pragma once
// Which backup times each folder of a storage has stored versions of, as
// reference counts, kept in a tree of records below the meta data record:
// one "vcDB" record "///SVC//" and one "fvci" record per folder, nested like
// the folders. Folder paths compare exactly, in Util::ComparePaths order, so
// a folder comes directly before its whole subtree.
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "FileStorageIndex.h"
#include "StorableItem.h"
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

class BackupStorageInfo;

namespace backup {

// FILETIMEs ordered as one unsigned 64-bit value.
struct FileTimeLess {
    bool operator()(const FILETIME& a, const FILETIME& b) const { return toTicks(a) < toTicks(b); }
    static ULONGLONG toTicks(const FILETIME& time) {
        return ULONGLONG{time.dwHighDateTime} << 32 | time.dwLowDateTime;
    }
};
using VersionTimes = std::set<FILETIME, FileTimeLess>;

class FolderVersionControl : public StorableItem {
public:
    using iterator = Index::FileStorageIndex::iterator;

    FolderVersionControl(const CString& folderPath, const iterator& record);

    DWORD getType() const override { return FolderVersionControlType; }
    // Entry count, then (time low, time high, count) per entry in time order,
    // zero-filled to 1024 bytes when shorter.
    void serialize(std::string& data, CString& name) override;
    void setMetaData(const std::string& data, const CString& name) override;

    void addVersion(const FILETIME& time);
    // Marks the control changed even when the time is not there.
    void releaseVersion(const FILETIME& time);
    void setIndexIterator(const iterator& record) { record_ = record; }
    iterator getIterator() const { return record_; }
    const CString& getFolderPath() const { return folderPath_; }
    bool isChanged() const { return changed_; }
    void clearChanged() { changed_ = false; }
    bool hasVersions() const { return !versions_.empty(); }
    // Reference count of a time; 0 when absent.
    DWORD countOf(const FILETIME& time) const;

    // The times of this folder and of every folder record below its record.
    void collectVersions(VersionTimes& times, BackupStorageInfo* storage) const;
    // True without an index; otherwise whether the record, looked up in the
    // view's current index, has a child.
    bool hasChildRecords(BackupStorageInfo* storage) const;
    // The control of a direct sub-folder (owned by the caller): from its
    // record below this one, else a new one when `create`, else null.
    FolderVersionControl* getChild(const CString& path, BackupStorageInfo* storage, bool create) const;

private:
    std::map<FILETIME, DWORD, FileTimeLess> versions_;
    CString folderPath_;
    iterator record_;
    bool changed_ = false;
};

class StorageVersionControl : public FolderVersionControl {
public:
    explicit StorageVersionControl(BackupStorageInfo* storage);
    ~StorageVersionControl() override;

    DWORD getType() const override { return StorageVersionControlType; }

    // The control of a folder, made with its ancestors when `create`; owned
    // by this control.
    FolderVersionControl* getFolderControl(const CString& folderPath, bool create);
    void addVersion(const CString& itemPath, const FILETIME& time);
    void releaseVersion(const CString& itemPath, const FILETIME& time);
    bool getVersions(const CString& folderPath, VersionTimes& times);
    // Forgets a folder subtree whose items were deleted; its record goes with
    // the next update.
    void collectFolderRecords(const CString& folderPath);
    // Writes the changed folder records below `svcRecord`, erases forgotten
    // ones and the records of folders left without versions or children.
    // With `keepPositions` (the view's own index) the controls remember
    // where their records now are and start clean; a write into any other
    // file leaves them as they were.
    void update(const iterator& svcRecord, bool keepPositions);

    // The folder controls loaded or made so far, in path order.
    std::vector<CString> folderPaths() const;

private:
    struct PathLess {
        bool operator()(const CString& a, const CString& b) const;
    };

    BackupStorageInfo* storage_;
    std::map<CString, std::unique_ptr<FolderVersionControl>, PathLess> folders_;
    std::vector<iterator> eraseList_;
};

}  // namespace backup
