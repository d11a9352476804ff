#include "FileOutputTarget.h"

#include <string_view>

#include "platform/files/FileApi.h"
#include "platform/files/FileMode.h"
#include "platform/text/TextTranslator.h"
#include "shared/Directory.h"
#include "shared/Paths.h"
#include "shared/TempFiles.h"

namespace {

// A name of the run's taken by someone else is passed over; this many in a
// row are not chance.
constexpr int kSiblingTries = 16;

}  // namespace

FileOutputTarget::FileOutputTarget(const CString& fileName, const CString& displayName, bool lockForRealtime)
    : fileName_(fileName),
      displayName_(displayName.IsEmpty() ? fileName : displayName),
      lockForRealtime_(lockForRealtime) {}

FileOutputTarget::~FileOutputTarget() {
    closed_ = true;
    if (file_ && !file_->Close()) removeWritten();
    file_.reset();
    if (throughSibling_ && !committed_ && !sibling_.IsEmpty()) removeWritten();
    if (siblingLock_) siblingLock_->unlock();
    if (lock_) lock_->unlock();
}

void FileOutputTarget::open() {
    if (file_) return;
    if (lockForRealtime_ && !lock_) lock_ = std::make_unique<RealtimeFileLock>(Util::ToSystemPath(fileName_));
    if (throughSibling_) {
        openSibling();
        return;
    }
    Util::Directory::EnsureDirExists(Util::GetParentFolder(fileName_, true));
    file_ = std::make_unique<Util::File>(fileName_, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0);
    if (private_ && !platform::setNewFileAttributes(file_->GetHandle(), 0600, 0)) fail(GetLastError());
}

void FileOutputTarget::openSibling() {
    // Made new and private (O_EXCL, 0600) in the target's own folder, so the
    // final rename stays on one file system. The folder is held open from
    // the sibling's creation to its rename, which both go by name in it: a
    // link put in place of the folder (or of one between it and the root)
    // meanwhile leads nowhere. Most files go to a folder the run has open
    // already.
    const CString folder = Util::ToSystemPath(Util::GetParentFolder(fileName_, true));
    if (!folders_) folders_ = std::make_shared<Util::FolderMaker>();
    if (root_.IsEmpty()) root_ = Util::FolderMaker::existingFolderAt(folder);
    folder_ = folders_->open(folder, root_, true);
    HANDLE sibling = folder_ ? createSibling() : INVALID_HANDLE_VALUE;
    // A new name is only "not found" in a folder removed since the run
    // opened it: one of that name is looked for again.
    const DWORD failure = sibling == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (folder_ && (failure == ERROR_PATH_NOT_FOUND || failure == ERROR_FILE_NOT_FOUND)) {
        folders_->forget(folder_);
        folder_ = folders_->open(folder, root_, true);
        sibling = folder_ ? createSibling() : INVALID_HANDLE_VALUE;
    }
    if (sibling == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        closed_ = true;
        throw Exception(fileName_, error);
    }
    file_ = std::make_unique<Util::File>(sibling, GENERIC_WRITE);
}

HANDLE FileOutputTarget::createSibling() {
    // A name no one else knows needs no share modes: the file is made
    // private (platform::createPrivateFile), under a name of the run's own,
    // which no other run and no user's file has (RestoreSiblings). The run
    // learns the folder first, so that a kill leaves nothing it cannot find.
    if (!siblings_) siblings_ = RestoreSiblings::ofProcess();
    siblings_->noteFolder(folder_->path());
    for (int tries = 0; tries < kSiblingTries; ++tries) {
        const CString name = siblings_->nextName();
        const CString path = folder_->pathOf(name);
        // Locked before it exists: the monitors would report its creation.
        auto lock = lockForRealtime_ ? std::make_unique<RealtimeFileLock>(path) : nullptr;
        HANDLE file = folder_->createPrivateFile(name, 0600);
        const DWORD error = GetLastError();
        // Only a file made here is ours to delete.
        if (file != INVALID_HANDLE_VALUE) {
            siblings_->made();
            sibling_ = path;
            siblingName_ = name;
            siblingLock_ = std::move(lock);
            return file;
        }
        lock.reset();
        if (error != ERROR_FILE_EXISTS) {
            SetLastError(error);
            return file;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

void FileOutputTarget::fail(DWORD error) {
    file_.reset();
    closed_ = true;
    removeWritten();
    throw Exception(fileName_, error);
}

void FileOutputTarget::removeWritten() {
    if (!throughSibling_)
        Util::File::Remove(fileName_, true);
    else if (folder_ && !siblingName_.IsEmpty())
        siblingGone(folder_->removeFile(siblingName_));
    siblingName_.Empty();
}

void FileOutputTarget::siblingGone(bool removed) {
    // One that stayed keeps its run's journal for the next sweep.
    if (removed) siblings_->gone();
}

void FileOutputTarget::commitSibling() {
    // Bytes lost on the way (or a stored copy cut short while it was read)
    // must not pass for the file: what is there stays as it was.
    if (expectedLength_ && bytesWritten_ < *expectedLength_)
        dropSibling(Exception(platform::translateText(u"ErrRestoredTooShort")));
    settleSibling();
    closeSibling();
    if (renames_)
        handOverSibling();
    else
        renameSibling();
    committed_ = true;
    // A run's targets live until it ends: none holds a descriptor that long.
    folder_.reset();
}

void FileOutputTarget::settleSibling() {
    // Made private while it was written; in place it is an ordinary file of
    // the user's, with no more access than it was stored with. A file system
    // without modes keeps its own. Set on the open descriptor; the path is
    // looked at only for a record that stores no mode.
    const unsigned mask = umask_ ? *umask_ : platform::currentUmask();
    const DWORD attributes = attributes_.value_or(0);
    const unsigned mode = platform::restoredFileMode(mask, executable_, attributes, Util::ToSystemPath(fileName_));
    platform::setNewFileAttributes(file_->GetHandle(), mode, attributes);
    if (lastWrite_) file_->SetTime(nullptr, &*lastWrite_, &*lastWrite_);
}

void FileOutputTarget::closeSibling() {
    // Not flushed here: a flush through another descriptor or of the whole
    // file system follows before the rename.
    const bool closed = file_->Close(false);
    const DWORD error = GetLastError();
    file_.reset();
    if (!closed) dropSibling(Exception(fileName_, error));
}

void FileOutputTarget::renameSibling() {
    // A name never points at data a power loss could still take.
    if (!folder_->flushFile(siblingName_) || !folder_->rename(siblingName_, targetName()))
        dropSibling(Exception(fileName_, GetLastError()));
    siblingGone(true);
    siblingName_.Empty();
}

CString FileOutputTarget::targetName() const {
    const CString target = Util::ToSystemPath(fileName_);
    return target.Mid(target.ReverseFind(u'/') + 1);
}

void FileOutputTarget::handOverSibling() {
    placement_ = std::make_shared<DurableRenames::Placement>();
    // Its batch reaches the folder again (through the run's open folders)
    // rather than hold a descriptor for each file that waits.
    placement_->folders = folders_;
    placement_->root = root_;
    placement_->folder = folder_->path();
    placement_->sibling = siblingName_;
    placement_->target = targetName();
    placement_->bytes = bytesWritten_;
    placement_->siblingLock = std::move(siblingLock_);
    placement_->siblings = siblings_;
    renames_->add(placement_);
}

void FileOutputTarget::checkRenamed() const {
    if (placement_ && !placement_->placed) throw Exception(fileName_, placement_->error);
}

void FileOutputTarget::dropSibling(const Exception& error) {
    // What is removed needs no flush.
    if (file_) file_->Close(false);
    file_.reset();
    removeWritten();
    throw error;
}

bool FileOutputTarget::write(const BYTE* data, uint64_t length) {
    if (closed_) return false;
    open();
    lastWritten_ = 0;
    // The layer's WriteFile loops until everything is written or the disk
    // refuses; lengths beyond 32 bits go in 32-bit pieces.
    for (uint64_t done = 0; done < length;) {
        const DWORD piece = static_cast<DWORD>(std::min<uint64_t>(length - done, 0x80000000u));
        DWORD written = 0;
        if (!file_->Write(data + done, piece, &written)) fail(GetLastError());
        done += written;
        lastWritten_ = static_cast<DWORD>(done);
        bytesWritten_ += written;
    }
    return true;
}

void FileOutputTarget::close() {
    if (throughSibling_) {
        if (committed_) return;
        // An empty restored file is still a file.
        if (!file_ && !closed_) open();
    }
    closed_ = true;
    if (!file_) return;
    if (throughSibling_) {
        commitSibling();
        return;
    }
    const bool flushed = file_->Close();
    const DWORD error = GetLastError();
    file_.reset();
    if (!flushed) {
        removeWritten();
        throw Exception(fileName_, error);
    }
}

TempFileOutputTarget::TempFileOutputTarget(const CString& fileName, const CString& displayName)
    : FileOutputTarget(fileName, displayName, true) {}

TempFileOutputTarget::TempFileOutputTarget() : FileOutputTarget(Util::GetTempFileName(u""), u"Temporary File", true) {}

TempFileOutputTarget::~TempFileOutputTarget() {
    try {
        close();
    } catch (const Exception&) {
        // The file is deleted below either way.
    }
    if (!keep_) Util::File::Remove(fileName(), true);
}
