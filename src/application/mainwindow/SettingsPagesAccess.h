#pragma once
// The calls the main window makes into its settings pages: the settings
// dialog implements them and installs itself once its pages exist, unless
// another implementation was installed before it (a test's). While none is
// installed the calls do nothing and the profile's own values stand.
#include <utility>
#include <vector>

#include "application/settings/LangSettingsEvents.h"
#include "platform/text/CString.h"

namespace dialogs {

class SettingsPagesAccess {
public:
    virtual ~SettingsPagesAccess() = default;
    // The destination, general, advanced and language pages re-read the
    // current user's profile.
    virtual void ReloadPages() = 0;
    // The general page writes its "Process Only New Files" choice.
    virtual void SaveProcessOnlyNewFiles() = 0;
    // The dialog shows its first page.
    virtual void ShowFirstPage() = 0;
    // The user accounts page re-reads the storage's users, or scans the
    // backup size again, the next time it is shown.
    virtual void MarkUserListOutdated() = 0;
    virtual void MarkBackupSizeOutdated() = 0;
    // The language page tells `listener` of a new language or date format;
    // null: nobody.
    virtual void SetLanguageListener(ILangSettingsEvents* listener) = 0;
    // The advanced page enables its encryption choices by whether the
    // target was there at the last check.
    virtual void UpdateEncryptionControls() = 0;
    // A list of the storage's users (name, has a backup) came in: the user
    // accounts page, while it is open, shows it.
    virtual void ShowStorageUsers(const std::vector<std::pair<CString, bool>>& users) = 0;
};

// Set and read on the UI thread; null uninstalls.
void installSettingsPagesAccess(SettingsPagesAccess* access);
SettingsPagesAccess* installedSettingsPagesAccess();

}  // namespace dialogs
