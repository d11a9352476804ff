#pragma once
// The CD/DVD device: a backup target on recordable discs. Stored files wait
// in staging files and in the image of the disc's next session, which `close`
// records; reading goes through a view of the disc's last session. A letter
// the recording kit does not know is written directly like a disk, and a
// drive that writes nothing only reads.
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <vector>

#include "backup/Device.h"
#include "devices/SimpleDevice.h"
#include "devices/disc/DiscRecorder.h"
#include "devices/disc/DiscView.h"

class DVDDevice : public Device {
public:
    // How long `open` and `close` wait: the poll of the drive and of a
    // recording, and how long the drive may take to report a medium.
    struct Waits {
        std::chrono::milliseconds poll{500};
        std::chrono::milliseconds ready{10000};
    };

    // Throws CriticalGeneralError "DeviceIsUnsupported" for an empty path.
    explicit DVDDevice(const CString& path);
    DVDDevice(const CString& path, Waits waits);
    // An opened device is closed without recording; its staging files go.
    ~DVDDevice() override;

    bool isMultiDisk() const override { return true; }
    bool isMediaPresent() override;
    // Never 2: a single stored file is never deleted from a disc.
    int getDeleteMode() override;
    ULONGLONG getTotalSpace() override;
    bool hasLocalPath() const override { return true; }
    CString getPath(const StorageLocation& location, const CString& relativePath) override;
    // Loads and locks the tray, waits for the medium and reads its last
    // session. Throws AbsentMediaError "PromptInsertDisc" without a ready
    // medium, CriticalMediaError with the kit's reason when the burner
    // cannot be grabbed and with the system's "device not ready" text when
    // it is gone; false when the tray cannot be locked.
    bool open(ProgressInfo* progress) override;
    // Records what was staged when committing (CriticalMediaError
    // "ErrCDWritingFailed:<text>, <number>" or CAbortedException), then
    // deletes the staging files, unlocks and, with `eject`, ejects (also a
    // disc closed before; not after a recording aborted while the program
    // ends). Answers whether the tray was unlocked; false in direct mode.
    bool close(ProgressInfo* progress, bool commit, bool eject) override;
    bool hasUserStorage(const CString& user) override;
    bool createUserStorage(const CString& user) override;
    CString writeDiskLabel(int setNumber, int diskNumber, const CString& setId, const CString& user) override;
    CString readDiskLabel(int* setNumber, int* diskNumber, CString* setId, const CString& user) override;
    // A recorder: the disc's free sectors less the image and 2 MiB, which
    // may be below 0 (answered as 0).
    ULONGLONG getFreeSpace() override;
    void getMediaTypes(MediaTypeList& out) override;
    bool listFiles(std::vector<StoredFileEntry>& out, const StorageLocation& location) override;
    // 2 when the copy stopped at the room left beyond the reserve (the part
    // copied is kept); 0, with nothing kept, when there is no such room, the
    // copied file no longer fits, or in reader mode.
    int storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter, ProgressInfo* progress,
                  const StorageLocation& location, ULONGLONG* bytesWritten) override;
    bool restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter, ProgressInfo* progress,
                     const StorageLocation& location, ULONGLONG* bytesRead) override;
    bool deleteFile(const CString&, const StorageLocation&) override { return false; }
    bool dropStorage(ProgressInfo*, const StorageLocation&) override { return true; }
    int getAccessKind() override { return 1; }

    bool isDirect() const { return direct; }
    bool isRecorder() const { return recorder; }
    bool isOpened() const { return opened; }
    // The path of a file or folder on the disc ("/a/b/"): `path` below the
    // root path, with "/" for the root.
    CString toDiscPath(const CString& path) const;
    // Adds the folders of `folder` (a path below the root path) the image
    // does not hold yet; direct mode makes them on the drive.
    void addFolderChain(const CString& folder);

private:
    static void onRecordingFinished(int error, void* device);
    static int onEraseFinished(int error, int* result);

    bool waitUntilReady();
    void resetImageOptions();
    void openReadRoot();
    void closeReadRoot();
    void importPreviousSession();
    int64_t freeBytes();
    CString stage(BackupInputSource* source, ProcessingFilter* filter, ProgressInfo* progress, ULONGLONG limit,
                  ULONGLONG* written, int* result);
    bool addToImage(const CString& path, const CString& staging, const CString& longName, const CString& shortName);
    void replayImage();
    bool burn(ProgressInfo* progress, bool commit, bool eject);
    void ejectDisc();
    void record(ProgressInfo* progress);
    void eraseMedium();
    void reportBurnProgress(ProgressInfo* progress, uint32_t total);

    Waits waits_;
    bool direct = true;
    bool recorder = false;
    bool opened = false;
    int64_t freeSectors = 0;
    int64_t totalSectors = 0;
    std::atomic<bool> staged{false};
    std::atomic<bool> burning{false};
    std::atomic<bool> burnSucceeded{false};
    bool sessionImported = false;
    CString rootPath;
    std::vector<CString> stagedFiles;
    // Disc paths ("/a/b/") of the folders the image holds.
    std::set<CString> imageFolders;
    // What was added to the image since `open`, in order: formatting a
    // fresh disc empties the image, which is then built again.
    struct Addition {
        std::string folder;
        std::string source;  // empty for a folder
        std::string longName;
        std::string shortName;
    };
    std::vector<Addition> additions;
    std::string volumeLabel;
    std::unique_ptr<DiscRecorder> disc;
    std::string address_;
    DiscView view_;
    // The folder that stands for a blank disc's root.
    std::filesystem::path blankRoot_;
    // Paths, listing, labels and the user's folders on the drive or the
    // disc's last session.
    std::unique_ptr<SimpleDevice> files;
};

// Makes `CreateTargetDevice` build a DVDDevice for CD-ROM letters, waiting
// as `waits` say.
void registerDiscDevice(DVDDevice::Waits waits = {});
