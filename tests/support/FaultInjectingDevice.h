#pragma once
// A device that passes every call to another one, except where the test has
// planned a fault: a store that takes nothing or finds the medium full, a
// stored file that cannot be read back, opens that fail or find no medium.
#include <functional>
#include <memory>

#include "backup/Device.h"

namespace testsupport {

class FaultInjectingDevice : public Device {
public:
    explicit FaultInjectingDevice(std::shared_ptr<Device> inner) : inner_(std::move(inner)) {}

    // Given the stored name and folder: -1 stores normally, 0 or 2 is the
    // answer of a store that wrote nothing.
    std::function<int(const CString& name, const StorageLocation& location)> storeFault;
    // True: the stored file cannot be read.
    std::function<bool(const CString& name, const StorageLocation& location)> restoreFault;
    // Called before a stored file is deleted; may throw to stand for a
    // connection lost half-way.
    std::function<void(const CString& name, const StorageLocation& location)> beforeDelete;
    // So many next opens throw AbsentMediaError ("PromptInsertDisc"), then so
    // many answer false.
    int absentOpens = 0;
    int failedOpens = 0;
    int openCalls = 0;
    // True: a storage to be dropped stays and the drop answers false.
    bool dropFault = false;

    bool isMultiDisk() const override { return inner_->isMultiDisk(); }
    bool isMediaPresent() override { return inner_->isMediaPresent(); }
    int getDeleteMode() override { return inner_->getDeleteMode(); }
    ULONGLONG getTotalSpace() override { return inner_->getTotalSpace(); }
    bool hasLocalPath() const override { return inner_->hasLocalPath(); }
    CString getPath(const StorageLocation& location, const CString& relativePath) override {
        return inner_->getPath(location, relativePath);
    }
    bool open(ProgressInfo* progress) override;
    bool close(ProgressInfo* progress, bool commit, bool disconnect) override {
        return inner_->close(progress, commit, disconnect);
    }
    bool hasUserStorage(const CString& user) override { return inner_->hasUserStorage(user); }
    bool createUserStorage(const CString& user) override { return inner_->createUserStorage(user); }
    CString writeDiskLabel(int setNumber, int diskNumber, const CString& setId, const CString& user) override {
        return inner_->writeDiskLabel(setNumber, diskNumber, setId, user);
    }
    CString readDiskLabel(int* setNumber, int* diskNumber, CString* setId, const CString& user) override {
        return inner_->readDiskLabel(setNumber, diskNumber, setId, user);
    }
    ULONGLONG getFreeSpace() override { return inner_->getFreeSpace(); }
    void getMediaTypes(MediaTypeList& out) override { inner_->getMediaTypes(out); }
    bool listFiles(std::vector<StoredFileEntry>& out, const StorageLocation& location) override {
        return inner_->listFiles(out, location);
    }
    int storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter, ProgressInfo* progress,
                  const StorageLocation& location, ULONGLONG* bytesWritten) override;
    bool restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter, ProgressInfo* progress,
                     const StorageLocation& location, ULONGLONG* bytesRead) override;
    bool deleteFile(const CString& name, const StorageLocation& location) override {
        if (beforeDelete) beforeDelete(name, location);
        return inner_->deleteFile(name, location);
    }
    bool dropStorage(ProgressInfo* progress, const StorageLocation& location) override {
        return !dropFault && inner_->dropStorage(progress, location);
    }
    int getAccessKind() override { return inner_->getAccessKind(); }

private:
    std::shared_ptr<Device> inner_;
};

}  // namespace testsupport
