#pragma once
// Settings that only make sense together: the backup list, the file-type
// filter, the backup target, the users with a profile, the password check and
// the language chosen at installation.
#include <cstdint>
#include <list>
#include <vector>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"
#include "shared/FileIterator.h"

namespace settings::tools {

struct BackupListEntry {
    CString path;
    bool checked = false;
    int64_t time = 0;  // the last backup, seconds since 1970 UTC; 0 for none
};

struct FileFilter {
    CString types;
    DWORD categories = 0;
};

// The text that "EncryptedMessage" holds, enciphered under "Password", while
// the stored password is the one the user set. Whoever stores a new password
// stores this text again.
inline constexpr char kPasswordCheckText[] = "Brimvel password check 01";

CString GetTargetPath(const CString& profileName);
FileFilter GetFileFilter(const CString& profileName);
// Changes the current user's filter of the kind that user has chosen.
void SetFileFilter(const FileFilter& filter, const CString& profileName);

// Appends the profile's backup list to `list`.
void LoadBackupList(std::list<BackupListEntry>& list, const CString& profileName);
// Stores the list as the current user's. The list format has no escape for
// "|": a path containing one throws CEasyException "ErrPathHasBar" (with the
// path) and nothing is stored.
void SaveBackupList(const std::list<BackupListEntry>& list);

// The users that have a profile file, sorted, the common profile left out.
std::vector<CString> GetUserList();
// Case-sensitive.
bool HasUser(const CString& userName);

// Whether the current user's "EncryptedMessage" deciphers, under the stored
// "Password", to the check text.
bool ValidPassword();
// Stores `password` as the profile's "Password" and then the check text into
// its "EncryptedMessage", enciphered under that new password, so that
// ValidPassword accepts exactly the new password.
void StorePassword(const CString& password, const CString& profileName);

// Takes the language chosen at installation from the registry into the
// current user's profile, once.
void ApplyInstallLanguage();

// Accepts profile files ("*.bvps") except the common profile's.
class OnlyProfileFilesFilter : public FileSystem::FileIteratorCallback {
public:
    bool accept(const CString& path, const WIN32_FIND_DATAW& data) override;
    void folderDone(bool) override {}
};

}  // namespace settings::tools
