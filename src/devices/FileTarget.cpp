/*
 * Opens a storage file for writing and makes its folders when needed. The constructor tries
 * create; if that fails it makes the parent with one CreateDirectoryW or, failing that, through
 * createStorageFolder, then tries once more. write loops WriteFile in pieces, and close either
 * flushes or starts write-back before closing.
 */
#include "FileTarget.h"

#include <algorithm>
#include <vector>

#include "platform/errors/LastError.h"
#include "shared/Directory.h"
#include "shared/EasyException.h"
#include "shared/Paths.h"
#include "shared/Security.h"

// Walks up from the path, collecting each level that does not exist yet and stopping at a path of
// one character; after making them all it grants rights from the topmost new folder down.
void createStorageFolder(const CString& path) {
    std::vector<CString> missing;
    for (CString folder = Util::ToSystemPath(path); folder.GetLength() > 1 && !Util::File::Exists(folder);
         folder = Util::GetParentFolder(folder, false))
        missing.push_back(folder);
    Util::Directory::EnsureDirExists(path);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) grantEveryoneFullAccess(*it);
}

file_target::file_target(const CString& fileName, unsigned mode, bool flushOnClose)
    : fileName_(fileName), mode_(mode), flushOnClose_(flushOnClose) {
    handle_.set(create());
    if (!handle_.isInvalid()) return;
    // The folder is mostly a fanned-out folder of chunk files, whose parent
    // is there: one call makes it, without looking at every level first.
    const CString folder = extractDirectory(fileName);
    if (CreateDirectoryW(Util::ToSystemPath(folder), nullptr)) {
        grantEveryoneFullAccess(folder);
    } else {
        try {
            createStorageFolder(folder);
        } catch (const CEasyException&) {
            return;  // the handle stays invalid and every write fails
        }
    }
    handle_.set(create());
}

HANDLE file_target::create() {
    const CString path = Util::ToSystemPath(fileName_);
    HANDLE file = platform::createPrivateFile(path, mode_);
    madeWithMode_ = file != INVALID_HANDLE_VALUE;
    // Only a taken name falls back to replacing the file with CREATE_ALWAYS, which leaves
    // madeWithMode_ false; any other failure returns the invalid handle as is.
    if (madeWithMode_ || GetLastError() != ERROR_FILE_EXISTS) return file;
    return CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

file_target::~file_target() {
    handle_.close();
}

bool file_target::write(const BYTE* data, uint64_t length) {
    if (handle_.isInvalid()) return false;
    // An empty file is stored as an empty write.
    if (length == 0) return true;
    if (!data) return false;
    for (uint64_t done = 0; done < length;) {
        // WriteFile takes a DWORD length, so each piece is at most 0x80000000 bytes; a 5 GiB write
        // takes three pieces.
        const DWORD piece = static_cast<DWORD>(std::min<uint64_t>(length - done, 0x80000000u));
        DWORD written = 0;
        if (!WriteFile(handle_.get(), data + done, piece, &written, nullptr) || written != piece) return false;
        done += written;
    }
    return true;
}

void file_target::close() {
    if (handle_.isInvalid()) return;
    // A failed flush closes the handle before throwing, so a later close finds it invalid and does
    // nothing.
    if (flushOnClose_ && !FlushFileBuffers(handle_.get())) {
        const DWORD error = GetLastError();
        handle_.close();
        throw Exception(fileName_, error);
    }
    if (!flushOnClose_) platform::startWriteBack(handle_.get());
    if (!handle_.close()) throw Exception(fileName_, GetLastError());
}
