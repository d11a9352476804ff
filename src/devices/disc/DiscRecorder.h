#pragma once
// The disc-recording kit the CD/DVD device drives: one burner, picked by its
// drive letter, and the image of the next session. Texts cross as UTF-8;
// image folders are absolute "/"-separated paths ("/" is the root).
//
// One grabbed drive serves every recorder of the process that selects the
// same burner (calls are serialised), so a drive check can ask about the
// medium while another recorder records. Recording and erasing run on a
// thread of the recorder, which calls the completion callback exactly once,
// also when the work cannot start.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class DiscUnit;
struct dk_drive;

// What `mediumKind` answers, from the medium's MMC profile.
enum DiscMediumKind : int {
    DiscNone = 0,
    DiscCdRom = 1,
    DiscCdR = 2,
    DiscCdRw = 3,
    DiscDvdRom = 4,
    DiscDvdR = 5,
    DiscDvdRam = 6,
    DiscDvdRwRestricted = 8,
    DiscDvdRwSequential = 9,
    DiscDvdPlusRw = 10,
    DiscDvdPlusR = 11,
    DiscDvdPlusRDualLayer = 12,
    DiscDdCdRom = 13,
    DiscDdCdR = 14,
    DiscDdCdRw = 15,
};

DiscMediumKind mediumKindOfProfile(int profile);
// The kind of a medium in a drive that has no profile query, from whether it
// holds a readable medium, whether that takes more data and whether it can
// be erased.
DiscMediumKind mediumKindWithoutProfile(bool loaded, bool writable, bool erasable);

// The kit's error numbers (`lastError`).
enum DiscError : int {
    DiscOk = 0,
    DiscNoDrive = 1,
    DiscNotGrabbed = 2,
    DiscNoMedium = 3,
    DiscNotWritable = 4,
    DiscNoRoom = 5,
    DiscRecordFailed = 6,
    DiscAborted = 7,
    DiscEraseFailed = 8,
    DiscTrayRefused = 9,
    DiscImageFailed = 10,
    DiscBusy = 11,
};

// `recordingState` codes.
enum DiscRecordingState : int {
    DiscWriting = 0,
    DiscPreparing = 1,
    DiscClosingSession = 3,
    DiscAbortingOnRequest = 5,
    DiscAbortingAfterError = 7,
};

class DiscRecorder {
public:
    using RecordingDone = void (*)(int error, void* context);
    using EraseDone = int (*)(int error, int* result);

    DiscRecorder();
    ~DiscRecorder();
    DiscRecorder(const DiscRecorder&) = delete;
    DiscRecorder& operator=(const DiscRecorder&) = delete;

    // The burner behind a drive letter of the drive table; false when the
    // letter has none. A burner that exists but cannot be grabbed still
    // selects: the reason is in `lastErrorText`.
    bool selectDrive(char letter);
    // The same for a burner address: "/dev/srN" or "emu:<folder>".
    bool selectAddress(const std::string& address);
    // The address selected; empty when none is.
    std::string address() const;

    bool isRecorder();
    bool canWrite(DiscMediumKind kind);
    DiscMediumKind mediumKind();
    bool isAppendable();
    bool isErasable();
    uint8_t sessionCount();
    uint32_t freeSectors();
    uint32_t totalSectors();

    void resetImage();
    // Reads the last session's tree into the image root; false (with the
    // reason) when it cannot be read, and then nothing may be appended.
    bool importSession(int session, const std::string& folder);
    void setJoliet(bool on) { joliet_ = on; }
    void setUdf(bool on) { udf_ = on; }
    void setCloseDisc(bool on) { closeDisc_ = on; }
    void setVolumeLabel(const std::string& label);
    bool addFolder(const std::string& parent, const std::string& name);
    // `shortName` is not used: unique ISO 9660 names are made from the long
    // name, which Rock Ridge keeps whole.
    bool addFile(const std::string& folder, const std::string& source, const std::string& longName,
                 const std::string& shortName);
    void prepareImage();
    uint32_t imageSectors() const { return imageSectors_; }

    // Closes the tray and grabs the drive. False with the reason when the
    // burner is gone, no disc is loaded or the drive cannot be grabbed
    // (`DiscNoDrive`, `DiscNoMedium`, `DiscNotGrabbed`).
    bool loadTray();
    // The grab keeps the medium locked in; unlocking lets go of the drive.
    bool lockTray();
    bool unlockTray();
    // Lets go of the drive and opens the tray. While the tray is out the
    // queries answer no medium without grabbing the drive.
    bool eject();
    bool unitReady();

    void setRecorderOptions(int underrunProof, int verify);
    void startRecording(RecordingDone done, void* context);
    int recordingState() const { return state_; }
    uint32_t sectorsDone() const { return sectorsDone_; }
    void abort();
    void erase(bool quick, EraseDone done, int* result);

    int lastError();
    std::string lastErrorText();

private:
    void fail(DiscError error, const std::string& text);
    void failWithKitMessage(dk_drive* drive, DiscError error, const std::string& fallback);
    void joinWorker();
    void record(RecordingDone done, void* context);
    int eraseMedium(bool quick);
    bool waitForAbort(std::chrono::milliseconds interval);

    std::shared_ptr<DiscUnit> unit_;
    std::mutex errorLock_;
    int error_ = DiscOk;
    std::string errorText_;
    bool joliet_ = true;
    bool udf_ = false;
    bool closeDisc_ = false;
    uint32_t imageSectors_ = 0;
    std::thread worker_;
    std::atomic<int> state_{DiscPreparing};
    std::atomic<uint32_t> sectorsDone_{0};
    std::mutex abortLock_;
    std::condition_variable abortSignal_;
    bool abortAsked_ = false;
};
