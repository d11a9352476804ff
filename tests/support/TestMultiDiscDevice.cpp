/*
 * Simulates a multi-disc drive over several folder devices: each added medium gets its own
 * TestFolderDevice under root_/discN, and tray_ picks the one every Device call reaches. With an
 * empty tray, queries answer 0, an empty string or false, and open throws. Medium holds each
 * disc's capacity and free room; storeFile and deleteFile keep freeSpace in step with what they
 * write and remove. The folder device keeps the files and labels themselves.
 */
#include "TestMultiDiscDevice.h"

#include <algorithm>
#include <filesystem>

#include "backup/CopyFile.h"
#include "backup/FileOutputTarget.h"
#include "platform/text/TextTranslator.h"
#include "shared/BackupErrors.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// The reserve a recorder keeps below the free room of a disc.
ULONGLONG copyReserve(ULONGLONG capacity) {
    // A thirtieth of the capacity, capped at 32000000 bytes: a 734003200-byte disc keeps 24466773,
    // and a 4700000000-byte disc keeps the cap.
    return std::min<ULONGLONG>(capacity / 30, 32000000ULL);
}

}  // namespace

TestMultiDiscDevice::TestMultiDiscDevice(const CString& root) : root_(root) {}

int TestMultiDiscDevice::addMedium(const Medium& medium) {
    // The number is the medium's index in discs_, which folderOf and freeSpaceOf take directly;
    // e.g. the third medium added is 2 and lives in disc2.
    const int number = static_cast<int>(discs_.size());
    discs_.push_back({medium, std::make_unique<TestFolderDevice>(FormatString(u"%s/disc%d", root_, number))});
    return number;
}

void TestMultiDiscDevice::insert(int medium) {
    // An out-of-range number is ignored and leaves the tray as it was.
    if (medium >= 0 && medium < static_cast<int>(discs_.size())) tray_ = medium;
}

void TestMultiDiscDevice::insertNext() {
    if (loadOrder.empty()) return;
    insert(loadOrder.front());
    loadOrder.pop_front();
}

bool TestMultiDiscDevice::insertLabelled(const CString& label, const CString& user) {
    for (size_t i = 0; i < discs_.size(); ++i) {
        // The first disc whose label matches is put in, even when a later disc carries the same
        // label.
        if (discs_[i].folder->readDiskLabel(nullptr, nullptr, nullptr, user) != label) continue;
        tray_ = static_cast<int>(i);
        return true;
    }
    return false;
}

void TestMultiDiscDevice::eject() {
    // lastEjected only changes when a disc was in, but ejectCount counts every call, also on an
    // empty tray.
    if (tray_) lastEjected = tray_;
    tray_.reset();
    ++ejectCount;
}

TestMultiDiscDevice::Disc* TestMultiDiscDevice::current() {
    return tray_ ? &discs_[*tray_] : nullptr;
}

int TestMultiDiscDevice::getDeleteMode() {
    const Disc* disc = current();
    if (!disc || !disc->medium.writable) return 0;
    return disc->medium.erasable ? 2 : 1;
}

ULONGLONG TestMultiDiscDevice::getTotalSpace() {
    return current() ? current()->medium.capacity : 0;
}

ULONGLONG TestMultiDiscDevice::getFreeSpace() {
    return current() ? current()->medium.freeSpace : 0;
}

CString TestMultiDiscDevice::getPath(const StorageLocation& location, const CString& relativePath) {
    return current() ? current()->folder->getPath(location, relativePath) : CString();
}

bool TestMultiDiscDevice::open(ProgressInfo* progress) {
    Disc* disc = current();
    if (!disc) throw AbsentMediaError(platform::translateText(u"PromptInsertDisc"));
    disc->folder->open(progress);
    // The format follows the disc in the tray at open time, so a swap without a new open leaves
    // the previous disc's format in place.
    storageFormat = disc->folder->getStorageFormat();
    return disc->medium.writable;
}

bool TestMultiDiscDevice::close(ProgressInfo* progress, bool commit, bool disconnect) {
    // Only a committing close given a progress fails; without either, a disc set to fail still
    // closes.
    if (progress && commit && current() && current()->medium.recordingFails)
        throw CriticalMediaError(u"the disc could not be recorded");
    if (disconnect && tray_) eject();
    return true;
}

bool TestMultiDiscDevice::hasUserStorage(const CString& user) {
    return current() && current()->folder->hasUserStorage(user);
}

bool TestMultiDiscDevice::createUserStorage(const CString& user) {
    return current() && current()->folder->createUserStorage(user);
}

CString TestMultiDiscDevice::writeDiskLabel(int setNumber, int diskNumber, const CString& setId, const CString& user) {
    return current() ? current()->folder->writeDiskLabel(setNumber, diskNumber, setId, user) : CString();
}

CString TestMultiDiscDevice::readDiskLabel(int* setNumber, int* diskNumber, CString* setId, const CString& user) {
    return current() ? current()->folder->readDiskLabel(setNumber, diskNumber, setId, user) : CString();
}

bool TestMultiDiscDevice::listFiles(std::vector<StoredFileEntry>& out, const StorageLocation& location) {
    return current() && current()->folder->listFiles(out, location);
}

int TestMultiDiscDevice::storeFile(BackupInputSource* source, const CString& name, ProcessingFilter* filter,
                                   ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesWritten) {
    if (bytesWritten) *bytesWritten = 0;
    Disc* disc = current();
    if (!disc) return 0;
    // Recorded before the source and storeResult checks, so storedNames lists every attempt made
    // with a disc in, including those that answer 0.
    storedNames.push_back(name);
    if (!source || storeResult == 0) return storeResult;
    Medium& medium = disc->medium;
    const ULONGLONG reserve = copyReserve(medium.capacity);
    // A limit of 0 would mean none: a disc without room stops after one pass.
    const ULONGLONG limit = medium.freeSpace > reserve ? medium.freeSpace - reserve : 1;
    const CString path = disc->folder->getPath(location, name);
    ULONGLONG written = 0;
    int result = 0;
    {
        FileOutputTarget target(path, {}, false);
        // copyFile is bounded by limit; e.g. a full 734003200 bytes free on a disc of that size
        // gives a limit of 709536427.
        result = copyFile(source, &target, filter, progress, &written, true, limit);
        target.close();
    }
    // A failed copy, or one that ran past the free room (a limit of 1 on a disc with no room),
    // leaves nothing: the file is removed, freeSpace stays and bytesWritten stays 0.
    if (result == 0 || written > medium.freeSpace) {
        std::error_code error;
        fs::remove(fs::path(path.toUtf8()), error);
        return 0;
    }
    medium.freeSpace -= written;
    if (bytesWritten) *bytesWritten = written;
    return result;
}

bool TestMultiDiscDevice::restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter,
                                      ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesRead) {
    return current() && current()->folder->restoreFile(name, target, filter, progress, location, bytesRead);
}

bool TestMultiDiscDevice::deleteFile(const CString& name, const StorageLocation& location) {
    Disc* disc = current();
    if (!disc) return false;
    std::error_code error;
    // The size is read before the folder deletes the file; when it cannot be read, the free room
    // is left as it was.
    const ULONGLONG size = fs::file_size(fs::path(disc->folder->getPath(location, name).toUtf8()), error);
    if (!disc->folder->deleteFile(name, location)) return false;
    // Capped at capacity, so deleting a file never counted cannot push freeSpace above the disc's
    // size.
    if (!error) disc->medium.freeSpace = std::min(disc->medium.capacity, disc->medium.freeSpace + size);
    return true;
}

}  // namespace testsupport
