#pragma once
// The device on a folder of the file system: a drive root ("E:\"), any
// folder, or a UNC path that needs no log-on. Folders are made on demand;
// stored files and the folders of a user's storage get the storage's access
// rights (owner-only, or the storage root's group where several local users
// share it).
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "FileTarget.h"
#include "backup/Device.h"
#include "platform/files/AccessRights.h"
#include "shared/FileIterator.h"

class SimpleDevice : public Device {
public:
    explicit SimpleDevice(const CString& rootPath);
    // Closes an opened device (no progress, no commit, disconnecting).
    ~SimpleDevice() override;

    bool isMultiDisk() const override { return false; }
    // Creates a missing root folder (never a volume's or share's mount
    // point) and answers whether the root is there. Never throws.
    bool isMediaPresent() override;
    int getDeleteMode() override { return 2; }
    // 0 when the volume cannot be asked.
    ULONGLONG getTotalSpace() override;
    bool hasLocalPath() const override { return true; }
    CString getPath(const StorageLocation& location, const CString& relativePath) override;
    // Once per object: makes the root, detects the format and, while the
    // root is missing, asks the operation to retry (CAbortedException on
    // Cancel) or, without a window to ask, throws CriticalGeneralError.
    bool open(ProgressInfo* progress) override;
    bool close(ProgressInfo* progress, bool commit, bool disconnect) override;
    bool hasUserStorage(const CString& user) override;
    bool createUserStorage(const CString& user) override;
    CString writeDiskLabel(int setNumber, int diskNumber, const CString& setId, const CString& user) override;
    CString readDiskLabel(int* setNumber, int* diskNumber, CString* setId, const CString& user) override;
    // Throws CriticalGeneralError "ErrDeviceSpaceAvailFailed" when the volume
    // cannot be asked.
    ULONGLONG getFreeSpace() override;
    void getMediaTypes(MediaTypeList& out) override { out.clear(); }
    bool listFiles(std::vector<StoredFileEntry>& out, const StorageLocation& location) override;
    bool listFileNames(std::vector<CString>& out, const StorageLocation& location) override;
    // Keeps 1/30 of the volume, at most 32,000,000 bytes, free. Anything but
    // a complete store (failure, abort, the room running out, a failed close)
    // deletes the file written, so no cut-off file stays under its name.
    int storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter, ProgressInfo* progress,
                  const StorageLocation& location, ULONGLONG* bytesWritten) override;
    // A file stored flat in the files folder by earlier versions is found too.
    bool restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter, ProgressInfo* progress,
                     const StorageLocation& location, ULONGLONG* bytesRead) override;
    bool deleteFile(const CString& name, const StorageLocation& location) override;
    bool dropStorage(ProgressInfo* progress, const StorageLocation& location) override;
    int getAccessKind() override { return 1; }
    bool transfersInParallel() const override { return true; }
    // Compares the storage's own folders checked so far, from the top
    // down; stores and reads of stored files compare them first too.
    void checkStorageFolders(const StorageLocation& location) override;

    const CString& getRootPath() const { return rootPath; }

protected:
    // The target a stored file is written through; a new file gets `mode`,
    // and with flushOnClose it is on the disk when closed.
    virtual std::unique_ptr<BackupOutputTarget> createFileTarget(const CString& path, unsigned mode, bool flushOnClose);
    // The path of a stored file: fanned out, or flat where only a flat one exists.
    CString storedFilePath(const StorageLocation& location, const CString& name);

    CString rootPath;
    bool opened = false;
    bool applySecurity = true;
    CString storageRootName;

private:
    // The room on the volume as a store last asked for it. A store of many
    // small files would otherwise ask the file system twice per file; it is
    // asked again after a second, and whenever the bytes written since could
    // have brought it near the reserve.
    struct Room {
        ULONGLONG total = 0;
        ULONGLONG free = 0;
        ULONGLONG writtenSince = 0;
        std::chrono::steady_clock::time_point askedAt;
        bool known = false;
    };
    // Total and free bytes for the next store.
    std::pair<ULONGLONG, ULONGLONG> roomForStore();
    // The mode of a new stored file in the folder, once a file there was
    // given its rights; 0 before.
    unsigned knownFileMode(const CString& folder) const;

    // Stores run on several threads at once.
    mutable std::mutex stateLock_;
    Room room_;
    std::map<CString, unsigned> fileModes_;
    // Each level as first found, by its path: another user may move the
    // storage away and put folders of his in its place while a run works,
    // and the run writes by path.
    std::map<CString, platform::EntryIdentity> checkedLevels_;
    // The levels a location's folder lies in, from the top down: every store
    // and read compares them, on several threads, so the last ones made for
    // each kind of location are found without the lock. Each one made stays
    // until the device goes, so a pointer once read stays good.
    struct LocationLevels {
        DevicePathKind kind;
        CString user;
        size_t checkedCount;  // of checkedLevels_ when they were made
        std::vector<std::pair<CString, platform::EntryIdentity>> levels;
    };
    std::array<std::atomic<const LocationLevels*>, UserFolder + 1> lastLevels_{};
    std::vector<std::unique_ptr<const LocationLevels>> madeLevels_;
    std::atomic<size_t> checkedCount_{0};
    const LocationLevels& levelsOfLocation(const StorageLocation& location);

    // One of the storage's own folders: the storage folder, the users
    // folder, a user's folder and its files, icons and index folders.
    struct StorageLevel {
        CString path;  // native, without a final separator
        bool shared;   // it holds the storages of several users
    };
    // From the top down; the shared profile has no folder of its own in
    // the users folder.
    std::vector<StorageLevel> levelsOf(const CString& user);
    // Off on a share with its own log-on and on network file systems, whose
    // servers keep their own rules for links and owners.
    bool guardsLevels();
    // Whether the level is there. A link (never followed), a folder of
    // another user (root aside) or another folder than the one this level
    // was first found to be throws CriticalMediaError naming it.
    bool checkLevel(const StorageLevel& level);
    void rememberLevel(const CString& path, const platform::EntryIdentity& identity);
    // Checks every level that is there; whether all of them are.
    bool checkLevels(const CString& user);
    // Once every level there has passed, makes the missing ones from the top
    // down, each checked again once made.
    void makeLevels(const CString& user);

    void detectFormat();
    char16_t separator() const;
    CString pathOf(const StorageLocation& location, const CString& relative, bool fanOut);
    // The folder of a location without its final separator.
    CString folderOf(const StorageLocation& location);
    void listFolder(const CString& folder, bool descend, std::vector<StoredFileEntry>& out);
    // Chunk files are made durable together by the index save's file system
    // flush, except where that flush does not reach them.
    bool flushesEachFile(const StorageLocation& location);

    // Known after the first store: whether the storage lies on a network or
    // FUSE file system.
    std::atomic<int> onNetworkFileSystem{-1};
};

namespace FileSystem {

// Keeps the "users" folder out of a walk, so dropping the shared storage
// leaves the other users' storages alone.
class ExcludeUsersFolderFilter : public FileIteratorCallback {
public:
    bool accept(const CString& path, const WIN32_FIND_DATAW& data) override;
    void folderDone(bool) override {}
};

}  // namespace FileSystem
