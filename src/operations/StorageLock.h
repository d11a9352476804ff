#pragma once
// A writer's hold on one user's storage on a device with local paths: the
// file "brimvel.lock" in the user's storage folder, opened without sharing.
// A second writer, in this process or another, is refused with the
// "being used by another process" text until the first one lets go, also
// while the storage has no index yet. Readers take no part in it: the index
// they open is only ever replaced whole, and the chunk files they read are
// guarded by ChunkReadersLock.
#include <memory>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

class Device;

class StorageLock {
public:
    // Makes the user's storage folders when they are missing. Throws
    // CriticalGeneralError "ErrIndexOpen" naming the index file when the
    // lock cannot be had.
    StorageLock(Device& device, const CString& user);
    ~StorageLock();
    StorageLock(const StorageLock&) = delete;
    StorageLock& operator=(const StorageLock&) = delete;

private:
    HANDLE handle_;
};
