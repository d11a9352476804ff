#pragma once
// The base of every long action on a storage. It is built on the UI thread,
// handed to the operation queue and executed on the worker thread, where it
// reports progress and status to its sink, asks the user through the sink,
// and stops by throwing (CAbortedException once it or an operation around it
// has been aborted).
#include <any>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "EventProvider.h"
#include "IBackupHandlerEvents.h"
#include "backup/Device.h"
#include "backup/ProgressInfo.h"
#include "platform/text/CString.h"

class BackupReport;
class BackupStorageInfo;
class ChunkReadersLock;
class CriticalMediaError;
class FileChunk;
class PipeMaker;
class StorageLock;

class AbstractOperation : public ProgressInfo, public EventProvider<IBackupHandlerEvents> {
public:
    AbstractOperation(std::shared_ptr<Device> device, const CString& profile, ULONGLONG created);
    ~AbstractOperation() override;
    AbstractOperation(const AbstractOperation&) = delete;
    AbstractOperation& operator=(const AbstractOperation&) = delete;

    void setTotal(ULONGLONG total) override;
    void setProgressValue(ULONGLONG done) override;
    void setProgress(ULONGLONG done, const CString& text1, const CString& text2) override;
    void setStatus(const CString& text1, const CString& text2) override;
    void askInsertNewMedia() override;

    virtual void execute() = 0;
    // Called from the UI thread; the operation stops at its next check.
    virtual void abort();
    virtual int getOperationType() = 0;
    // An any holding false unless the operation has a result.
    virtual std::any getResult();

    // A sink is attached and the operation may ask.
    bool isInteractive() const;
    void checkAborted() const;
    void notifyProgress(const CString& text, ULONGLONG done, ULONGLONG total);
    void notifyStatus(const CString& text);
    // "text path": the path with its folder tokens expanded, as the user
    // finds it on the disk.
    void notifyStatus(const CString& text, const CString& path);
    void notifyFinished();
    void pushStatus(const CString& text);
    void popStatus();
    // Adds "itemName: text" to the run report as a counted error; nothing
    // without a report. The name's folder tokens are expanded, also where the
    // text repeats it.
    void logError(const CString& itemName, const CString& text);
    // Adds "itemName: text" to the run report without counting it as an
    // error; nothing without a report.
    void logNote(const CString& itemName, const CString& text);

    // Questions to the user, shown on the UI thread through the sink. The
    // translate flags look the texts up in the dictionary first; formats take
    // the one string argument. Without a sink each question takes the answer
    // of a run without a user. The two-outcome questions are true for the
    // first button only.
    bool askOkCancel(const CString& text, bool translate, bool closeOnDeviceArrival);
    bool askRetryCancel(const CString& text, bool translate, bool closeOnDeviceArrival);
    bool askYesNo(const CString& format, const CString& argument, bool translate, bool closeOnDeviceArrival);
    // A format with two string arguments; a scripted answer matches the key
    // with the first.
    bool askYesNo(const CString& format, const CString& first, const CString& second, bool translate,
                  bool closeOnDeviceArrival);
    bool askOkCancelFormatted(const CString& format, const CString& argument, bool translate,
                              bool closeOnDeviceArrival);
    // 1, 2 or 3 in caption order.
    int askCustom3Buttons(const CString& format, const CString& argument, const CString& caption1,
                          const CString& caption2, const CString& caption3, bool translate, bool closeOnDeviceArrival);
    // 1 retry, 2 skip, 3 abort.
    int askRetrySkipAbort(const CString& text);
    void showMessage(const CString& text, bool translate);
    void showMessageFormatted(const CString& format, const CString& argument, bool translate);

    // Loads the storage information of the operation's device and profile,
    // falling back to the local cache copy when asked; throws "ErrOpenStorage"
    // when nothing could be loaded.
    void openStorage(bool tryLocalCache, bool readOnly);
    // Writes the storage information back to the device and the local cache
    // copy; false when there is none or it could not be stored.
    bool saveStorageInfo();
    // Takes the storage's writer lock (StorageLock) for the outermost
    // operation this one runs in, which holds it until it ends; the device
    // must be open. Nothing on a device without local paths or with several
    // media, whose every save stores a whole new index.
    void lockStorageForWriting();
    // Takes a reader's hold on the chunk files (ChunkReadersLock) for the
    // outermost operation when it reads chunk files of this device; the
    // device must be open.
    void lockStorageForReading();
    // Whether the chunk files the saved index no longer names may be deleted
    // now; asked once for the outermost operation, which holds the answer
    // (and keeps readers waiting) until it lets its locks go.
    bool mayDeleteChunkFiles();
    // Lets go of the writer's lock and the hold on the chunk files.
    void releaseStorageLock();

    // Device::open under the status "MsgOpeningStorage".
    bool openDevice(const std::shared_ptr<Device>& device);
    // True when the medium in the drive is the wanted one (always on a device
    // without media); false when the user declined or nobody may be asked.
    bool checkMedium(const CString& wantedLabel);
    using MediumAction = std::function<void(const CString& label)>;
    // False stops the walk; the error is null when the medium was refused.
    using MediumRefusal = std::function<bool(const CString& label, CriticalMediaError* error)>;
    void forEachMedium(const std::vector<CString>& labels, const MediumAction& onMedium,
                       const MediumRefusal& onRefused);
    // MD5 and the chunk's checksum over the bytes as stored (into md5Text and
    // checksumText), then the decryptor and, for a compressed chunk, the
    // decompressor.
    std::unique_ptr<PipeMaker> makeReadPipe(const FileChunk& chunk, const CString& password);
    // The same with the digests going to the strings given.
    std::unique_ptr<PipeMaker> makeReadPipe(const FileChunk& chunk, const CString& password, CString* md5,
                                            CString* checksum) const;
    // Deletes every file of one folder of the user's storage, with progress;
    // nothing on a device that cannot delete single files.
    void removeItems(const StorageLocation& location);

    const CString& getProfile() const { return profile; }
    const std::shared_ptr<Device>& getDevice() const { return device; }
    ULONGLONG getTotal() const { return total; }
    bool isAborted() const { return aborted.load(); }
    // The storage information loaded by openStorage (owned); null until then.
    BackupStorageInfo* loadedStorageInfo() const { return storageInfo.get(); }
    // Hands the loaded storage information to another operation, which
    // works on it (and saves it) from now on.
    void moveStorageInfoTo(AbstractOperation& other);
    const CString& getMd5Text() const { return md5Text; }
    const CString& getChecksumText() const { return checksumText; }

    // Set by the creator before the operation runs.
    std::shared_ptr<BackupReport> report;
    // Nonzero: never ask the user.
    int silent = 0;
    // The operation this one runs inside (not owned): aborting it stops this.
    AbstractOperation* parent = nullptr;
    bool skipAllWrongPassword = false;

protected:
    // Whether the operation reads chunk files of its storage, which a backup
    // must then leave in place.
    virtual bool readsChunkFiles() const { return false; }

    // Shows the question through the sink, with closeOnDeviceArrival set for
    // exactly as long as it is on screen.
    template <class Question>
    void ask(Question& question, bool closeOnArrival);

    // removeItems, keeping the entry named `keep`.
    void removeItems(const StorageLocation& location, const CString& keep);
    // Replaces the loaded storage information (deleting the old one).
    void setStorageInfo(std::unique_ptr<BackupStorageInfo> info);
    // The operation this one runs in at the top (itself when it runs alone).
    AbstractOperation& outermost();

    CString profile;
    std::shared_ptr<Device> device;
    std::unique_ptr<BackupStorageInfo> storageInfo;
    std::unique_ptr<StorageLock> storageLock;
    std::unique_ptr<ChunkReadersLock> readersLock;
    CString md5Text;
    CString checksumText;
    std::deque<CString> statusStack;
    ULONGLONG total = 0;
    std::atomic<bool> aborted{false};
};

// Lets a run's storage locks go when the run ends, however it ends; the
// operation object may be kept for its results.
class StorageLockScope {
public:
    explicit StorageLockScope(AbstractOperation& operation) : operation_(operation) {}
    ~StorageLockScope() { operation_.releaseStorageLock(); }
    StorageLockScope(const StorageLockScope&) = delete;
    StorageLockScope& operator=(const StorageLockScope&) = delete;

private:
    AbstractOperation& operation_;
};

// Sets closeOnDeviceArrival for as long as a question is on screen.
class DeviceArrivalScope {
public:
    explicit DeviceArrivalScope(bool allowed);
    ~DeviceArrivalScope();
    DeviceArrivalScope(const DeviceArrivalScope&) = delete;
    DeviceArrivalScope& operator=(const DeviceArrivalScope&) = delete;
};

template <class Question>
void AbstractOperation::ask(Question& question, bool closeOnArrival) {
    if (!sink) {
        question.answerWithoutUser();
        return;
    }
    DeviceArrivalScope scope(closeOnArrival);
    sink->runSync(&question);
}

// Shows a status for the duration of a step and then the one around it.
class StatusGuard {
public:
    StatusGuard(AbstractOperation& operation, const CString& text);
    ~StatusGuard();
    StatusGuard(const StatusGuard&) = delete;
    StatusGuard& operator=(const StatusGuard&) = delete;

private:
    AbstractOperation& operation_;
};
