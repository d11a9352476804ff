/*
 * Drives one burner, selected by address or drive letter, through a DiscUnit and the C kit: it
 * answers medium queries, builds the next session's image, and runs recordings and erases on a
 * worker thread. Burners whose address starts with "emu:" answer partly from a stored
 * EmulatedMedium and test knobs instead of the kit. Methods that reach the drive hold the unit's
 * lock for their kit calls, as the kit needs calls on one drive serialised. Failures go to error_
 * and errorText_ under errorLock_, where the last one wins. A session is built by resetImage or
 * importSession, then addFolder and addFile, then prepareImage, then startRecording.
 */
#include "DiscRecorder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>

#include "DiscUnit.h"
#include "platform/devices/Drives.h"

namespace {

using namespace std::chrono_literals;

// Maps MMC profile numbers to medium kinds; both directions search it linearly and take the first
// match, and an unlisted profile becomes DiscNone.
constexpr std::pair<int, DiscMediumKind> kProfiles[] = {
    {0x08, DiscCdRom},
    {0x09, DiscCdR},
    {0x0A, DiscCdRw},
    {0x10, DiscDvdRom},
    {0x11, DiscDvdR},
    {0x12, DiscDvdRam},
    {0x13, DiscDvdRwRestricted},
    {0x14, DiscDvdRwSequential},
    {0x1A, DiscDvdPlusRw},
    {0x1B, DiscDvdPlusR},
    {0x2B, DiscDvdPlusRDualLayer},
    {0x20, DiscDdCdRom},
    {0x21, DiscDdCdR},
    {0x22, DiscDdCdRw},
};

// DiscNone counts as read-only, so an empty drive or an unknown profile never takes a session.
bool readOnly(DiscMediumKind kind) {
    return kind == DiscNone || kind == DiscCdRom || kind == DiscDvdRom || kind == DiscDdCdRom;
}

// Media that isAppendable reports appendable whatever their status.
bool overwritable(DiscMediumKind kind) {
    return kind == DiscDvdRam || kind == DiscDvdRwRestricted || kind == DiscDvdPlusRw;
}

// Only these kinds pass the erase checks of isErasable and eraseMedium.
bool rewritable(DiscMediumKind kind) {
    return overwritable(kind) || kind == DiscCdRw || kind == DiscDvdRwSequential || kind == DiscDdCdRw;
}

// The media `canWrite` speaks of.
bool recordable(DiscMediumKind kind) {
    // DVD-RAM, dual-layer DVD+R and the DD-CD kinds are not listed, so isRecorder and canWrite
    // answer false for them.
    return kind == DiscCdR || kind == DiscCdRw || kind == DiscDvdR || kind == DiscDvdRwRestricted ||
           kind == DiscDvdRwSequential || kind == DiscDvdPlusRw || kind == DiscDvdPlusR;
}

// An unplugged burner takes its device file with it; an emulated one is a folder.
bool burnerExists(const std::string& address) {
    // The error_code overloads do not throw; a filesystem error makes the burner count as missing.
    std::error_code error;
    // For "emu:/tmp/b" the folder /tmp/b must exist; any other address must exist as a path.
    return address.rfind("emu:", 0) == 0 ? std::filesystem::is_directory(address.substr(4), error)
                                         : std::filesystem::exists(address, error);
}

// Reverse lookup of kProfiles; 0 for DiscNone or any kind not in the table.
int profileOfKind(DiscMediumKind kind) {
    for (const auto& [profile, known] : kProfiles)
        if (known == kind) return profile;
    return 0;
}

}  // namespace

DiscMediumKind mediumKindOfProfile(int profile) {
    for (const auto& [known, kind] : kProfiles)
        if (known == profile) return kind;
    return DiscNone;
}

// For a loaded medium, erasable wins: a full, erasable disc is a CD-RW, an appendable one that is
// not erasable is a CD-R, and a full one that is not erasable is a CD-ROM.
DiscMediumKind mediumKindWithoutProfile(bool loaded, bool writable, bool erasable) {
    if (!loaded) return DiscNone;
    if (erasable) return DiscCdRw;
    return writable ? DiscCdR : DiscCdRom;
}

DiscRecorder::DiscRecorder() = default;

// Joining keeps the worker, which uses this object, from outliving it; this blocks until a running
// recording or erase ends.
DiscRecorder::~DiscRecorder() {
    joinWorker();
}

void DiscRecorder::joinWorker() {
    if (worker_.joinable()) worker_.join();
}

void DiscRecorder::fail(DiscError error, const std::string& text) {
    std::lock_guard guard(errorLock_);
    error_ = error;
    errorText_ = text;
}

void DiscRecorder::failWithKitMessage(dk_drive* drive, DiscError error, const std::string& fallback) {
    fail(error, takeKitMessage(drive, fallback));
}

int DiscRecorder::lastError() {
    std::lock_guard guard(errorLock_);
    return error_;
}

std::string DiscRecorder::lastErrorText() {
    std::lock_guard guard(errorLock_);
    return errorText_;
}

bool DiscRecorder::selectDrive(char letter) {
    auto drive = platform::drives::findDrive(static_cast<char16_t>(letter));
    if (!drive || drive->volume.burner.IsEmpty()) {
        fail(DiscNoDrive, std::string("No burner has the letter ") + letter);
        return false;
    }
    return selectAddress(drive->volume.burner.toUtf8());
}

// Joining first lets a running recording or erase end before unit_ is replaced.
bool DiscRecorder::selectAddress(const std::string& address) {
    joinWorker();
    if (!burnerExists(address)) {
        unit_.reset();
        fail(DiscNoDrive, "No burner at " + address);
        return false;
    }
    unit_ = DiscUnit::forAddress(address);
    std::lock_guard guard(unit_->lock);
    // The selection stands even when the drive is not grabbed: the error is recorded but the
    // answer is true, so loadTray can retry the grab later.
    if (!unit_->drive() && !unit_->emulated()) fail(DiscNotGrabbed, unit_->grabError());
    return true;
}

std::string DiscRecorder::address() const {
    return unit_ ? unit_->address() : std::string();
}

// True when the drive lists any recordable profile; an emulated burner is a recorder unless its
// reader knob is set.
bool DiscRecorder::isRecorder() {
    if (!unit_) return false;
    std::lock_guard guard(unit_->lock);
    if (unit_->emulated()) return !unit_->knobs().reader;
    dk_drive* drive = unit_->drive();
    if (!drive) return false;
    for (const auto& [profile, kind] : kProfiles)
        if (recordable(kind) && dk_drive_knows_profile(drive, profile)) return true;
    return false;
}

bool DiscRecorder::canWrite(DiscMediumKind kind) {
    if (!unit_ || !recordable(kind)) return false;
    std::lock_guard guard(unit_->lock);
    if (unit_->emulated()) return !unit_->knobs().reader;
    dk_drive* drive = unit_->drive();
    return drive && dk_drive_knows_profile(drive, profileOfKind(kind));
}

DiscMediumKind DiscRecorder::mediumKind() {
    if (!unit_) return DiscNone;
    std::lock_guard guard(unit_->lock);
    dk_drive* drive = unit_->drive();
    if (!drive) return DiscNone;
    if (unit_->emulated()) {
        auto medium = unit_->medium();
        return medium ? mediumKindOfProfile(medium->profile) : DiscNone;
    }
    // A non-zero profile decides the kind; 0 falls through to the status-based guess below.
    if (int profile = dk_drive_profile(drive, nullptr)) return mediumKindOfProfile(profile);
    // Drives older than the profile query are all CD drives.
    auto status = dk_drive_status(drive);
    // Blank, appendable and full count as loaded; only blank and appendable count as writable.
    return mediumKindWithoutProfile(status == DK_BLANK || status == DK_APPENDABLE || status == DK_FULL,
                                    status == DK_BLANK || status == DK_APPENDABLE, dk_drive_erasable(drive));
}

// When no burner is selected mediumKind answers DiscNone, which readOnly rejects before unit_ is
// dereferenced; the same holds for rewritable in isErasable.
bool DiscRecorder::isAppendable() {
    DiscMediumKind kind = mediumKind();
    if (readOnly(kind)) return false;
    if (overwritable(kind)) return true;
    std::lock_guard guard(unit_->lock);
    dk_drive* drive = unit_->drive();
    if (!drive) return false;
    if (unit_->emulated()) {
        auto medium = unit_->medium();
        return medium && !medium->closed;
    }
    auto status = dk_drive_status(drive);
    return status == DK_BLANK || status == DK_APPENDABLE;
}

bool DiscRecorder::isErasable() {
    DiscMediumKind kind = mediumKind();
    if (!rewritable(kind)) return false;
    std::lock_guard guard(unit_->lock);
    dk_drive* drive = unit_->drive();
    return drive && (unit_->emulated() || dk_drive_erasable(drive));
}

// Counts above 255 are clamped to fit the byte.
uint8_t DiscRecorder::sessionCount() {
    if (!unit_) return 0;
    std::lock_guard guard(unit_->lock);
    dk_drive* drive = unit_->drive();
    if (!drive) return 0;
    int sessions = dk_drive_sessions(drive);
    return static_cast<uint8_t>(std::min(sessions, 255));
}

// The sector where the next session starts, with -1 taken as 0, plus what it may still fill: next
// 10000 and free 300000 give 310000. Emulated media answer their stored capacity.
uint32_t DiscRecorder::totalSectors() {
    if (!unit_) return 0;
    std::lock_guard guard(unit_->lock);
    dk_drive* drive = unit_->drive();
    if (!drive) return 0;
    if (unit_->emulated()) {
        auto medium = unit_->medium();
        return medium ? static_cast<uint32_t>(medium->capacity) : 0;
    }
    int64_t next = std::max<int64_t>(dk_drive_next_sector(drive), 0);
    return static_cast<uint32_t>(next + dk_drive_free_sectors(drive));
}

uint32_t DiscRecorder::freeSectors() {
    if (!unit_) return 0;
    std::lock_guard guard(unit_->lock);
    dk_drive* drive = unit_->drive();
    if (!drive) return 0;
    if (!unit_->emulated()) return static_cast<uint32_t>(dk_drive_free_sectors(drive));
    auto medium = unit_->medium();
    if (!medium || medium->closed || readOnly(mediumKindOfProfile(medium->profile))) return 0;
    int64_t next = dk_drive_next_sector(drive);
    // Free space on emulated media is capacity minus the next session's start, never below 0:
    // capacity 359847 with next 1000 gives 358847; a medium that takes no session (-1) has none.
    return next < 0 ? 0 : static_cast<uint32_t>(std::max<int64_t>(medium->capacity - next, 0));
}

// Zeroing first keeps a stale layout size from outliving the image; prepareImage computes it
// again.
void DiscRecorder::resetImage() {
    imageSectors_ = 0;
    if (!unit_) return;
    std::lock_guard guard(unit_->lock);
    dk_drive* drive = unit_->drive();
    if (drive && !dk_image_reset(drive)) failWithKitMessage(drive, DiscImageFailed, "The image cannot be emptied");
}

// Only the last session can be read, and only into the image root; any other request fails before
// the drive is touched.
bool DiscRecorder::importSession(int session, const std::string& folder) {
    if (session != 0 || folder != "/") {
        fail(DiscImageFailed, "Only the last session can be read, into the image root");
        return false;
    }
    if (!unit_) {
        fail(DiscNoDrive, "No burner is selected");
        return false;
    }
    std::lock_guard guard(unit_->lock);
    dk_drive* drive = unit_->drive();
    if (!drive) {
        fail(DiscNoMedium, unit_->grabError());
        return false;
    }
    if (!dk_image_import(drive)) {
        failWithKitMessage(drive, DiscImageFailed, "The disc's last session cannot be read");
        // An empty image must not go out as the next session: it would hide
        // every file of the earlier ones.
        dk_image_reset(drive);
        return false;
    }
    return true;
}

void DiscRecorder::setVolumeLabel(const std::string& label) {
    if (!unit_) return;
    std::lock_guard guard(unit_->lock);
    if (dk_drive* drive = unit_->drive()) dk_image_set_volume_id(drive, label.c_str());
}

bool DiscRecorder::addFolder(const std::string& parent, const std::string& name) {
    if (!unit_) return false;
    std::lock_guard guard(unit_->lock);
    dk_drive* drive = unit_->drive();
    if (!drive || !dk_image_add_folder(drive, parent.c_str(), name.c_str())) {
        failWithKitMessage(drive, DiscImageFailed, "The folder " + name + " cannot be added to the image");
        return false;
    }
    return true;
}

bool DiscRecorder::addFile(const std::string& folder, const std::string& source, const std::string& longName,
                           const std::string&) {
    if (!unit_) return false;
    std::lock_guard guard(unit_->lock);
    dk_drive* drive = unit_->drive();
    if (!drive || !dk_image_add_file(drive, folder.c_str(), source.c_str(), longName.c_str())) {
        failWithKitMessage(drive, DiscImageFailed, "The file " + longName + " cannot be added to the image");
        return false;
    }
    return true;
}

// The size follows joliet_, the same switch record passes to the kit; on failure imageSectors_
// stays 0.
void DiscRecorder::prepareImage() {
    imageSectors_ = 0;
    if (!unit_) return;
    std::lock_guard guard(unit_->lock);
    dk_drive* drive = unit_->drive();
    if (!drive) return;
    int64_t sectors = dk_image_sectors(drive, joliet_ ? 1 : 0);
    if (sectors < 0)
        failWithKitMessage(drive, DiscImageFailed, "The image cannot be laid out");
    else
        imageSectors_ = static_cast<uint32_t>(sectors);
}

bool DiscRecorder::loadTray() {
    if (!unit_) return false;
    std::lock_guard guard(unit_->lock);
    if (!burnerExists(unit_->address())) {
        fail(DiscNoDrive, "No burner at " + unit_->address());
        return false;
    }
    // libburn loads the tray when it grabs the drive with the load bit.
    if (unit_->drive(true)) return true;
    // An emulated burner without a medium reports no medium rather than a failed grab.
    const bool noDisc = unit_->emulated() && !unit_->medium();
    fail(noDisc ? DiscNoMedium : DiscNotGrabbed, unit_->grabError());
    return false;
}

// Locking succeeds as long as a drive is grabbed (unless the failLock knob is set), since the grab
// itself holds the medium in.
bool DiscRecorder::lockTray() {
    if (!unit_) return false;
    std::lock_guard guard(unit_->lock);
    // A grabbed drive keeps its medium locked in until it is released.
    if (!unit_->drive() || unit_->knobs().failLock) {
        fail(DiscTrayRefused, "The drive refuses to lock its tray");
        return false;
    }
    return true;
}

bool DiscRecorder::unlockTray() {
    if (!unit_) return false;
    std::lock_guard guard(unit_->lock);
    if (unit_->knobs().failUnlock) {
        fail(DiscTrayRefused, "The drive refuses to unlock its tray");
        return false;
    }
    // busy is set by record while a session is written, so the tray cannot be freed mid-recording.
    if (unit_->busy) {
        fail(DiscBusy, "The drive is recording");
        return false;
    }
    // libburn allows the medium's removal only when it lets go of the drive.
    unit_->unlock();
    return true;
}

bool DiscRecorder::eject() {
    if (!unit_) return false;
    std::lock_guard guard(unit_->lock);
    if (unit_->busy) {
        fail(DiscBusy, "The drive is recording");
        return false;
    }
    unit_->eject();
    return true;
}

bool DiscRecorder::unitReady() {
    if (!unit_) return false;
    std::lock_guard guard(unit_->lock);
    dk_drive* drive = unit_->drive();
    return drive && dk_drive_ready(drive);
}

void DiscRecorder::setRecorderOptions(int, int) {
    // libburn always records with buffer-underrun protection and its own
    // checks; the two switches of the old kit have nothing left to set.
}

// True when an abort is asked before or during the wait; the predicate also covers an abort asked
// before the wait began and spurious wakeups.
bool DiscRecorder::waitForAbort(std::chrono::milliseconds interval) {
    std::unique_lock guard(abortLock_);
    return abortSignal_.wait_for(guard, interval, [this] { return abortAsked_; });
}

// The flag stays set until the next startRecording clears it, so later waits of the same recording
// return at once.
void DiscRecorder::abort() {
    std::lock_guard guard(abortLock_);
    abortAsked_ = true;
    abortSignal_.notify_all();
}

// Joins the previous worker, then clears the abort flag before the new thread starts, so an
// earlier abort cannot cancel this recording.
void DiscRecorder::startRecording(RecordingDone done, void* context) {
    joinWorker();
    {
        std::lock_guard guard(abortLock_);
        abortAsked_ = false;
    }
    state_ = DiscPreparing;
    sectorsDone_ = 0;
    worker_ = std::thread([this, done, context] { record(done, context); });
}

void DiscRecorder::record(RecordingDone done, void* context) {
    // Starts without owning a lock, so finish can tell whether the unit's lock is held.
    std::unique_lock<std::mutex> guard;
    // The callback runs without the drive's lock, so it may ask the drive.
    auto finish = [&](int error) {
        if (guard.owns_lock()) guard.unlock();
        // State changes only on failure; a successful recording keeps the last phase it showed.
        if (error != DiscOk) state_ = error == DiscAborted ? DiscAbortingOnRequest : DiscAbortingAfterError;
        done(error, context);
    };
    if (!unit_) {
        fail(DiscNoDrive, "No burner is selected");
        return finish(DiscNoDrive);
    }
    guard = std::unique_lock(unit_->lock);
    dk_drive* drive = unit_->drive();
    if (!drive) {
        fail(DiscNoMedium, unit_->grabError());
        return finish(DiscNoMedium);
    }
    // A stored medium makes the checks below apply: no session on read-only or closed media, and
    // the capacity as limit.
    std::optional<EmulatedMedium> medium = unit_->medium();
    int64_t limit = 0;
    if (medium) {
        DiscMediumKind kind = mediumKindOfProfile(medium->profile);
        if (readOnly(kind) || medium->closed) {
            fail(DiscNotWritable, "The disc in the drive takes no more sessions");
            return finish(DiscNotWritable);
        }
        limit = medium->capacity;
        int64_t failAt = unit_->knobs().failRecordAt;
        int64_t next = dk_drive_next_sector(drive);
        int64_t sectors = dk_image_sectors(drive, joliet_ ? 1 : 0);
        // The failRecordAt knob fails the recording before it starts when the session would reach
        // it: next 100 plus 500 sectors reaches 600, past failAt 400.
        if (failAt >= 0 && next + sectors > failAt) {
            fail(DiscRecordFailed, "Write error at sector " + std::to_string(failAt));
            return finish(DiscRecordFailed);
        }
    }
    if (!dk_record_start(drive, joliet_ ? 1 : 0, closeDisc_ ? 1 : 0, limit)) {
        failWithKitMessage(drive, DiscRecordFailed, "The recording cannot start");
        return finish(DiscRecordFailed);
    }
    // Set only once the kit has started, so unlockTray and eject refuse from here until the kit is
    // idle again.
    unit_->busy = true;
    bool aborted = false;
    for (;;) {
        int64_t done = 0;
        auto phase = dk_record_poll(drive, &done);
        sectorsDone_ = static_cast<uint32_t>(std::max<int64_t>(done, 0));
        if (phase == DK_IDLE) break;
        if (!aborted)
            state_ = phase == DK_WRITING ? DiscWriting : phase == DK_CLOSING ? DiscClosingSession : DiscPreparing;
        // The lock is released while waiting so other callers can query the drive between polls.
        guard.unlock();
        // Polls every 50 ms; an abort wakes the first wait at once.
        if (aborted)
            std::this_thread::sleep_for(50ms);
        else
            aborted = waitForAbort(50ms);
        guard.lock();
        if (aborted) {
            // libburn ignores a cancel while it is still starting: repeat it
            // until the recording ends.
            state_ = DiscAbortingOnRequest;
            dk_record_cancel(drive);
        }
    }
    // An aborted session is never made visible, however far libburn got.
    bool written = dk_record_finish(drive, aborted ? 0 : 1) != 0;
    // The kit's messages belong to this grab: take them before letting go.
    if (aborted) {
        // The kit's messages are discarded so the abort, not a side effect of the cancel, is the
        // reported reason.
        takeKitMessage(drive, {});
        fail(DiscAborted, "The recording was aborted");
    } else if (!written) {
        failWithKitMessage(drive, DiscRecordFailed, "The recording failed");
    }
    unit_->busy = false;
    unit_->reassess();
    // Only a written session that closed the disc marks the stored emulated medium closed, so
    // later sessions are refused.
    if (written && medium && closeDisc_) {
        medium->closed = true;
        unit_->saveMedium(*medium);
    }
    // finish releases the unit's lock before calling done, and sets the aborting state on any
    // failure.
    finish(aborted ? DiscAborted : written ? DiscOk : DiscRecordFailed);
}

// The caller owns result; done receives the erase outcome together with it on the worker thread.
void DiscRecorder::erase(bool quick, EraseDone done, int* result) {
    joinWorker();
    worker_ = std::thread([this, quick, done, result] { done(eraseMedium(quick), result); });
}

int DiscRecorder::eraseMedium(bool quick) {
    if (!unit_) {
        fail(DiscNoDrive, "No burner is selected");
        return DiscNoDrive;
    }
    std::lock_guard guard(unit_->lock);
    dk_drive* drive = unit_->drive();
    if (!drive) {
        fail(DiscNoMedium, unit_->grabError());
        return DiscNoMedium;
    }
    std::optional<EmulatedMedium> medium = unit_->medium();
    if (medium) {
        if (!rewritable(mediumKindOfProfile(medium->profile))) {
            fail(DiscEraseFailed, "The disc in the drive cannot be erased");
            return DiscEraseFailed;
        }
        if (unit_->knobs().failErase) {
            fail(DiscEraseFailed, "The drive failed to erase the disc");
            return DiscEraseFailed;
        }
        // A fresh DVD+RW is formatted rather than blanked; either way it
        // reads as blank afterwards.
        bool blank = dk_drive_status(drive) == DK_BLANK;
        if (!blank && !dk_erase(drive, quick ? 1 : 0)) {
            failWithKitMessage(drive, DiscEraseFailed, "The drive failed to erase the disc");
            return DiscEraseFailed;
        }
        unit_->reassess();
        medium->closed = false;
        medium->formatted = true;
        unit_->saveMedium(*medium);
        return DiscOk;
    }
    // A real drive is erased whatever its status, leaving refusals to the kit.
    bool erased = dk_erase(drive, quick ? 1 : 0);
    if (!erased) failWithKitMessage(drive, DiscEraseFailed, "The drive failed to erase the disc");
    unit_->reassess();
    return erased ? DiscOk : DiscEraseFailed;
}
