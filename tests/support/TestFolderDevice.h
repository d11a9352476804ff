#pragma once
// A storage device on a local folder for tests: real folders and files below
// its root, the sizes and results the test sets, and a record of the stored
// and restored file names. Given a source or target it copies the bytes
// (without the space limit and media checks of the device the program
// ships); without one it only records the name.
#include <vector>

#include "TestStoragePaths.h"
#include "backup/Device.h"

namespace testsupport {

class TestFolderDevice : public Device {
public:
    explicit TestFolderDevice(const CString& root);

    bool isMultiDisk() const override { return false; }
    bool isMediaPresent() override;
    int getDeleteMode() override { return 2; }
    ULONGLONG getTotalSpace() override { return totalSpace; }
    bool hasLocalPath() const override { return true; }
    CString getPath(const StorageLocation& location, const CString& relativePath) override;
    bool open(ProgressInfo* progress) override;
    // Reports 20 progress steps when given an operation.
    bool close(ProgressInfo* progress, bool commit, bool disconnect) override;
    bool hasUserStorage(const CString& user) override;
    bool createUserStorage(const CString& user) override;
    CString writeDiskLabel(int setNumber, int diskNumber, const CString& setId, const CString& user) override;
    CString readDiskLabel(int* setNumber, int* diskNumber, CString* setId, const CString& user) override;
    ULONGLONG getFreeSpace() override { return freeSpace; }
    void getMediaTypes(MediaTypeList& out) override { out.clear(); }
    bool listFiles(std::vector<StoredFileEntry>& out, const StorageLocation& location) override;
    int storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter, ProgressInfo* progress,
                  const StorageLocation& location, ULONGLONG* bytesWritten) override;
    bool restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter, ProgressInfo* progress,
                     const StorageLocation& location, ULONGLONG* bytesRead) override;
    bool deleteFile(const CString& name, const StorageLocation& location) override;
    bool dropStorage(ProgressInfo* progress, const StorageLocation& location) override;
    int getAccessKind() override { return 1; }

    const CString& root() const { return root_; }

    ULONGLONG totalSpace = 1ULL << 40;
    ULONGLONG freeSpace = 1ULL << 39;
    int storeResult = 1;
    bool restoreResult = true;
    std::vector<CString> storedNames;
    std::vector<CString> restoredNames;
    int openCount = 0;

private:
    CString root_;
    TestDiskLabels labels_;
};

}  // namespace testsupport
