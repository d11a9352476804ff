/*
 * Builds the user list. With a readable target, every entry in the users folder becomes a user
 * with inStorage true, and the settings' current user is added as false when no entry matches.
 * Without one, only the current user is listed. Errors are swallowed, so the answer is whatever
 * was collected before them.
 */
#include "GetUserListOperation.h"

#include <utility>

#include "platform/time/FileTime.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"

GetUserListOperation::GetUserListOperation(std::shared_ptr<Device> device, const CString& profile)
    : AbstractOperation(std::move(device), profile, platform::systemTimeTicks()) {}

void GetUserListOperation::execute() {
    users.clear();
    try {
        // The current user is read from the common profile's settings.
        const CString currentUser = settings::get<CString>(settings::keys::CurrentUser, settings::kCommonProfile);
        if (device && device->isMediaPresent() && openDevice(device))
            listStorageUsers(currentUser);
        else if (!currentUser.IsEmpty())
            users.push_back({currentUser, false});
    } catch (const BackupError&) {
    } catch (const CEasyException&) {
    }
}

std::any GetUserListOperation::getResult() {
    std::vector<std::pair<CString, bool>> pairs;
    pairs.reserve(users.size());
    for (const UserEntry& user : users) pairs.emplace_back(user.name, user.inStorage);
    return pairs;
}

void GetUserListOperation::listStorageUsers(const CString& currentUser) {
    std::vector<StoredFileEntry> entries;
    device->listFiles(entries, StorageLocation(UsersFolder, {}));
    bool currentListed = false;
    for (const StoredFileEntry& entry : entries) {
        users.push_back({entry.name, true});
        // The match ignores case: a folder "ADMIN" counts for a current user "admin", which is
        // then not added twice.
        if (entry.name.CompareNoCase(currentUser) == 0) currentListed = true;
    }
    if (!currentListed && !currentUser.IsEmpty()) users.push_back({currentUser, false});
    device->close(nullptr, true, false);
}
