/*
 * Holds one writer's exclusive claim on a user's storage by keeping a lock file in the user's
 * folder open with no sharing, for as long as the object lives. The constructor first makes the
 * storage folders if they are missing, then opens or creates the file. A failed open goes to
 * refuse, which throws a CriticalGeneralError naming the user's index file and the system's error
 * text. The destructor closes the handle, which releases the claim.
 */
#include "StorageLock.h"

#include "backup/Device.h"
#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "platform/text/TextTranslator.h"
#include "shared/ApiErrorText.h"
#include "shared/BackupErrors.h"
#include "shared/Paths.h"
#include "shared/Security.h"

namespace {

constexpr char16_t kLockFile[] = u"brimvel.lock";

// Names the index file rather than the lock file in the error, and never returns.
[[noreturn]] void refuse(Device& device, const CString& user, DWORD error) {
    const CString index = device.getPath(StorageLocation(IndexFolder, user), u"index_1.dat");
    throw CriticalGeneralError(
        FormatString(platform::translateText(u"ErrIndexOpen"), index, getApiErrorText(error)));
}

}  // namespace

StorageLock::StorageLock(Device& device, const CString& user) : handle_(INVALID_HANDLE_VALUE) {
    // The folders come first, so that two first backups meet at one lock.
    if (!device.hasUserStorage(user)) device.createUserStorage(user);
    const CString path = Util::ToSystemPath(device.getPath(StorageLocation(UserFolder, user), kLockFile));
    // Share mode 0 makes every other open of this file fail while the handle lives; OPEN_ALWAYS
    // creates the file on the first backup and opens it on later ones.
    handle_ = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) refuse(device, user, GetLastError());
    // Runs only once the handle is held, so a refused writer never touches the file's permissions.
    grantEveryoneFullAccess(path);
}

StorageLock::~StorageLock() {
    CloseHandle(handle_);
}
