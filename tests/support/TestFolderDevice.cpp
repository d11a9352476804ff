/*
 * Backs the Device interface with real folders below a root: testStoragePath lays out the paths,
 * and TestDiskLabels keeps the disk labels. open detects the storage format once and caches it in
 * storageFormat. hasUserStorage reads that cached format, so open must run before any user storage
 * is reported. storeFile and restoreFile copy through copyFile when they are given a source or
 * target, and storeResult and restoreResult shape their outcomes.
 */
#include "TestFolderDevice.h"

#include <chrono>
#include <filesystem>

#include "TestStoragePaths.h"
#include "backup/CopyFile.h"
#include "backup/FileInputSource.h"
#include "backup/FileOutputTarget.h"
#include "shared/TextEncodings.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

fs::path native(const CString& path) {
    return fs::path(path.toUtf8());
}

bool isFolder(const CString& path) {
    std::error_code error;
    return fs::is_directory(native(path), error);
}

}  // namespace

TestFolderDevice::TestFolderDevice(const CString& root) : root_(root) {}

bool TestFolderDevice::isMediaPresent() {
    std::error_code error;
    // The root is created on demand, so media counts as present whenever the folder exists or can
    // be made.
    fs::create_directories(native(root_), error);
    return isFolder(root_);
}

CString TestFolderDevice::getPath(const StorageLocation& location, const CString& relativePath) {
    return testStoragePath(root_, location, relativePath);
}

bool TestFolderDevice::open(ProgressInfo*) {
    ++openCount;
    if (storageFormat != NotDetected) return true;
    std::error_code error;
    const CString storageRoot = getPath({StorageRoot, {}}, {});
    // create_directories returns false when the folder already exists, so only a folder that is
    // still missing fails the open.
    if (!fs::create_directories(native(storageRoot), error) && !isFolder(storageRoot)) return false;
    // An index.xml at the storage root means the older layout; without one, per-user folders are
    // assumed.
    storageFormat = fs::exists(native(getPath({StorageRoot, {}}, u"index.xml"))) ? OldXmlIndex : PerUser;
    return true;
}

bool TestFolderDevice::close(ProgressInfo* progress, bool, bool) {
    if (progress) {
        progress->setTotal(20);
        for (ULONGLONG step = 1; step <= 20; ++step) progress->setProgressValue(step);
    }
    return true;
}

bool TestFolderDevice::hasUserStorage(const CString& user) {
    if (storageFormat == NotDetected) return false;
    if (storageFormat == OldXmlIndex) return fs::exists(native(getPath({StorageRoot, {}}, u"index.xml")));
    // In the per-user layout the index, icons and user folders and the user folder's files
    // subfolder must all exist.
    for (DevicePathKind kind : {IndexFolder, IconsFolder, UserFolder})
        if (!isFolder(getPath({kind, user}, {}))) return false;
    return isFolder(getPath({UserFolder, user}, u"files"));
}

bool TestFolderDevice::createUserStorage(const CString& user) {
    std::error_code error;
    for (const CString& folder :
         {getPath({IndexFolder, user}, {}), getPath({IconsFolder, user}, {}), getPath({UserFolder, user}, u"files")})
        fs::create_directories(native(folder), error);
    // Creation errors are ignored; the result is whatever hasUserStorage then finds, which in the
    // older layout is only whether index.xml exists.
    return hasUserStorage(user);
}

CString TestFolderDevice::writeDiskLabel(int setNumber, int diskNumber, const CString& setId, const CString& user) {
    return labels_.write(setNumber, diskNumber, setId, user);
}

CString TestFolderDevice::readDiskLabel(int* setNumber, int* diskNumber, CString* setId, const CString& user) {
    return labels_.read(setNumber, diskNumber, setId, user);
}

bool TestFolderDevice::listFiles(std::vector<StoredFileEntry>& out, const StorageLocation& location) {
    std::error_code error;
    fs::directory_iterator entries(native(getPath(location, {})), error);
    if (error) return false;
    for (const fs::directory_entry& entry : entries) {
        StoredFileEntry file;
        file.name = CString::fromUtf8(entry.path().filename().string());
        // Names listed from the users folder go through decodeFileName; names from other folders
        // are returned as they are on disk.
        if (location.kind == UsersFolder) file.name = decodeFileName(file.name);
        file.size = entry.is_regular_file(error) ? entry.file_size(error) : 0;
        const auto written = entry.last_write_time(error);
        // The file clock is converted to the system clock to get the time_t that CTime takes.
        file.lastWriteTime = CTime(std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written)));
        out.push_back(file);
    }
    return true;
}

int TestFolderDevice::storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter,
                                ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesWritten) {
    storedNames.push_back(name);
    if (bytesWritten) *bytesWritten = 0;
    // Without a source nothing is written, and storeResult is returned as it is.
    if (!source) return storeResult;
    FileOutputTarget target(getPath(location, name), {}, false);
    const int copied = copyFile(source, &target, filter, progress, bytesWritten, true, 0);
    target.close();
    // A failed copy returns 0; any other copy result is replaced by storeResult, so with
    // storeResult = 2 a copy that returned 1 reports 2.
    return copied == 0 ? 0 : storeResult;
}

bool TestFolderDevice::restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter,
                                   ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesRead) {
    restoredNames.push_back(name);
    if (bytesRead) *bytesRead = 0;
    if (!target) return restoreResult;
    const CString path = getPath(location, name);
    std::error_code error;
    // A missing stored file fails the restore, whatever restoreResult says.
    if (!fs::is_regular_file(native(path), error)) return false;
    FileInputSource source(path, {});
    return copyFile(&source, target, filter, progress, bytesRead, false, 0) == 1 && restoreResult;
}

bool TestFolderDevice::deleteFile(const CString& name, const StorageLocation& location) {
    std::error_code error;
    fs::remove(native(getPath(location, name)), error);
    // For the files folder, the copy under the user folder's files subfolder is removed as well.
    if (location.kind == FilesFolder) fs::remove(native(getPath({UserFolder, location.user}, u"files/" + name)), error);
    // Success means the file is gone, so deleting one that was never there also returns true.
    return !fs::exists(native(getPath(location, name)), error);
}

bool TestFolderDevice::dropStorage(ProgressInfo* progress, const StorageLocation& location) {
    if (progress) progress->setTotal(1);
    std::error_code error;
    fs::remove_all(native(getPath(location, {})), error);
    if (progress) progress->setProgressValue(1);
    return !fs::exists(native(getPath(location, {})), error);
}

}  // namespace testsupport
