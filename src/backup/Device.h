#pragma once
// A storage device: where the folders of a storage lie on a target, whether
// the target is there and how much room it has, and the stored files on it.
// Held by shared pointers and used by one thread at a time.
#include <utility>
#include <vector>

#include "ProgressInfo.h"
#include "StorageFormat.h"
#include "StorageLocation.h"
#include "StoredFileEntry.h"
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

class BackupInputSource;
class BackupOutputTarget;
class ProcessingFilter;

// The media a device can write: name and capacity in bytes.
using MediaTypeList = std::vector<std::pair<CString, ULONGLONG>>;

class Device {
public:
    virtual ~Device() = default;

    // True when a storage may span several media (the disc device only).
    virtual bool isMultiDisk() const = 0;
    virtual bool isMediaPresent() = 0;
    // 2 when stored files can be rewritten and deleted in place.
    virtual int getDeleteMode() = 0;
    virtual ULONGLONG getTotalSpace() = 0;
    // True when getPath gives paths that can be opened in place.
    virtual bool hasLocalPath() const = 0;
    // The full path of a storage location joined with the relative path;
    // empty for a device without local paths.
    virtual CString getPath(const StorageLocation& location, const CString& relativePath) = 0;
    // Prepares the device once and detects the storage format. May ask
    // through the progress (an operation) and throw the operation errors.
    virtual bool open(ProgressInfo* progress) = 0;
    virtual bool close(ProgressInfo* progress, bool commit, bool disconnect) = 0;
    virtual bool hasUserStorage(const CString& user) = 0;
    virtual bool createUserStorage(const CString& user) = 0;
    // Writes the label file of the medium; answers the volume label.
    virtual CString writeDiskLabel(int setNumber, int diskNumber, const CString& setId, const CString& user) = 0;
    // Fills the places given; answers the volume label, "" without a label.
    virtual CString readDiskLabel(int* setNumber, int* diskNumber, CString* setId, const CString& user) = 0;
    virtual ULONGLONG getFreeSpace() = 0;
    virtual void getMediaTypes(MediaTypeList& out) = 0;
    virtual bool listFiles(std::vector<StoredFileEntry>& out, const StorageLocation& location) = 0;
    // The names listFiles gives, where a device can tell them without asking
    // each file for its size and time (a folder of many chunk files).
    virtual bool listFileNames(std::vector<CString>& out, const StorageLocation& location);
    // 0 nothing stored (a partly written file is deleted), 1 stored, 2 the
    // room ran out before the end of the source: a multi-disk device keeps
    // the part written, any other keeps nothing.
    virtual int storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter,
                          ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesWritten) = 0;
    virtual bool restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter,
                             ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesRead) = 0;
    virtual bool deleteFile(const CString& name, const StorageLocation& location) = 0;
    virtual bool dropStorage(ProgressInfo* progress, const StorageLocation& location) = 0;
    // 1 for devices with local paths, 2 for FTP.
    virtual int getAccessKind() = 0;
    // True when storeFile and restoreFile of different names may run on
    // several threads at once (and never ask for a medium).
    virtual bool transfersInParallel() const { return false; }
    // Before a write or read by path outside the device (the index, the
    // readers file): throws CriticalMediaError naming the first folder the
    // location lies in that is no longer the folder the device checked
    // when it first looked at the storage. A device that checks no folders
    // has nothing to compare.
    virtual void checkStorageFolders(const StorageLocation&) {}

    // Known once the device has been opened.
    StorageFormat getStorageFormat() const { return storageFormat; }
    // After the storage was converted: the next open looks again.
    void forgetStorageFormat() { storageFormat = NotDetected; }

protected:
    StorageFormat storageFormat = NotDetected;
};

// The CD/DVD device: media are labelled, asked for and spanned.
bool isDiscDevice(const Device& device);
// A folder on a local, removable or network disk (not a disc, not FTP).
bool isFolderDevice(const Device& device);
