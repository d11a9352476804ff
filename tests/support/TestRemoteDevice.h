#pragma once
// A storage device without local paths, like an FTP server, for tests: the
// stored files are kept in memory (their bytes when a source was given), the
// server is there while `reachable`.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "TestStoragePaths.h"
#include "backup/Device.h"

namespace testsupport {

class TestRemoteDevice : public Device {
public:
    bool isMultiDisk() const override { return false; }
    bool isMediaPresent() override { return reachable; }
    int getDeleteMode() override { return 2; }
    ULONGLONG getTotalSpace() override { return 0x7FFFFFFFFFFFFFFFULL; }
    bool hasLocalPath() const override { return false; }
    CString getPath(const StorageLocation&, const CString&) override { return {}; }
    // Throws AbsentMediaError while the server is not reachable.
    bool open(ProgressInfo* progress) override;
    bool close(ProgressInfo* progress, bool commit, bool disconnect) override;
    bool hasUserStorage(const CString& user) override;
    bool createUserStorage(const CString& user) override;
    CString writeDiskLabel(int setNumber, int diskNumber, const CString& setId, const CString& user) override;
    CString readDiskLabel(int* setNumber, int* diskNumber, CString* setId, const CString& user) override;
    ULONGLONG getFreeSpace() override { return 0x7FFFFFFFFFFFFFFFULL; }
    void getMediaTypes(MediaTypeList& out) override { out.clear(); }
    bool listFiles(std::vector<StoredFileEntry>& out, const StorageLocation& location) override;
    // Stores the name, with the source's bytes through the stage when one is given, unless
    // storeResult is 0.
    int storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter, ProgressInfo* progress,
                  const StorageLocation& location, ULONGLONG* bytesWritten) override;
    // True when the name is stored there; its bytes go to the target.
    bool restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter, ProgressInfo* progress,
                     const StorageLocation& location, ULONGLONG* bytesRead) override;
    bool deleteFile(const CString& name, const StorageLocation& location) override;
    bool dropStorage(ProgressInfo* progress, const StorageLocation& location) override;
    int getAccessKind() override { return 2; }

    // The bytes of a stored file; empty when there is none.
    std::string bytesOf(const CString& name, const StorageLocation& location) const;

    bool reachable = true;
    int storeResult = 1;
    bool connected = false;
    // Called before a file is deleted; may throw to stand for a lost
    // connection.
    std::function<void(const CString& name)> beforeDelete;

private:
    // A storage folder: its kind and the user it belongs to (empty for the
    // folders that belong to nobody).
    using Folder = std::pair<int, CString>;
    static Folder folderOf(const StorageLocation& location);

    std::map<Folder, std::map<CString, std::string>> files_;
    std::set<CString> users_;
    TestDiskLabels labels_;
};

}  // namespace testsupport
