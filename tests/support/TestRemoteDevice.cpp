/*
 * Simulates a remote server in memory: files_ maps each storage folder (a kind with its owning
 * user) to file names and their bytes, users_ holds the user storages created, and labels_ the
 * disc labels. open needs reachable and sets connected and the per-user format. listFiles answers
 * false until then, while store, restore, delete and drop work on files_ whatever the connection.
 */
#include "TestRemoteDevice.h"

#include "backup/BackupInputSource.h"
#include "backup/BackupOutputTarget.h"
#include "backup/CopyFile.h"
#include "backup/MemoryOutputTarget.h"

#include "platform/text/TextTranslator.h"
#include "shared/BackupErrors.h"

namespace testsupport {

TestRemoteDevice::Folder TestRemoteDevice::folderOf(const StorageLocation& location) {
    // Both kinds are shared by all users, so e.g. a StorageRoot location for any user maps to the
    // same key.
    const bool ownedByNobody = location.kind == UsersFolder || location.kind == StorageRoot;
    return {location.kind, ownedByNobody ? CString() : location.user};
}

bool TestRemoteDevice::open(ProgressInfo*) {
    if (!reachable) throw AbsentMediaError(platform::translateText(u"ErrOpenStorage"));
    connected = true;
    storageFormat = PerUser;
    return true;
}

bool TestRemoteDevice::close(ProgressInfo* progress, bool, bool) {
    if (progress && connected) {
        progress->setTotal(20);
        // Reports 20 steps, 1 to 20, only on a connected close given a progress.
        for (ULONGLONG step = 1; step <= 20; ++step) progress->setProgressValue(step);
    }
    connected = false;
    return true;
}

bool TestRemoteDevice::hasUserStorage(const CString& user) {
    // create and check both key users_ by the user as StorageLocation holds it; while
    // storageFormat is NotDetected, the answer is false whatever was created.
    return storageFormat != NotDetected && users_.count(StorageLocation(UserFolder, user).user) > 0;
}

bool TestRemoteDevice::createUserStorage(const CString& user) {
    users_.insert(StorageLocation(UserFolder, user).user);
    return true;
}

CString TestRemoteDevice::writeDiskLabel(int setNumber, int diskNumber, const CString& setId, const CString& user) {
    return labels_.write(setNumber, diskNumber, setId, user);
}

CString TestRemoteDevice::readDiskLabel(int* setNumber, int* diskNumber, CString* setId, const CString& user) {
    return labels_.read(setNumber, diskNumber, setId, user);
}

bool TestRemoteDevice::listFiles(std::vector<StoredFileEntry>& out, const StorageLocation& location) {
    if (!connected) return false;
    if (location.kind == UsersFolder) {
        for (const CString& user : users_)
            if (!user.IsEmpty()) out.push_back({user, 0, {}});
        return true;
    }
    const auto found = files_.find(folderOf(location));
    if (found != files_.end())
        for (const auto& [name, bytes] : found->second) out.push_back({name, bytes.size(), {}});
    return true;
}

int TestRemoteDevice::storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter,
                                ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesWritten) {
    if (bytesWritten) *bytesWritten = 0;
    if (storeResult == 0) return 0;
    std::string bytes;
    if (source) {
        // Through the stage, as the FTP device copies.
        MemoryOutputTarget copy(name);
        // Any result but 1 stores nothing; a limit of 0 copies the whole source.
        if (copyFile(source, &copy, filter, progress, nullptr, true, 0) != 1) return 0;
        bytes.assign(copy.bytes().begin(), copy.bytes().end());
    }
    if (bytesWritten) *bytesWritten = bytes.size();
    // Without a source the name is stored with no bytes; a file already stored under the name is
    // replaced.
    files_[folderOf(location)][name] = std::move(bytes);
    return storeResult;
}

bool TestRemoteDevice::restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter*, ProgressInfo*,
                                   const StorageLocation& location, ULONGLONG* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    const auto folder = files_.find(folderOf(location));
    if (folder == files_.end()) return false;
    const auto file = folder->second.find(name);
    if (file == folder->second.end()) return false;
    // An empty file counts as found but writes nothing and leaves bytesRead at 0.
    if (target && !file->second.empty()) {
        target->write(reinterpret_cast<const BYTE*>(file->second.data()), file->second.size());
        if (bytesRead) *bytesRead = file->second.size();
    }
    return true;
}

// A missing file and an empty stored file both give an empty string.
std::string TestRemoteDevice::bytesOf(const CString& name, const StorageLocation& location) const {
    const auto folder = files_.find(folderOf(location));
    if (folder == files_.end()) return {};
    const auto file = folder->second.find(name);
    return file == folder->second.end() ? std::string() : file->second;
}

bool TestRemoteDevice::deleteFile(const CString& name, const StorageLocation& location) {
    // When beforeDelete throws, the erase is skipped, so the file stays stored.
    if (beforeDelete) beforeDelete(name);
    // An unknown name still answers true; operator[] adds an empty folder entry when there was
    // none.
    files_[folderOf(location)].erase(name);
    return true;
}

bool TestRemoteDevice::dropStorage(ProgressInfo*, const StorageLocation& location) {
    // The root, or a user folder with no user, drops every folder and user. A user folder drops
    // each folder owned by that user, e.g. its index and files folders; other kinds drop only
    // their own folder.
    const bool everything = location.kind == StorageRoot || (location.kind == UserFolder && location.user.IsEmpty());
    for (auto it = files_.begin(); it != files_.end();) {
        if (everything || it->first == folderOf(location) ||
            (location.kind == UserFolder && it->first.second == location.user))
            it = files_.erase(it);
        else
            ++it;
    }
    if (everything)
        users_.clear();
    else if (location.kind == UserFolder)
        users_.erase(location.user);
    return true;
}

}  // namespace testsupport
