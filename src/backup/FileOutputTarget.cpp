#include "FileOutputTarget.h"

#include "shared/Directory.h"
#include "shared/Paths.h"
#include "shared/TempFiles.h"

FileOutputTarget::FileOutputTarget(const CString& fileName, const CString& displayName, bool lockForRealtime)
    : fileName_(fileName), displayName_(displayName.IsEmpty() ? fileName : displayName),
      lockForRealtime_(lockForRealtime) {}

FileOutputTarget::~FileOutputTarget() {
    closed_ = true;
    if (file_ && !file_->Close()) Util::File::Remove(fileName_, true);
    file_.reset();
    if (lock_) lock_->unlock();
}

void FileOutputTarget::open() {
    if (file_) return;
    Util::Directory::EnsureDirExists(Util::GetParentFolder(fileName_, true));
    if (lockForRealtime_ && !lock_) lock_ = std::make_unique<RealtimeFileLock>(Util::ToSystemPath(fileName_));
    file_ = std::make_unique<Util::File>(fileName_, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0);
}

void FileOutputTarget::fail(DWORD error) {
    file_.reset();
    closed_ = true;
    Util::File::Remove(fileName_, true);
    throw Exception(fileName_, error);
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
    }
    return true;
}

void FileOutputTarget::close() {
    closed_ = true;
    if (!file_) return;
    const bool flushed = file_->Close();
    const DWORD error = GetLastError();
    file_.reset();
    if (!flushed) {
        Util::File::Remove(fileName_, true);
        throw Exception(fileName_, error);
    }
}

TempFileOutputTarget::TempFileOutputTarget(const CString& fileName, const CString& displayName)
    : FileOutputTarget(fileName, displayName, true) {}

TempFileOutputTarget::TempFileOutputTarget()
    : FileOutputTarget(Util::GetTempFileName(u""), u"Temporary File", true) {}

TempFileOutputTarget::~TempFileOutputTarget() {
    try {
        close();
    } catch (const Exception&) {
        // The file is deleted below either way.
    }
    if (!keep_) Util::File::Remove(fileName(), true);
}
