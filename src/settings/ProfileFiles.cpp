// The profile files: where they are, how they are read, and how a new
// content replaces the old one without ever leaving a half-written file
// under the profile's name.
#include <atomic>
#include <limits>

#include "ConfigIni.h"
#include "EncryptionTool.h"
#include "Int64Cast.h"
#include "ProfileManager.h"
#include "ProfilePassphrase.h"
#include "ProfileSecrets.h"
#include "SettingsKeys.h"
#include "platform/files/AccessRights.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileReplace.h"
#include "platform/files/Folders.h"
#include "platform/messages/MessageBoxService.h"
#include "shared/ApiErrorText.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/SmartHandle.h"
#include "shared/TextEncodings.h"
#include "shared/Trace.h"

namespace settings {

namespace {

std::atomic<ProfileSaveNotifier*> installedNotifier{nullptr};

void notifySaveFailure(const CString& text) {
    if (ProfileSaveNotifier* notifier = installedNotifier.load()) {
        notifier->saveFailed(text);
        return;
    }
    platform::MessageBoxRequest request;
    request.text = text;
    request.type = MB_OK;
    platform::showMessageBox(request);
}

}  // namespace

void setProfileSaveNotifier(ProfileSaveNotifier* notifier) {
    installedNotifier = notifier;
}

}  // namespace settings

namespace settings::details {

namespace {

// The passphrase as the cipher takes it: its UTF-16LE bytes.
CEncryptionTool profileCipher() {
    return CEncryptionTool(utf16LeBytes(profilePassphrase()), u"DES");
}

// Reads the whole file; throws bad_int64_cast for a file of 4 GiB or more.
bool readWholeFile(const CString& file, std::string& bytes) {
    SmartHandle<HANDLE, &CloseHandle> handle(
        CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (handle.isInvalid()) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle.get(), &size)) return false;
    bytes.resize(int64_cast(size.QuadPart, "unsigned int"));
    DWORD read = 0;
    return ReadFile(handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
           read == bytes.size();
}

// Writes the bytes into a new private file and makes sure they are on disk.
bool writeNewFile(const CString& file, const std::string& bytes) {
    if (bytes.size() > std::numeric_limits<DWORD>::max()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    Util::File out(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr, true);
    if (!out.IsValid()) return false;
    DWORD written = 0;
    return platform::grantFullAccess(file) && out.Write(bytes.data(), static_cast<DWORD>(bytes.size()), &written) &&
           out.Close();
}

// Marks the profile modified again unless the save went through, so that the
// save thread tries once more.
class KeepModifiedUnlessSaved {
public:
    explicit KeepModifiedUnlessSaved(UserProfile& profile) : profile_(profile) {}
    ~KeepModifiedUnlessSaved() {
        if (!saved_) profile_.markModified();
    }
    void saved() { saved_ = true; }

private:
    UserProfile& profile_;
    bool saved_ = false;
};

}  // namespace

ProfileManager::Lock::Lock(ProfileManager& manager) : manager_(manager) {
    manager_.mutex_.lock();
    ++manager_.lockDepth_;
}

ProfileManager::Lock::~Lock() {
    CString notice;
    if (--manager_.lockDepth_ == 0) {
        notice = std::move(manager_.pendingNotice_);
        manager_.pendingNotice_.Empty();
    }
    manager_.mutex_.unlock();
    // A box may wait for the user: never while other threads wait for settings.
    if (!notice.IsEmpty()) notifySaveFailure(notice);
}

ProfileManager::FilesLock::FilesLock(ProfileManager& manager) : manager_(manager) {
    if (manager_.filesLockDepth_++ > 0) return;
    const CString path = get_profiles_folder() + u"/.lock";
    manager_.filesLock_ = std::make_unique<platform::InterProcessLock>(path.toUtf8(), 0600);
    // Without the folder there is no file to guard yet; the work goes on as
    // it would have.
    if (!manager_.filesLock_->held())
        trace(u"[ ProfileManager ] <warning> can't lock the profile files: %s",
              getApiErrorText(manager_.filesLock_->error()));
}

ProfileManager::FilesLock::~FilesLock() {
    if (--manager_.filesLockDepth_ == 0) manager_.filesLock_.reset();
}

CString ProfileManager::get_profiles_folder() {
    CString folder = readConfigIniString(u"Profiles", u"Folder", CString());
    if (folder.IsEmpty()) return platform::folders::appConfig() + u"/profiles";
    if (folder[0] != u'/') {
        const CString ini = getConfigIniPath();
        folder = ini.Left(ini.ReverseFind(u'/') + 1) + folder;
    }
    while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == u'/') folder.Truncate(folder.GetLength() - 1);
    return folder;
}

CString ProfileManager::get_profile_file(const CString& name) {
    return get_profiles_folder() + u"/" + encodeFileName(name) + u".bvps";
}

void ProfileManager::ensure_profiles_folder(const CString& folder) {
    if (!platform::folders::ensurePrivateFolder(folder)) throw ApiException();
}

bool ProfileManager::load_from_file(UserProfile& profile, const CString& file) {
    Lock lock(*this);
    FilesLock files(*this);
    CString error;
    try {
        std::string bytes;
        if (!readWholeFile(file, bytes)) {
            trace(u"[ ProfileManager::load_from_file ] <error> can't read data from file: %s ", file);
            return false;
        }
        profile.deserialize(bytesToCString(profileCipher().Decrypt(bytes)));
        if (secrets().adopt(profile, file)) {
            // Twice: the first write keeps the file read as the backup, and
            // the password with it.
            if (!save_to_file(&profile, file) || !save_to_file(&profile, file))
                trace(u"[ ProfileManager::load_from_file ] <warning> can't write %s without its passwords", file);
        }
    } catch (const CEasyException& e) {
        error = e.GetText(false);
    } catch (const std::exception& e) {
        error = CString::fromUtf8(e.what());
    }
    if (error.IsEmpty()) return true;
    trace(u"[ ProfileManager::load_from_file ] <error> Error on load user profile: %s ", error);
    return false;
}

bool ProfileManager::save_to_file(UserProfile* profile, const CString& file) {
    Lock lock(*this);
    if (!profile || file.IsEmpty()) return false;
    FilesLock files(*this);
    KeepModifiedUnlessSaved retry(*profile);
    const std::set<CString> withheld = secrets().withhold(*profile, file);
    const std::string bytes = profileCipher().Encrypt(utf16LeBytes(profile->serialize(withheld)));

    const CString temp = file + u".temp";
    if (!writeNewFile(temp, bytes)) {
        const DWORD error = GetLastError();
        trace(u"[ ProfileManager::save ] <error> can't save data to file, error: %s ", getApiErrorText(error));
        // Never leave a partial file behind.
        DeleteFileW(temp);
        return false;
    }

    const CString backup = file + u".backup";
    if (!DeleteFileW(backup) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        pendingNotice_ =
            CString(u"Application can't save current settings. Cause of error:") + getApiErrorText(GetLastError());
        return false;
    }
    // The backup is a second name of the current file, so the profile's own
    // name never stops holding a whole file.
    if (!CreateHardLinkW(backup, file, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            // The first save: there is nothing to keep yet.
            trace(u"[ ProfileManager::save ] <warning> unable to move registry file to backup, source: %s, target: %s",
                  file, backup);
        } else if (!MoveFileW(file, backup)) {
            // A file system without second names: the file itself becomes the
            // backup, which a load puts back should the next step fail.
            trace(u"[ ProfileManager::save ] <error> unable to move registry file to backup, source: %s, target: %s",
                  file, backup);
            return false;
        }
    }
    if (!MoveFileExW(temp, file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        trace(u"[ ProfileManager::save ] <warning> unable to move registry file from temp one, source: %s, target: %s",
              temp, file);
        return false;
    }
    retry.saved();
    return true;
}

}  // namespace settings::details
