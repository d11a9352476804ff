/*
 * Walks a tree one entry per next call, keeping the folder being listed, its open listing handle
 * and a stack of accepted sub-folders still to visit. A folder is reported first, then its listing
 * yields accepted regular files one at a time. Accepted sub-folders are pushed and reported only
 * when popped, the last pushed first. The callback, which is the iterator itself by default,
 * filters entries and hears when each listing ends.
 */
#include "FileIterator.h"

#include "Trace.h"

namespace FileSystem {
namespace {

bool isFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool isRegularFile(DWORD attributes) {
    // Reparse points and devices are neither folders nor regular files, so they are never
    // reported.
    return !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

}  // namespace

FileIterator::FileIterator(const CString& path, FileIteratorCallback* callback)
    : callback(callback ? callback : this) {
    // The start's own entry comes from stat, so a drive or mount root, which
    // no listing holds, can be walked too.
    if (!platform::findDataOf(path, findData)) {
        trace(u"[ FileIterator::FileIterator ] <error> Folder not exists: %s ", path);
        atEnd_ = true;
        return;
    }
    folder_ = path;
    if (isFolder(findData.dwFileAttributes)) {
        enteringFolder = true;
    } else if (isRegularFile(findData.dwFileAttributes)) {
        singleFile_ = true;
        listing_ = Listing::Open;
        // A lone file is reported by the constructor; the next call ends the walk through scan,
        // which still calls folderDone once.
        if (!this->callback->accept(path, findData)) atEnd_ = true;
    } else {
        atEnd_ = true;
    }
}

FileIterator::~FileIterator() { closeListing(); }

void FileIterator::closeListing() {
    if (listingHandle_ && listingHandle_ != INVALID_HANDLE_VALUE) FindClose(listingHandle_);
    listingHandle_ = nullptr;
}

CString FileIterator::childPath(const char16_t* name) const {
    return folder_ == u"/" ? CString(u"/") + name : folder_ + u"/" + name;
}

CString FileIterator::getPath() const {
    return enteringFolder || singleFile_ ? folder_ : childPath(findData.cFileName);
}

void FileIterator::next() {
    if (atEnd_) return;
    if (enteringFolder) {
        enteringFolder = false;
        listing_ = Listing::NotStarted;
        if (scan()) return;
    } else if (listing_ == Listing::Open && scan()) {
        return;
    }
    while (!pending.empty()) {
        const CString folder = pending.back();
        pending.pop_back();
        // A popped folder is checked again because it may have been removed or replaced after it
        // was pushed; its refreshed findData becomes the current entry.
        if (!platform::findDataOf(folder, findData) || !isFolder(findData.dwFileAttributes)) continue;  // gone meanwhile
        closeListing();
        folder_ = folder;
        singleFile_ = false;
        listing_ = Listing::NotStarted;
        enteringFolder = true;
        return;
    }
    atEnd_ = true;
}

bool FileIterator::scan() {
    bool have;
    if (singleFile_) {
        have = false;
    } else if (listing_ == Listing::NotStarted) {
        listingHandle_ = FindFirstFileW(childPath(u"*"), &findData);
        have = listingHandle_ != INVALID_HANDLE_VALUE;
        listing_ = Listing::Open;
    } else {
        have = FindNextFileW(listingHandle_, &findData);
    }
    for (; have; have = FindNextFileW(listingHandle_, &findData))
        if (examine()) return true;
    closeListing();
    // Marks the listing as ended; closeListing treats both nullptr and INVALID_HANDLE_VALUE as
    // nothing open.
    listingHandle_ = INVALID_HANDLE_VALUE;
    listing_ = Listing::Ended;
    callback->folderDone(true);
    return false;
}

// Whether the walk stops at the current entry.
bool FileIterator::examine() {
    const DWORD attributes = findData.dwFileAttributes;
    if (isFolder(attributes)) {
        const CString path = childPath(findData.cFileName);
        // A sub-folder is only queued here; the walk does not stop at it, so it is reported when
        // popped.
        if (callback->accept(path, findData)) pending.push_back(path);
        return false;
    }
    return isRegularFile(attributes) && callback->accept(childPath(findData.cFileName), findData);
}

}  // namespace FileSystem
