/*
 * Drives a disc burner, or acts as a plain folder device when the path's drive letter is not a
 * disc drive the kit can select; in that direct mode all work goes to a SimpleDevice on the drive
 * root. On a disc, open grabs and locks the tray and builds a read root: the last session's tree
 * seen through a DiscView, or an empty temporary folder for a blank disc. A SimpleDevice over that
 * root answers paths, listings, labels and restores. Stores and labels are copied to staging files
 * and added to an image that first imports the previous session, and each addition is kept so the
 * image can be rebuilt after a format. close records the image only when something was staged and
 * commit is set, then deletes the staging files, unlocks the tray and ejects if asked.
 */
#include "DVDDevice.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "DiscLabels.h"
#include "DiscStaging.h"
#include "backup/CopyFile.h"
#include "backup/FileOutputTarget.h"
#include "devices/DeviceFactory.h"
#include "devices/StoragePath.h"
#include "platform/devices/Drives.h"
#include "platform/errors/LastError.h"
#include "platform/files/Folders.h"
#include "platform/text/TextTranslator.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "shared/Directory.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/Paths.h"
#include "shared/ProcessFlags.h"
#include "shared/StringUtils.h"
#include "shared/Trace.h"

namespace {

namespace fs = std::filesystem;

// Cap on the space storeFile keeps free, which is 1/30 of the total: 4,700,000,000 / 30 =
// 156,666,666, so a DVD keeps 32,000,000 free.
constexpr ULONGLONG kMaxReserve = 32000000;
constexpr int64_t kSectorBytes = 2048;
// Sectors always kept back on a disc.
constexpr int64_t kKeptSectors = 1024;
constexpr ULONGLONG kCdBytes = 671088640;
constexpr ULONGLONG kDvdBytes = 4700000000;
constexpr char16_t kLabelFile[] = u"brimvel.label";

CString translate(const char16_t* key) {
    return platform::translateText(key);
}

// Keeps the final separator of either kind: "/a/b/c.dat" gives "/a/b/", and a name with no
// separator gives "".
CString folderOf(const CString& path) {
    const int last = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    return path.Left(last + 1);
}

// A disc folder as the kit takes it: no final "/" except for the root.
std::string kitFolder(const CString& discFolder) {
    std::string folder = discFolder.toUtf8();
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// The files of a disc's storage are chunks, read only when restored.
bool isChunkFolder(const std::string& folder) {
    // Matches the files folder itself and the folders directly inside it, where storagePath puts
    // fanned-out chunks.
    const fs::path path(folder);
    return path.filename() == "files" || path.parent_path().filename() == "files";
}

void writeBytes(const CString& path, const std::string& bytes) {
    FileOutputTarget target(path, {}, true);
    target.write(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    target.close();
}

}  // namespace

DVDDevice::DVDDevice(const CString& path) : DVDDevice(path, Waits{}) {}

DVDDevice::DVDDevice(const CString& path, Waits waits) : waits_(waits), disc(std::make_unique<DiscRecorder>()) {
    if (path.IsEmpty()) throw CriticalGeneralError(translate(u"DeviceIsUnsupported"));
    // Only the first three characters count, so E:\Backups and E: both become E:\.
    rootPath = path.Left(3);
    if (rootPath[rootPath.GetLength() - 1] != u'\\') rootPath += u'\\';
    const char16_t letter = rootPath[0];
    // A letter outside ASCII, or one the kit cannot select, makes the device direct. In disc mode
    // files stays empty until open builds the read root.
    if (letter < 0x80 && disc->selectDrive(static_cast<char>(letter))) {
        direct = false;
        recorder = disc->isRecorder();
        // The drive table is read afresh on every call: the burner may have
        // left it since the selection.
        address_ = disc->address();
    } else {
        files = std::make_unique<SimpleDevice>(rootPath);
    }
}

DVDDevice::~DVDDevice() {
    if (opened) {
        // Clearing staged keeps this close from recording. Errors are only traced, because a
        // destructor must not throw.
        staged = false;
        try {
            close(nullptr, false, false);
        } catch (...) {
            trace(u"DVDDevice: closing at destruction failed");
        }
    }
    // This also removes a blank disc's temporary folder.
    if (!direct) closeReadRoot();
}

bool DVDDevice::isMediaPresent() {
    if (direct) return Util::File::Exists(Util::ToSystemPath(rootPath));
    return disc->mediumKind() != DiscNone;
}

int DVDDevice::getDeleteMode() {
    if (!recorder) return 0;
    const DiscMediumKind kind = disc->mediumKind();
    // Returns 0 for no medium, a read-only kind, or any kind after DiscDdCdRw. Otherwise it
    // returns 1 only while the disc can still be appended to.
    if (kind == DiscNone || kind == DiscCdRom || kind == DiscDvdRom || kind == DiscDdCdRom || kind > DiscDdCdRw)
        return 0;
    return disc->isAppendable() ? 1 : 0;
}

ULONGLONG DVDDevice::getTotalSpace() {
    if (direct) return files->getTotalSpace();
    // Uses the sector count read at open. Example: 2,295,104 × 2048 = 4,700,372,992 bytes.
    return static_cast<ULONGLONG>(totalSectors * kSectorBytes);
}

CString DVDDevice::getPath(const StorageLocation& location, const CString& relativePath) {
    // Paths are "" while no read root exists: before open, or after a close that unlocked the
    // tray.
    return files ? files->getPath(location, relativePath) : CString();
}

bool DVDDevice::waitUntilReady() {
    const auto until = std::chrono::steady_clock::now() + waits_.ready;
    // Asks for readiness at least once, even with a zero wait. It polls every waits_.poll and
    // returns false once waits_.ready has passed.
    while (!disc->unitReady()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(waits_.poll);
    }
    return true;
}

void DVDDevice::resetImageOptions() {
    // Joliet names, no UDF, disc not closed. These are applied again after each import and erase,
    // so every recording uses them.
    disc->setJoliet(true);
    disc->setUdf(false);
    disc->setCloseDisc(false);
}

bool DVDDevice::open(ProgressInfo* progress) {
    if (opened) return true;
    // volumeLabel and sessionImported are cleared only here. The other per-open state is cleared
    // by close too.
    stagedFiles.clear();
    imageFolders.clear();
    additions.clear();
    volumeLabel.clear();
    sessionImported = false;
    if (direct) {
        opened = files->open(progress);
        storageFormat = files->getStorageFormat();
        return opened;
    }
    // Only a missing drive or a failed grab stops the open. Other load failures go on to the
    // readiness wait, which decides whether a disc is there.
    if (!disc->loadTray()) {
        if (disc->lastError() == DiscNoDrive) throw CriticalMediaError(getApiErrorText(ERROR_NOT_READY));
        if (disc->lastError() == DiscNotGrabbed) throw CriticalMediaError(CString::fromUtf8(disc->lastErrorText()));
    }
    // The image lives in the grab the load made.
    disc->resetImage();
    // A drive asked while its tray was out could not tell what it writes.
    if (!recorder) recorder = disc->isRecorder();
    if (!waitUntilReady()) throw AbsentMediaError(translate(u"PromptInsertDisc"));
    opened = disc->lockTray();
    resetImageOptions();
    // The counts are read even when locking failed. freeSectors stays fixed for this open, and
    // freeBytes subtracts the image's sectors from it.
    freeSectors = disc->freeSectors();
    totalSectors = disc->totalSectors();
    if (!opened) return false;
    // From here on, paths, listings, labels and restores go through the read root, which shows
    // only what the disc already holds.
    openReadRoot();
    files->open(nullptr);
    storageFormat = files->getStorageFormat();
    // The folders of earlier sessions come with the imported tree and must
    // not be added to the image again.
    const CString storageRoot = files->getPath({StorageRoot, {}}, {});
    if (Util::File::Exists(Util::ToSystemPath(storageRoot))) {
        // Keys end in "/", the form addFolderChain builds, so a folder already on the disc is
        // never added to the image again. Directory entries lack that slash, so it is appended.
        imageFolders.insert(toDiscPath(storageRoot));
        if (storageFormat == PerUser)
            for (const auto& entry : fs::recursive_directory_iterator(Util::ToSystemPath(storageRoot).toUtf8()))
                if (entry.is_directory())
                    imageFolders.insert(toDiscPath(CString::fromUtf8(entry.path().string())) + u"/");
    }
    return true;
}

void DVDDevice::openReadRoot() {
    // Any earlier read root is dropped first, together with its temporary folder.
    closeReadRoot();
    fs::path root;
    if (view_.open(address_, isChunkFolder)) {
        root = view_.root();
    } else {
        // A blank disc (or one whose session cannot be read) shows nothing.
        trace(u"DVDDevice: no session to read: %s", CString::fromUtf8(view_.error()));
        const CString folder = platform::folders::appCache() + u"/ISOTemp";
        if (!platform::folders::ensurePrivateFolder(platform::folders::appCache()) ||
            !platform::folders::ensurePrivateFolder(folder))
            throw CriticalGeneralError(translate(u"MsgErrorPreparingFiles") + u": " + getApiErrorText(GetLastError()));
        std::string name = (folder + u"/blankXXXXXX").toUtf8();
        // mkdtemp fills in the XXXXXX in place, so name then holds the new folder. blankRoot_
        // marks that folder for closeReadRoot to remove.
        if (!mkdtemp(name.data()))
            throw CriticalGeneralError(translate(u"MsgErrorPreparingFiles") + u": " +
                                       getApiErrorText(platform::win32ErrorFromErrno(errno)));
        blankRoot_ = root = name;
    }
    // The trailing "/" lets toDiscPath map the root itself to "/".
    files = std::make_unique<SimpleDevice>(CString::fromUtf8(root.string()) + u"/");
}

void DVDDevice::closeReadRoot() {
    // The SimpleDevice goes before the view it reads through is closed. The temporary folder is
    // removed with errors ignored, and blankRoot_ is cleared so the removal happens at most once.
    files.reset();
    view_.close();
    if (!blankRoot_.empty()) {
        std::error_code ignored;
        fs::remove_all(blankRoot_, ignored);
        blankRoot_.clear();
    }
}

CString DVDDevice::toDiscPath(const CString& path) const {
    if (direct) {
        const int colon = path.Find(u':');
        // Everything after the first colon, so E:\a\b gives \a\b. A path without a colon comes
        // back whole.
        return path.Mid(colon + 1);
    }
    if (!files) return {};
    const CString& root = files->getRootPath();
    // The comparison leaves out the root's final "/" so that the result keeps it. Root /c/v/ with
    // path /c/v/Brimvel.Storage/ gives /Brimvel.Storage/, /c/v gives /, and a path outside the
    // root gives "".
    const int below = root.GetLength() - 1;
    if (path.GetLength() < below || path.Left(below) != root.Left(below)) return {};
    const CString rest = path.Mid(below);
    return rest.IsEmpty() ? CString(u"/") : rest;
}

void DVDDevice::addFolderChain(const CString& folder) {
    if (direct) {
        Util::Directory::EnsureDirExists(folder);
        return;
    }
    std::vector<CString> parts;
    splitString(toDiscPath(folder), u'/', &parts);
    CString current = u"/";
    // Walks /a/b/ as /a/ and then /a/b/, skipping empty parts from leading or doubled slashes.
    // Each folder not yet in imageFolders is added under its parent and recorded with an empty
    // source, which replayImage treats as a folder.
    for (CString part : parts) {
        part.Trim();
        if (part.IsEmpty()) continue;
        const CString next = current + part + u"/";
        if (imageFolders.insert(next).second) {
            additions.push_back({kitFolder(current), {}, part.toUtf8(), {}});
            disc->addFolder(kitFolder(current), part.toUtf8());
        }
        current = next;
    }
}

void DVDDevice::importPreviousSession() {
    // Runs at most once per open and never on a disc without sessions. Every step that adds to the
    // image calls it first.
    if (sessionImported || disc->sessionCount() == 0) return;
    // A session without the old tree would hide the earlier backups.
    if (!disc->importSession(0, "/")) {
        trace(u"DVDDevice: the last session cannot be imported: %s", CString::fromUtf8(disc->lastErrorText()));
        throw CriticalMediaError(translate(u"MsgErrorWriteProtect"));
    }
    resetImageOptions();
    disc->prepareImage();
    sessionImported = true;
}

// The room left after everything staged: free sectors from open, less the image's sectors, less
// 1024 kept back. Example: 100,000 free and 20,000 in the image give 78,976 × 2048 = 161,742,848
// bytes. The result can be negative.
int64_t DVDDevice::freeBytes() {
    importPreviousSession();
    disc->prepareImage();
    return (freeSectors - static_cast<int64_t>(disc->imageSectors()) - kKeptSectors) * kSectorBytes;
}

ULONGLONG DVDDevice::getFreeSpace() {
    if (direct) {
        ULARGE_INTEGER available;
        // Bytes available to the caller on the root's volume, or 0 when the call fails.
        if (!GetDiskFreeSpaceExW(Util::ToSystemPath(rootPath), &available, nullptr, nullptr)) return 0;
        return available.QuadPart;
    }
    if (!recorder) return 0;
    // A drive that cannot record has no room, and a negative freeBytes becomes 0.
    return static_cast<ULONGLONG>(std::max<int64_t>(freeBytes(), 0));
}

void DVDDevice::getMediaTypes(MediaTypeList& out) {
    out.clear();
    if (direct) return;
    if (disc->canWrite(DiscCdR) || disc->canWrite(DiscCdRw)) out.emplace_back(translate(u"CDMediaName"), kCdBytes);
    if (disc->canWrite(DiscDvdR) || disc->canWrite(DiscDvdRwSequential) || disc->canWrite(DiscDvdPlusR) ||
        disc->canWrite(DiscDvdPlusRw))
        out.emplace_back(translate(u"DVDMediaName"), kDvdBytes);
}

bool DVDDevice::hasUserStorage(const CString& user) {
    // All four folders must exist on the read root. In disc mode that shows only earlier sessions,
    // so folders staged by createUserStorage in this open are not seen until they are burned.
    if (!opened) return false;
    for (DevicePathKind kind : {UserFolder, FilesFolder, IconsFolder, IndexFolder})
        if (!Util::File::Exists(Util::ToSystemPath(getPath({kind, user}, {})))) return false;
    return true;
}

bool DVDDevice::createUserStorage(const CString& user) {
    // Disc mode needs a recorder and an open device; direct mode needs an open device.
    if (!direct && (!recorder || !opened)) return false;
    if (!opened) return false;
    if (direct) return files->createUserStorage(user);
    importPreviousSession();
    for (DevicePathKind kind : {UserFolder, FilesFolder, IconsFolder, IndexFolder})
        addFolderChain(getPath({kind, user}, {}));
    // Setting staged is what makes close record the image.
    staged = true;
    return true;
}

bool DVDDevice::addToImage(const CString& path, const CString& staging, const CString& longName,
                           const CString& shortName) {
    const CString folder = folderOf(path);
    // The parent folder chain goes into the image first. The file is kept for replay only if the
    // kit accepted it.
    addFolderChain(folder);
    const Addition file{kitFolder(toDiscPath(folder)), staging.toUtf8(), longName.toUtf8(), shortName.toUtf8()};
    if (!disc->addFile(file.folder, file.source, file.longName, file.shortName)) return false;
    additions.push_back(file);
    return true;
}

CString DVDDevice::writeDiskLabel(int setNumber, int diskNumber, const CString& setId, const CString& user) {
    if (!opened) return {};
    // The text is returned even where nothing is written, as on a drive that cannot record.
    const CString text = discLabelText(setNumber, diskNumber);
    const std::string line = discLabelLine(setNumber, diskNumber, setId);
    const CString labelPath = getPath({UserFolder, user}, kLabelFile);
    if (direct) {
        writeBytes(labelPath, line);
    } else if (recorder) {
        importPreviousSession();
        volumeLabel = chooseVolumeLabel(setNumber, diskNumber).toUtf8();
        disc->setVolumeLabel(volumeLabel);
        const CString staging = newStagingFile();
        // The staging file is listed before it is written, so close deletes it even if the write
        // throws.
        stagedFiles.push_back(staging);
        staged = true;
        writeBytes(staging, line);
        addToImage(labelPath, staging, kLabelFile, u"brimvel.lbl");
    }
    return text;
}

CString DVDDevice::readDiskLabel(int* setNumber, int* diskNumber, CString* setId, const CString& user) {
    if (!opened) return {};
    // In disc mode the label comes from the read root, that is from earlier sessions, not from the
    // label staged now.
    return files->readDiskLabel(setNumber, diskNumber, setId, user);
}

bool DVDDevice::listFiles(std::vector<StoredFileEntry>& out, const StorageLocation& location) {
    if (!files) return false;
    const CString folder = getPath(location, {});
    if (!Util::File::Exists(Util::ToSystemPath(folder))) return false;
    // Only the files folder of a readable session is listed from the view. Other folders, direct
    // mode and blank discs use the SimpleDevice.
    if (direct || !view_.isOpen() || location.kind != FilesFolder) return files->listFiles(out, location);
    // Chunks are not extracted until read: the session tells their sizes.
    out.clear();
    // Walks the kit's folders depth-first with a stack. Entries carry only the file name, so
    // chunks from all fan-out folders come out as one flat list.
    std::vector<std::string> pending{kitFolder(toDiscPath(folder))};
    while (!pending.empty()) {
        const std::string current = pending.back();
        pending.pop_back();
        for (const DiscView::Entry& entry : view_.list(current)) {
            if (entry.folder)
                pending.push_back(current + "/" + entry.name);
            else
                out.push_back({CString::fromUtf8(entry.name), static_cast<ULONGLONG>(entry.size),
                               CTime(static_cast<time_t>(entry.mtime))});
        }
    }
    return true;
}

int DVDDevice::storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter,
                         ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesWritten) {
    if (bytesWritten) *bytesWritten = 0;
    // The name is checked first, so a bad name throws even where nothing could be stored.
    checkStoredName(location, name);
    if (!direct && (!recorder || !opened)) return 0;
    // Example: a 671,088,640-byte total keeps 22,369,621 bytes back, and a 4,700,000,000-byte
    // total keeps the 32,000,000 cap.
    const int64_t reserve = static_cast<int64_t>(std::min<ULONGLONG>(getTotalSpace() / 30, kMaxReserve));
    const CString path = getPath(location, name);
    if (direct) {
        // A full drive must not mean "no limit" to the copy; nothing stored
        // sends the file to the next disc.
        const int64_t limit = static_cast<int64_t>(getFreeSpace()) - reserve;
        if (limit <= 0) return 0;
        int result = 0;
        try {
            FileOutputTarget target(path, {}, true);
            result = copyFile(source, &target, filter, progress, bytesWritten, true, static_cast<ULONGLONG>(limit));
            target.close();
        } catch (const CEasyException& e) {
            // The partly written file is removed before the error becomes a CriticalMediaError.
            Util::File::Remove(path, true);
            throw CriticalMediaError(e.GetText(true));
        }
        if (result == 0) Util::File::Remove(path, true);
        return result;
    }
    importPreviousSession();
    // On a disc the limit is the room the image leaves after the previous session and everything
    // staged, less the reserve.
    const int64_t limit = freeBytes() - reserve;
    if (limit <= 0) return 0;
    const CString staging = newStagingFile();
    ULONGLONG written = 0;
    int result = 0;
    try {
        FileOutputTarget target(staging, {}, true);
        result = copyFile(source, &target, filter, progress, &written, true, static_cast<ULONGLONG>(limit));
        // The staging file is closed only after a complete copy. Any exception removes it and is
        // passed on unchanged.
        if (result != 0) target.close();
    } catch (...) {
        Util::File::Remove(staging, true);
        throw;
    }
    if (result == 0) {
        // The last error is read before the removal can change it. A full volume gets its own
        // message; any other failure is reported as an error preparing files.
        const DWORD error = GetLastError();
        Util::File::Remove(staging, true);
        if (error == ERROR_DISK_FULL)
            throw CriticalGeneralError(
                FormatString(translate(u"MsgErrorTempDiskFull"), formatByteSize(getTotalSpace(), false)));
        throw CriticalGeneralError(translate(u"MsgErrorPreparingFiles") + u": " + getApiErrorText(error));
    }
    // The next disc takes the whole file when it no longer fits this one:
    // nothing of it is kept here, so none of its bytes may count as stored.
    if (freeBytes() < static_cast<int64_t>(written)) {
        Util::File::Remove(staging, true);
        return 0;
    }
    if (bytesWritten) *bytesWritten = written;
    // The staging file is listed before it goes into the image, so close deletes it whether or not
    // the kit takes it.
    stagedFiles.push_back(staging);
    if (!addToImage(path, staging, name, u"brimvel.dat")) return 0;
    staged = true;
    return result;
}

bool DVDDevice::restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter,
                            ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesRead) {
    if (!opened) return false;
    // Only a disc with a readable session extracts chunks. Files staged in this open are not on
    // the read root, so they cannot be restored before they are burned.
    if (!direct && view_.isOpen()) {
        checkStoredName(location, name);
        // A chunk is copied out of the session on its first read; a chunk
        // stored flat by an earlier version is looked for too.
        if (!view_.localPath(toDiscPath(getPath(location, name)).toUtf8()) && location.kind == FilesFolder)
            view_.localPath(toDiscPath(getPath(location, {}) + name).toUtf8());
    }
    return files->restoreFile(name, target, filter, progress, location, bytesRead);
}

bool DVDDevice::close(ProgressInfo* progress, bool commit, bool eject) {
    // Closing means burning: commit decides whether staged additions are recorded, and eject
    // whether the tray opens.
    return burn(progress, commit, eject);
}

void DVDDevice::onRecordingFinished(int error, void* device) {
    // The kit calls this with the pointer passed to startRecording. burning is cleared last, after
    // the outcome and staged are set, because record's wait ends on it.
    auto* self = static_cast<DVDDevice*>(device);
    self->burnSucceeded = error == 0;
    self->staged = false;
    self->burning = false;
}

int DVDDevice::onEraseFinished(int error, int* result) {
    // A nonzero code is stored either way (3 on success, 2 on failure), so eraseMedium's wait
    // ends. The write goes through atomic_ref to match the loop's reads.
    const int value = error == 0 ? 3 : 2;
    std::atomic_ref<int>(*result).store(value);
    return value;
}

void DVDDevice::eraseMedium() {
    if (!disc->isErasable()) return;
    alignas(std::atomic_ref<int>::required_alignment) int result = 0;
    // result is a local variable the callback writes through a pointer. The wait below keeps it
    // alive until the callback has run.
    disc->erase(true, &DVDDevice::onEraseFinished, &result);
    // The kit calls back exactly once, also when the erase cannot start.
    while (std::atomic_ref<int>(result).load() == 0) std::this_thread::sleep_for(waits_.poll);
}

void DVDDevice::replayImage() {
    // Rebuilds the image from nothing after a format: the volume label, then each folder and file
    // in the order first added, so parents come before their contents. Nothing imported needs
    // replaying, because record formats only a disc with no session.
    disc->resetImage();
    if (!volumeLabel.empty()) disc->setVolumeLabel(volumeLabel);
    for (const Addition& addition : additions) {
        if (addition.source.empty())
            disc->addFolder(addition.folder, addition.longName);
        else
            disc->addFile(addition.folder, addition.source, addition.longName, addition.shortName);
    }
}

void DVDDevice::reportBurnProgress(ProgressInfo* progress, uint32_t total) {
    if (!progress) return;
    // setProgress may throw CAbortedException, which record catches.
    const uint32_t done = disc->sectorsDone();
    progress->setProgress(done, burnProgressText(disc->recordingState(), done, total), {});
}

void DVDDevice::record(ProgressInfo* progress) {
    resetImageOptions();
    // A DVD+RW with no session is formatted before its first recording, and the image is then
    // rebuilt from the recorded additions.
    if (disc->mediumKind() == DiscDvdPlusRw && disc->sessionCount() == 0) {
        if (progress) {
            progress->setTotal(1);
            progress->setProgress(0, translate(u"MsgFormattingDisk"), {});
        }
        eraseMedium();
        resetImageOptions();
        replayImage();
    }
    disc->prepareImage();
    const uint32_t total = disc->imageSectors();
    if (progress) progress->setTotal(total);
    // Both flags are set before the start, because the callback may run as soon as recording
    // begins.
    burning = true;
    burnSucceeded = false;
    disc->setRecorderOptions(1, 1);
    disc->startRecording(&DVDDevice::onRecordingFinished, this);
    bool aborted = false;
    // An abort request stops the kit once, but the loop keeps waiting for the callback, so the
    // callback never outlives this device's wait. The abort is thrown only afterwards.
    while (burning) {
        try {
            reportBurnProgress(progress, total);
        } catch (const CAbortedException&) {
            if (!aborted) disc->abort();
            aborted = true;
        }
        std::this_thread::sleep_for(waits_.poll);
    }
    if (aborted) throw CAbortedException();
}

void DVDDevice::ejectDisc() {
    // The wait asks the drive without grabbing it: a grab may pull the tray
    // back in. With the tray out it runs its whole time.
    disc->eject();
    std::this_thread::sleep_for(waits_.poll);
    waitUntilReady();
}

bool DVDDevice::burn(ProgressInfo* progress, bool commit, bool eject) {
    if (!opened) {
        // A disc closed already (after its verification) still comes out
        // when the engine asks for it.
        if (eject && !direct) ejectDisc();
        return true;
    }
    if (direct) {
        files->close(nullptr, false, false);
        opened = false;
        return false;
    }
    bool aborted = false;
    bool started = false;
    // Recording needs a recorder, something staged and commit. An abort is held back so that
    // staging files are deleted and the tray unlocked first.
    if (recorder && staged && commit) {
        started = true;
        try {
            record(progress);
        } catch (const CAbortedException&) {
            aborted = true;
        }
    }
    for (const CString& file : stagedFiles) Util::File::Remove(file, true);
    stagedFiles.clear();
    imageFolders.clear();
    additions.clear();
    // If the tray cannot be unlocked, the device stays open with its read root, so a later close
    // or the destructor tries again.
    const bool unlocked = disc->unlockTray();
    if (unlocked) {
        opened = false;
        closeReadRoot();
    }
    // The eject waits for the tray to come back in, which would hold up the
    // end of a program that is going away: the drive is let go as it is.
    if (eject && !(aborted && isProgramEnding())) ejectDisc();
    // A failed recording throws with the kit's error text and code. When it was aborted, only a
    // trace is left and the abort below is thrown instead.
    if (started && !burnSucceeded) {
        const CString text = translate(u"ErrCDWritingFailed") +
                             FormatString(u":%s, %i", CString::fromUtf8(disc->lastErrorText()), disc->lastError());
        if (!aborted) throw CriticalMediaError(text);
        trace(u"DVDDevice: recording aborted: %s", text);
    }
    if (aborted) throw CAbortedException();
    return unlocked;
}

void registerDiscDevice(DVDDevice::Waits waits) {
    // Each disc device made gets a copy of the waits given here and takes its path from the
    // settings.
    registerDeviceMaker(DeviceKind::Disc, [waits](const DeviceSettings& settings) {
        return std::make_shared<DVDDevice>(settings.path, waits);
    });
}
