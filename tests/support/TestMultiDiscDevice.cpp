#include "TestMultiDiscDevice.h"

#include "platform/TextTranslator.h"
#include "shared/BackupErrors.h"

namespace testsupport {

TestMultiDiscDevice::TestMultiDiscDevice(const CString& root) : root_(root) {}

int TestMultiDiscDevice::addMedium(const Medium& medium) {
    const int number = static_cast<int>(discs_.size());
    discs_.push_back({medium, std::make_unique<TestFolderDevice>(FormatString(u"%s/disc%d", root_, number))});
    return number;
}

void TestMultiDiscDevice::insert(int medium) {
    if (medium >= 0 && medium < static_cast<int>(discs_.size())) tray_ = medium;
}

void TestMultiDiscDevice::eject() {
    tray_.reset();
    ++ejectCount;
}

TestMultiDiscDevice::Disc* TestMultiDiscDevice::current() {
    return tray_ ? &discs_[*tray_] : nullptr;
}

int TestMultiDiscDevice::getDeleteMode() {
    const Disc* disc = current();
    return disc && disc->medium.writable ? 1 : 0;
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
    storageFormat = disc->folder->getStorageFormat();
    return disc->medium.writable;
}

bool TestMultiDiscDevice::close(ProgressInfo*, bool, bool disconnect) {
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
    if (!current()) return 0;
    storedNames.push_back(name);
    if (source && storeResult != 0 &&
        current()->folder->storeFile(source, name, filter, progress, location, bytesWritten) == 0)
        return 0;
    return storeResult;
}

bool TestMultiDiscDevice::restoreFile(const CString& name, BackupOutputTarget* target, ProcessingFilter* filter,
                                      ProgressInfo* progress, const StorageLocation& location, ULONGLONG* bytesRead) {
    return current() && current()->folder->restoreFile(name, target, filter, progress, location, bytesRead);
}

bool TestMultiDiscDevice::deleteFile(const CString& name, const StorageLocation& location) {
    return current() && current()->folder->deleteFile(name, location);
}

}  // namespace testsupport
