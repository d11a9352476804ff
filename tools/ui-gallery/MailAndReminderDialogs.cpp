/*
 * Builds the folder chooser in both of its modes and the backup reminder as windows handed to the
 * caller, who owns them from then on. The chooser gets its folder list and selection as strings
 * with m_bUseGivenList set. The reminder instead reads the last backup time from a scratch profile
 * that exists only while reminderDialog runs.
 */
#include "MailAndReminderDialogs.h"

#include "ScratchProfile.h"
#include "application/dialogs/ReminderDialog.h"
#include "application/pickers/OutlookFoldersDlg.h"
#include "platform/time/CTime.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/OEFolderPath.h"

namespace {

std::vector<std::unique_ptr<CWnd>> shown(std::unique_ptr<dialogs::COutlookFoldersDlg> dialog) {
    std::vector<std::unique_ptr<CWnd>> windows;
    // Folder data must load before Create; on either failure the vector comes back empty and the
    // dialog is destroyed with its unique_ptr.
    if (!dialog->InitFoldersData() || !dialog->Create(dialogs::COutlookFoldersDlg::IDD)) return windows;
    dialog->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(dialog));
    return windows;
}

// Appends the components in the order given; accounts goes only to the path's constructor.
OutlookX::OEFolderPath mailFolder(std::initializer_list<const char16_t*> components, bool accounts = false) {
    OutlookX::OEFolderPath path(accounts);
    for (const char16_t* component : components) path.Append(CString(component));
    return path;
}

}  // namespace

// More folders than the list shows, so its scroll bar and frame show too.
std::vector<std::unique_ptr<CWnd>> outlookFoldersDialog() {
    auto dialog = std::make_unique<dialogs::COutlookFoldersDlg>();
    dialog->m_nMode = 0;
    dialog->m_bUseGivenList = true;
    dialog->m_strList =
        u"///O/|Inbox|Sent Items|Drafts|Outbox|Deleted Items|Calendar|Contacts|Tasks|Notes|Journal|Projects|"
        u"Family and friends|Receipts 2024";
    // The selection carries the same prefix and separator as the list and names three of its
    // entries.
    dialog->m_strSelection = u"///O/|Inbox|Calendar|Projects";
    return shown(std::move(dialog));
}

std::vector<std::unique_ptr<CWnd>> mailStoreFoldersDialog() {
    const std::vector<OutlookX::OEFolderPath> folders = {
        mailFolder({u"Main Identity", u"Accounts"}, true),
        mailFolder({u"Main Identity", u"Inbox"}),
        mailFolder({u"Main Identity", u"Inbox", u"Family"}),
        mailFolder({u"Main Identity", u"Sent Items"}),
        mailFolder({u"Work", u"Accounts"}, true),
        mailFolder({u"Work", u"Inbox"}),
    };
    auto dialog = std::make_unique<dialogs::COutlookFoldersDlg>();
    dialog->m_nMode = 1;
    dialog->m_bUseGivenList = true;
    // List and selection are joined by the same function under the same prefix, so the selection,
    // Main Identity/Inbox and Work/Inbox, has the same form as the list's entries.
    dialog->m_strList = u"///E/" + OutlookX::JoinOEFolderPaths(folders);
    dialog->m_strSelection = u"///E/" + OutlookX::JoinOEFolderPaths({folders[1], folders[5]});
    return shown(std::move(dialog));
}

std::vector<std::unique_ptr<CWnd>> reminderDialog() {
    std::vector<std::unique_ptr<CWnd>> windows;
    const ScratchProfile profile;
    if (!profile.ready()) return windows;
    // 9 * 86400 - 600 seconds back puts the last backup nine days and ten minutes before now,
    // written before the dialog is created.
    settings::set<CTime>(settings::keys::LastBackupTime, CTime(CTime::GetCurrentTime().GetTime() - 9 * 86400 - 600),
                         settings::kCurrentUserProfile);
    auto dialog = std::make_unique<dialogs::CReminderDialog>();
    // The scratch profile ends when this function returns, after Create, while the returned dialog
    // stays open.
    if (!dialog->Create(dialogs::CReminderDialog::IDD)) return windows;
    dialog->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(dialog));
    return windows;
}
