#pragma once
// The disc device of the tests: a drive whose tray the test scripts. Each
// medium is a folder of its own below the device's root (the mounted disc)
// with its own labels, capacity and free room; only the medium in the tray
// can be reached. `isMultiDisk` is true, so stores span media. Stored files
// take room as a disc recorder gives it: a copy stops at the free room less
// a reserve (and answers 2), one that does not fit at all takes nothing.
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "TestFolderDevice.h"

namespace testsupport {

class TestMultiDiscDevice : public Device {
public:
    struct Medium {
        bool writable = true;
        ULONGLONG capacity = 700ULL * 1024 * 1024;
        ULONGLONG freeSpace = 700ULL * 1024 * 1024;
        // Single stored files can be deleted (delete mode 2).
        bool erasable = false;
        // Recording (the close that commits, given a progress) fails.
        bool recordingFails = false;
    };

    explicit TestMultiDiscDevice(const CString& root);

    // Answers the new medium's number, counted from 0; it is not inserted.
    int addMedium(const Medium& medium);
    void insert(int medium);
    void eject();
    std::optional<int> inTray() const { return tray_; }
    int ejectCount = 0;
    // The disc taken out last.
    std::optional<int> lastEjected;

    // The scripted tray: the discs the user puts in, one per insertNext.
    std::deque<int> loadOrder;
    // Puts the next disc of loadOrder in; with none left the tray stays as it is.
    void insertNext();
    // Puts in the disc labelled so for the user; false when there is none.
    bool insertLabelled(const CString& label, const CString& user);
    // The folder of one medium, to look at what is on it.
    TestFolderDevice& folderOf(int medium) { return *discs_.at(medium).folder; }
    ULONGLONG freeSpaceOf(int medium) const { return discs_.at(medium).medium.freeSpace; }

    bool isMultiDisk() const override { return true; }
    bool isMediaPresent() override { return tray_.has_value(); }
    // 0 without a writable medium, 1 with one, 2 with an erasable one.
    int getDeleteMode() override;
    ULONGLONG getTotalSpace() override;
    bool hasLocalPath() const override { return true; }
    // "" while the tray is empty.
    CString getPath(const StorageLocation& location, const CString& relativePath) override;
    // Throws AbsentMediaError ("PromptInsertDisc") while the tray is empty;
    // answers whether the disc can be written.
    bool open(ProgressInfo* progress) override;
    // Ejects the disc when asked to disconnect. Throws CriticalMediaError
    // when recording a disc that fails to record.
    bool close(ProgressInfo* progress, bool commit, bool disconnect) override;
    bool hasUserStorage(const CString& user) override;
    bool createUserStorage(const CString& user) override;
    CString writeDiskLabel(int setNumber, int diskNumber, const CString& setId, const CString& user) override;
    CString readDiskLabel(int* setNumber, int* diskNumber, CString* setId, const CString& user) override;
    ULONGLONG getFreeSpace() override;
    // writableMediaTypes.
    void getMediaTypes(MediaTypeList& out) override { out = writableMediaTypes; }
    bool listFiles(std::vector<StoredFileEntry>& out, const StorageLocation& location) override;
    // 0 without a medium or when storeResult is 0; without a source
    // storeResult; else the copy's result within the room of the disc.
    int storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter, ProgressInfo* progress,
                  const StorageLocation& location, ULONGLONG* bytesWritten) override;
    bool restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter, ProgressInfo* progress,
                     const StorageLocation& location, ULONGLONG* bytesRead) override;
    // Gives the file's room back.
    bool deleteFile(const CString& name, const StorageLocation& location) override;
    // A disc's storage is never dropped.
    bool dropStorage(ProgressInfo*, const StorageLocation&) override { return true; }
    int getAccessKind() override { return 1; }

    int storeResult = 1;
    std::vector<CString> storedNames;
    // What the drive can write: a CD of 640 MB and a DVD of 4.7 GB; empty
    // for a drive that only reads.
    MediaTypeList writableMediaTypes{{u"CD", 640ULL * 1024 * 1024}, {u"DVD", 4700000000ULL}};

private:
    struct Disc {
        Medium medium;
        std::unique_ptr<TestFolderDevice> folder;
    };
    // The medium in the tray, or null.
    Disc* current();

    CString root_;
    std::vector<Disc> discs_;
    std::optional<int> tray_;
};

}  // namespace testsupport
