#pragma once
// The settings dialog's user accounts page: where the storage lies, how
// large the backup and its medium are, and the users the storage and this
// computer know. From it the user chooses another storage, logs on as
// another user, deletes a user's storage and profile, or adds a local
// account as a user. The user list and the deletion run in the progress
// dialog; the sizes are measured by a background scan that reports here.
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "application/settings/SettingsPage.h"
#include "operations/IBackupHandlerEvents.h"
#include "prettyui/GroupBox.h"
#include "prettyui/SkinButton.h"
#include "prettyui/TransparentStatic.h"
#include "prettyui/UserListCtrl.h"

class AbstractOperation;

namespace dialogs {

class CSettingsChooseUser : public CSettingsPage, public IBackupHandlerEvents {
public:
    static constexpr UINT IDD = 4194;
    static constexpr UINT IDC_USERS_FRAME = 4195;
    static constexpr UINT IDC_BROWSE = 4196;
    static constexpr UINT IDC_STORAGE_FRAME = 4197;
    static constexpr UINT IDC_STORAGE_KIND = 4198;
    static constexpr UINT IDC_STORAGE = 4199;
    static constexpr UINT IDC_USERS = 4200;
    static constexpr UINT IDC_SIZES = 4201;
    static constexpr UINT IDC_ADD_USER = 4202;
    static constexpr UINT IDC_SECURITY_WARNING = 4318;
    static constexpr int kLogOnColumn = 2;
    static constexpr int kDeleteColumn = 3;

    using UserList = std::vector<std::pair<CString, bool>>;

    explicit CSettingsChooseUser(CWnd* parent = nullptr);
    ~CSettingsChooseUser() override;

    // A page object is registered and has its window.
    static bool IsOpen();

    void UpdateTexts();
    void ShowStorageLocation();
    // Reads the storage's users in the progress dialog.
    void RefreshUserList();
    // Measures the sizes in the background unless another operation runs
    // or waits; a size scan still running gives way to the new one.
    void StartBackupSizeScan();
    void FillUserList(const UserList& users);
    // Whether `name` is a local account of this computer.
    static bool IsWindowsUserAccount(const CString& name);
    // In the largest decimal unit; "N/A" for a negative size.
    static CString SizeText(int64_t bytes);
    // A scan's result: shown, and remembered as known when both are.
    void OnSizesMeasured(int64_t backupBytes, int64_t mediaBytes);

    // Worker thread: the user list and the sizes are carried to the UI
    // thread; everything else is ignored.
    void onProgress(const CString&, ULONGLONG, ULONGLONG) override {}
    void onStatus(const CString&) override {}
    void onFinished(AbstractOperation* operation) override;
    void runSync(Functor*) override {}

    // Read the users again, or measure the sizes again, at the next showing.
    bool m_refreshUsersOnShow = false;
    bool m_sizesKnown = false;

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnShowWindow(bool shown);
    void OnUserListClick(int row, int column);
    void OnAddUser();
    void OnBrowseForStorage();
    bool ValidateUser(const CString& user, bool deleteMode);

    // What the page asks of the user and of the main window, apart so that
    // a test can answer in their place.
    virtual bool AskLogin(const CString& user, bool deleteMode, bool windowsMode, CString* password,
                          CString* windowsPassword);
    // The account chosen from `users` to be added; false on Cancel.
    virtual bool AskNewUser(const UserList& users, CString* chosen);
    virtual bool AskStorageLocation();
    // Runs the operation in the progress dialog; IDOK when it ran cleanly.
    virtual INT_PTR RunInProgressDialog(AbstractOperation* operation, IBackupHandlerEvents* chained);
    // After a log-on: the main window shows the new user's texts and pages.
    virtual void ReloadMainWindow();

    PrettyUI::CGroupBox m_StorageFrame;
    PrettyUI::Controls::CTransparentStatic m_StorageKind;
    PrettyUI::Controls::CTransparentStatic m_Storage;
    PrettyUI::Controls::CTransparentStatic m_Sizes;
    PrettyUI::Controls::CSkinButton m_Browse;
    PrettyUI::CGroupBox m_UsersFrame;
    PrettyUI::CUserListCtrl m_Users;
    PrettyUI::Controls::CTransparentStatic m_SecurityWarning;
    PrettyUI::Controls::CSkinButton m_AddUser;

    int64_t m_mediaSize = -1;
    int64_t m_backupSize = -1;
    UserList m_userList;

public:
    // The size scan this page queued, until it reported its end.
    struct ScanState {
        std::mutex lock;
        const AbstractOperation* operation = nullptr;
    };

private:
    void Paint() override;
    std::vector<CWnd*> RedrawnControls() override;
    bool BindControls();
    void DeleteUser(const CString& user);
    void AbortSizeScan();
    int ColumnAt(int row, POINT point);
    void SetSizesText();
    // The kind's label as wide as its text, the place right after it.
    void PlaceStorageLocation();

    // Shared with the tasks posted to the UI thread, which do nothing once
    // the page is gone.
    std::shared_ptr<CSettingsChooseUser*> m_self;
    std::shared_ptr<ScanState> m_scan = std::make_shared<ScanState>();
};

}  // namespace dialogs
