#pragma once
// A local copy of a storage's files (the engine keeps its copy of a
// storage's index there), in the cache folder of one target. Bytes go in and
// out unchanged: the pipeline is never applied.
#include "SimpleDevice.h"

class LocalCacheDevice : public SimpleDevice {
public:
    explicit LocalCacheDevice(const CString& path) : SimpleDevice(path) {}

    int storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter, ProgressInfo* progress,
                  const StorageLocation& location, ULONGLONG* bytesWritten) override;
    // Into a temporary file target nothing is copied: the target is pointed
    // at the cached file and keeps it; the answer is whether it exists.
    bool restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter, ProgressInfo* progress,
                     const StorageLocation& location, ULONGLONG* bytesRead) override;
};
