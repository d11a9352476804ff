/*
 * Shows the current backup storage (its kind, place and measured sizes) and the users it holds,
 * and lets the user log on as, delete or add a storage user, or browse for another storage.
 * Showing the page refreshes the user list through a GetUserListOperation run in a progress
 * dialog, and queues a ScanBackupSizeOperation whose sink posts the sizes back through the UI
 * dispatcher. The shared m_self pointer, cleared in the destructor, lets posted work and sinks
 * that outlive the page find it gone. A log-on remembers the password, storage user and current
 * user, checks the credentials by queueing an operation and waiting for the queue, and puts the
 * remembered values back whenever it does not go through.
 */
#include "application/settings/SettingsChooseUser.h"

#include <algorithm>
#include <any>
#include <exception>
#include <optional>

#include "application/dialogs/ProgressDialog.h"
#include "application/dialogs/UserLoginDialog.h"
#include "application/mainwindow/MainDialog.h"
#include "application/settings/PageTemplate.h"
#include "application/wizard/BrowseForStorage.h"
#include "devices/DeviceFactory.h"
#include "operations/CheckStorageCredentialsOperation.h"
#include "operations/DeleteStorageOperation.h"
#include "operations/GetUserListOperation.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "operations/ScanBackupSizeOperation.h"
#include "platform/messages/UiDispatcher.h"
#include "platform_gui/ui/ListControls.h"
#include "platform_gui/ui/PaintDC.h"
#include "prettyui/DlgItemBinder.h"
#include "prettyui/GdiObjectSelector.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsTools.h"
#include "shared/Assertion.h"
#include "shared/EasyException.h"
#include "shared/Privileges.h"
#include "shared/StringUtils.h"
#include "shared/Trace.h"
#include "shared/UserAccounts.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

using Page = CSettingsChooseUser;
namespace keys = settings::keys;

// Box kinds passed to ShowMessage: kErrorBox for refused deletions and storage errors, kWarningBox
// when switching to the Windows account fails.
constexpr int kErrorBox = 0x101;
constexpr int kWarningBox = 0x201;
// The shared user's name as the storage lists it; the list shows the translated
// "DefaultStorageUser" text instead, and clicks map that text back to this name.
constexpr const char16_t kSharedUser[] = u"Default User";
// Between the storage's kind and its place, and before the browse button.
constexpr int kLocationGap = 6;

// The page that answers IsOpen. Never owning: the settings dialog owns its
// page.
CSettingsChooseUser* registeredPage = nullptr;

// The layout for a page of 479 x 236: the storage frame above the users
// frame, the frames first so that the controls lie above them. The kind of
// the storage and its place share one line left of the browse button (the
// place then follows its label) with room for a long place to wrap.
void registerTemplate() {
    using platform::gui::DialogItem;
    // Report view with owner-drawn fixed rows and single selection; clicks are resolved to a
    // column by ColumnAt.
    constexpr DWORD list = WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL;
    // IDC_STORAGE_KIND and IDC_STORAGE start with the same rectangle, which PlaceStorageLocation
    // splits at run time; IDC_ADD_USER and IDC_SECURITY_WARNING overlap too, and OnInitDialog
    // shows only one of them.
    RegisterPageTemplate(
        Page::IDD, {479, 236},
        {DialogItem{Page::IDC_STORAGE_FRAME, WC_STATIC, {10, 4, 469, 84}, kPageStatic, 0, u""},
         DialogItem{Page::IDC_USERS_FRAME, WC_STATIC, {10, 90, 469, 232}, kPageStatic, 0, u""},
         DialogItem{Page::IDC_STORAGE_KIND, WC_STATIC, {24, 24, 210, 58}, kPageStatic, 0, u""},
         DialogItem{Page::IDC_STORAGE, WC_STATIC, {24, 24, 210, 58}, kPageStatic, 0, u""},
         DialogItem{Page::IDC_SIZES, WC_STATIC, {24, 60, 459, 76}, kPageStatic, 0, u""},
         DialogItem{Page::IDC_BROWSE, WC_BUTTON, {218, 32, 459, 56}, kPageButton, 0, u""},
         DialogItem{Page::IDC_USERS, WC_LISTVIEW, {24, 110, 300, 222}, list, 0, u""},
         DialogItem{Page::IDC_SECURITY_WARNING, WC_STATIC, {310, 110, 459, 222}, kPageStatic, 0, u""},
         DialogItem{Page::IDC_ADD_USER, WC_BUTTON, {310, 110, 459, 134}, WS_TABSTOP | BS_PUSHBUTTON, 0, u""}});
}

CString currentProfileText(const char16_t* key) {
    return settings::get<CString>(key, settings::kCurrentUserProfile);
}

settings::backup_target_type targetType() {
    return settings::get<settings::backup_target_type>(keys::BackupTargetType, settings::kCurrentUserProfile);
}

// What a log-on changes and puts back when it does not go through.
struct Remembered {
    CString password;
    CString storageUser;
    CString currentUser;

    // The password and storage user come from the current user's profile, the current user's name
    // from the common profile.
    static Remembered now() {
        return {currentProfileText(keys::Password), GetStorageUserName(),
                settings::get<CString>(keys::CurrentUser, settings::kCommonProfile)};
    }
    // The remembered user's profile is loaded back only when another user became current; if that
    // load fails, at least the name is written back. The password is set after that step so that
    // it lands in whichever profile is current then.
    void restore() const {
        if (settings::get<CString>(keys::CurrentUser, settings::kCommonProfile) != currentUser &&
            !settings::loadUserProfile(currentUser, false))
            settings::set<CString>(keys::CurrentUser, currentUser, settings::kCommonProfile);
        settings::set<CString>(keys::Password, password, settings::kCurrentUserProfile);
        SetStorageUserName(storageUser);
    }
};

// The settings that name and open the target, as one user's profile holds
// them.
const char16_t* const kTargetKeys[] = {keys::DriveName,   keys::UncBackupPath, keys::UncUserName,
                                       keys::UncPassword, keys::FtpBackupPath, keys::FtpUserName,
                                       keys::FtpPassword, keys::FirewallLogin, keys::FirewallPassword};

// The current profile's target settings go into `user`'s profile, which is
// current afterwards.
void copyTargetSettingsTo(const CString& user) {
    // Everything is read before loading `user`'s profile, because the load replaces the current
    // profile. If the load fails nothing is written and the old profile stays current. values[i]
    // belongs to kTargetKeys[i], as both follow the array's order.
    const auto type = targetType();
    const bool proxy = settings::get<bool>(keys::UseFtpProxy, settings::kCurrentUserProfile);
    std::vector<CString> values;
    for (const char16_t* key : kTargetKeys) values.push_back(currentProfileText(key));
    if (!settings::loadUserProfile(user, false)) return;
    settings::set<settings::backup_target_type>(keys::BackupTargetType, type, settings::kCurrentUserProfile);
    settings::set<bool>(keys::UseFtpProxy, proxy, settings::kCurrentUserProfile);
    for (size_t i = 0; i < values.size(); ++i)
        settings::set<CString>(kTargetKeys[i], values[i], settings::kCurrentUserProfile);
}

// Hands the user list operation's events on to the main window and keeps
// the list it found.
class UserListTap final : public IBackupHandlerEvents {
public:
    // `next` may be null; the events then go nowhere, but `found` is still set.
    explicit UserListTap(IBackupHandlerEvents* next) : next_(next) {}
    void onProgress(const CString& text, ULONGLONG done, ULONGLONG total) override {
        if (next_) next_->onProgress(text, done, total);
    }
    void onStatus(const CString& text) override {
        if (next_) next_->onStatus(text);
    }
    void onFinished(AbstractOperation* operation) override {
        // Only a user list operation whose result holds a UserList sets `found`; any other result
        // leaves it empty, and RefreshUserList then keeps the list it shows.
        if (operation->getOperationType() == OperationUserList) {
            const std::any result = operation->getResult();
            if (const auto* users = std::any_cast<Page::UserList>(&result)) found = *users;
        }
        if (next_) next_->onFinished(operation);
    }
    void runSync(Functor* functor) override {
        if (next_) next_->runSync(functor);
    }

    std::optional<Page::UserList> found;

private:
    IBackupHandlerEvents* next_;
};

// Carries a finished scan's sizes to the page, while it is there.
void postSizes(const std::weak_ptr<Page*>& page, AbstractOperation& scan) {
    const std::any result = scan.getResult();
    const auto* sizes = std::any_cast<ScanBackupSizeOperation::Sizes>(&result);
    // A result that is not a Sizes posts default-constructed sizes.
    const ScanBackupSizeOperation::Sizes measured = sizes ? *sizes : ScanBackupSizeOperation::Sizes{};
    // Without a dispatcher the sizes are dropped. The posted work runs later, so it checks both
    // that the shared pointer still lives and that the destructor has not cleared the page pointer
    // inside it.
    if (platform::UiDispatcher* dispatcher = platform::uiDispatcher())
        dispatcher->post([page, measured] {
            const auto alive = page.lock();
            // The scan's storageBytes become the page's backup size and capacityBytes its media
            // size.
            if (alive && *alive) (*alive)->OnSizesMeasured(measured.storageBytes, measured.capacityBytes);
        });
}

// The sink of one size scan. The scan may outlive the page (the queue runs
// an aborted scan to its end), so the sink is its own and goes with the
// scan's end. A scan dropped unrun leaves its small sink behind.
class SizeScanSink final : public IBackupHandlerEvents {
public:
    SizeScanSink(std::weak_ptr<Page*> page, std::shared_ptr<Page::ScanState> state)
        : page_(std::move(page)), state_(std::move(state)) {}
    void onProgress(const CString&, ULONGLONG, ULONGLONG) override {}
    void onStatus(const CString&) override {}
    // The sizes are posted first; the recorded scan is then cleared only if it is still this one,
    // since a newer scan may have been recorded meanwhile. Clearing under the lock keeps
    // AbortSizeScan from reaching this operation after its end.
    void onFinished(AbstractOperation* operation) override {
        postSizes(page_, *operation);
        {
            std::lock_guard guard(state_->lock);
            if (state_->operation == operation) state_->operation = nullptr;
        }
        // The private destructor leaves this as the only way a sink ends.
        delete this;
    }
    void runSync(Functor*) override {}

private:
    // Private, so no sink lives on the stack or is deleted by another owner.
    ~SizeScanSink() = default;

    std::weak_ptr<Page*> page_;
    std::shared_ptr<Page::ScanState> state_;
};

}  // namespace

// m_self holds a pointer to this page; posted work and scan sinks keep only weak copies of it.
CSettingsChooseUser::CSettingsChooseUser(CWnd* parent)
    : CSettingsPage(IDD, parent), m_self(std::make_shared<CSettingsChooseUser*>(this)) {
    // The most recently constructed page is the one IsOpen answers for.
    registerTemplate();
    registeredPage = this;
}

CSettingsChooseUser::~CSettingsChooseUser() {
    *m_self = nullptr;
    // A queued or running scan is aborted; its sink still ends itself when the scan ends.
    AbortSizeScan();
    // Only the page that is still registered unregisters, so an older page's destruction never
    // clears a newer one.
    if (registeredPage == this) registeredPage = nullptr;
    // The controls go while the window that holds them is still there.
    DestroyWindow();
}

bool CSettingsChooseUser::IsOpen() {
    // True only while the registered page has a window.
    return registeredPage && registeredPage->GetSafeHwnd();
}

bool CSettingsChooseUser::IsWindowsUserAccount(const CString& name) {
    return localAccounts().count(name) > 0;
}

CString CSettingsChooseUser::SizeText(int64_t bytes) {
    // A negative size means unknown, e.g. SizeText(-1) gives "N/A".
    if (bytes < 0) return u"N/A";
    // As the other sizes the program shows.
    return formatByteSize(bytes, false);
}

bool CSettingsChooseUser::BindControls() {
    PrettyUI::Helpers::CDlgItemBinder binder;
    binder.Add(IDC_STORAGE_FRAME, &m_StorageFrame, CString());
    binder.Add(IDC_STORAGE_KIND, &m_StorageKind, CString());
    binder.Add(IDC_STORAGE, &m_Storage, CString());
    binder.Add(IDC_SIZES, &m_Sizes, CString());
    binder.Add(IDC_BROWSE, &m_Browse, CString());
    binder.Add(IDC_USERS_FRAME, &m_UsersFrame, CString());
    binder.Add(IDC_USERS, &m_Users, CString());
    binder.Add(IDC_SECURITY_WARNING, &m_SecurityWarning, CString());
    binder.Add(IDC_ADD_USER, &m_AddUser, CString());
    // OnInitDialog ends the dialog with -1 when this fails.
    return binder.Bind(this);
}

BOOL CSettingsChooseUser::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!BindControls()) {
        CheckAssertion(0, "[ CSettingsChooseUser::OnInitDialog ] <error> can't subclass controls", __LINE__);
        EndDialog(-1);
        return FALSE;
    }
    for (PrettyUI::CGroupBox* frame : {&m_StorageFrame, &m_UsersFrame}) frame->SetTextColor(kTextColour);
    for (auto* text : {&m_StorageKind, &m_Storage, &m_Sizes, &m_SecurityWarning}) text->SetTextColor(kTextColour);
    LOGFONTW font{};
    // The dialog's font, or the dictionary's medium font; the place gets a copy at weight 600,
    // kept in m_Storage.m_Font so it lives as long as the control. If no font can be read the
    // place keeps its default font.
    CFont* base = GetFont() ? GetFont() : CLangDictionary::Instance().GetMediumFont();
    if (base && base->GetLogFont(&font)) {
        font.lfWeight = 600;
        m_Storage.m_Font.CreateFontIndirect(&font);
        m_Storage.SetFont(&m_Storage.m_Font);
    }
    m_Users.SetScrollBarMode(false);
    m_Users.SetFrameVisible(false);
    // Column 0 numbers the rows, column 1 holds the name (UpdateTexts and OnUserListClick use
    // index 1 directly), then the log-on and delete columns at kLogOnColumn and kDeleteColumn.
    m_Users.InsertColumn(0, u"#", LVCFMT_LEFT, 30);
    m_Users.InsertColumn(1, u"", LVCFMT_LEFT, 120);
    m_Users.InsertColumn(kLogOnColumn, u"", LVCFMT_LEFT, 60);
    m_Users.InsertColumn(kDeleteColumn, u"", LVCFMT_LEFT, 60);
    // Exactly one of the add button and the security warning is visible; ValidateUser later reads
    // the warning's visibility to decide on the Windows mode.
    const bool otherUsers = mayHandleOtherUsers();
    m_AddUser.ShowWindow(otherUsers ? SW_SHOW : SW_HIDE);
    m_SecurityWarning.ShowWindow(otherUsers ? SW_HIDE : SW_SHOW);
    UpdateTexts();
    // Set last: OnWndMsg and OnCommand ignore shows, list clicks and button clicks until it is
    // set.
    m_bInitialized = true;
    return TRUE;
}

void CSettingsChooseUser::UpdateTexts() {
    const auto tr = [](const char16_t* key) { return CLangDictionary::Translate(key); };
    m_StorageFrame.SetWindowText(tr(u"MsgSelectedStorage"));
    m_UsersFrame.SetWindowText(tr(u"MsgUsersForSelectedStorage"));
    m_Browse.SetWindowText(tr(u"BrowseForStorageBtn"));
    m_AddUser.SetWindowText(tr(u"AddUserBtn"));
    m_SecurityWarning.SetWindowText(tr(u"MsgUserSecurityWarning"));
    const std::pair<int, const char16_t*> columns[] = {
        {1, u"UserName"}, {kLogOnColumn, u"LoginBtn"}, {kDeleteColumn, u"MsgDeleteButtonCaption"}};
    for (const auto& [column, key] : columns) {
        const CString text = tr(key);
        LVCOLUMNW description{};
        description.mask = LVCF_TEXT;
        // LVCOLUMNW takes a non-const pointer; `text` outlives the SetColumn call that reads it.
        description.pszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(text));
        m_Users.SetColumn(column, &description);
    }
    // Also refreshes the location and sizes so that a language change reaches them.
    ShowStorageLocation();
    SetSizesText();
}

void CSettingsChooseUser::ShowStorageLocation() {
    CString kind;
    CString place;
    // For any other target type the kind and place stay empty and both texts are cleared.
    switch (targetType()) {
        case settings::TARGET_DRIVE:
            kind = u"MsgSelectedStorageDriveType";
            place = currentProfileText(keys::DriveName);
            // A drive name such as "e:" shows as "E:".
            place.MakeUpper();
            break;
        case settings::TARGET_NETWORK_SHARE:
            kind = u"MsgSelectedStorageNetworkType";
            place = currentProfileText(keys::UncBackupPath);
            break;
        case settings::TARGET_FTP:
            kind = u"MsgSelectedStorageFTPType";
            place = currentProfileText(keys::FtpBackupPath);
            break;
    }
    m_StorageKind.SetWindowText(kind.IsEmpty() ? CString() : CLangDictionary::Translate(kind));
    m_Storage.SetWindowText(place);
    PlaceStorageLocation();
}

// Sizes the kind label to its text, measured with the medium font, and puts the place right after
// it, both ending kLocationGap left of the browse button. With browse.left 218, label.left 24 and
// a 100-wide text: right is 212, the label ends at 124, the place starts at 130 and is 82 wide; a
// 250-wide text ends the label at 212 and leaves the place 0 wide.
void CSettingsChooseUser::PlaceStorageLocation() {
    CString kind;
    m_StorageKind.GetWindowText(kind);
    CRect label;
    m_StorageKind.GetWindowRect(&label);
    ScreenToClient(&label);
    CRect browse;
    m_Browse.GetWindowRect(&browse);
    ScreenToClient(&browse);
    CClientDC dc(&m_StorageKind);
    PrettyUI::Helpers::CGdiObjectSelector selector(&dc);
    selector.SelectFont(CLangDictionary::Instance().GetMediumFont());
    const int right = browse.left - kLocationGap;
    label.right = std::min(right, label.left + dc.GetTextExtent(kind).cx);
    m_StorageKind.MoveWindow(&label);
    const int placeLeft = std::min(right, label.right + kLocationGap);
    m_Storage.MoveWindow(placeLeft, label.top, right - placeLeft, label.Height());
}

void CSettingsChooseUser::SetSizesText() {
    CString text;
    // The translated format takes the media size first, then the backup size.
    text.Format(CLangDictionary::Translate(u"MsgMediaAndBackupSize"), static_cast<LPCWSTR>(SizeText(m_mediaSize)),
                static_cast<LPCWSTR>(SizeText(m_backupSize)));
    m_Sizes.SetWindowText(text);
}

void CSettingsChooseUser::OnShowWindow(bool shown) {
    // Hiding aborts the scan so it does not keep running for an unseen page.
    if (!shown) {
        AbortSizeScan();
        return;
    }
    if (m_refreshUsersOnShow) {
        m_refreshUsersOnShow = false;
        // Cleared so that the refreshed storage is measured anew below.
        m_sizesKnown = false;
        RefreshUserList();
        ShowStorageLocation();
    }
    if (!m_sizesKnown) StartBackupSizeScan();
}

void CSettingsChooseUser::RefreshUserList() {
    // The main window stays the next receiver, so it still sees the operation's progress; the tap
    // lives on the stack because the progress dialog is modal and done before it goes.
    UserListTap tap(static_cast<IBackupHandlerEvents*>(GetMainDialog()));
    try {
        std::shared_ptr<Device> device = CreateTargetDevice();
        RunInProgressDialog(new GetUserListOperation(device, GetStorageUserName()), &tap);
    } catch (const CEasyException& e) {
        trace(u"[ CSettingsChooseUser::RefreshUserList ] <error> no device to list: %s", e.GetText(false));
        return;
    } catch (const std::exception& e) {
        trace(u"[ CSettingsChooseUser::RefreshUserList ] <error> no device to list: %s", CString::fromUtf8(e.what()));
        return;
    }
    if (tap.found) FillUserList(*tap.found);
    ShowStorageLocation();
}

void CSettingsChooseUser::StartBackupSizeScan() {
    // A backup or restore waiting or running is not given up for a
    // measurement: the sizes stay unknown until a later showing.
    if (nonScanOperationPending()) return;
    AbortSizeScan();
    // After our own scan, any size scan the queue is running is aborted too, so only one
    // measurement is under way.
    if (getCurrentOperationType() == OperationBackupSizeScan) abortCurrentOperation(true);
    ScanBackupSizeOperation* operation = nullptr;
    try {
        std::shared_ptr<Device> device = CreateTargetDevice();
        operation = new ScanBackupSizeOperation(device, GetStorageUserName());
    } catch (const CEasyException& e) {
        trace(u"[ CSettingsChooseUser::StartBackupSizeScan ] <error> no device to measure: %s", e.GetText(false));
        return;
    } catch (const std::exception& e) {
        trace(u"[ CSettingsChooseUser::StartBackupSizeScan ] <error> no device to measure: %s",
              CString::fromUtf8(e.what()));
        return;
    }
    m_Sizes.SetWindowText(CLangDictionary::Translate(u"MsgScanning"));
    operation->sink = new SizeScanSink(m_self, m_scan);
    operation->silent = 1;
    {
        std::lock_guard guard(m_scan->lock);
        m_scan->operation = operation;
    }
    queueOperation(operation);
}

void CSettingsChooseUser::AbortSizeScan() {
    // Under the lock the scan cannot end, so it is never reached deleted.
    std::lock_guard guard(m_scan->lock);
    if (m_scan->operation) abortOperation(m_scan->operation);
    m_scan->operation = nullptr;
}

// The page's own event handler: size scans take the same way to OnSizesMeasured as the sinks do,
// user lists are copied into posted work that refills the list on the UI thread, and other
// operations are ignored.
void CSettingsChooseUser::onFinished(AbstractOperation* operation) {
    const std::weak_ptr<CSettingsChooseUser*> self = m_self;
    const int type = operation->getOperationType();
    if (type == OperationBackupSizeScan) postSizes(self, *operation);
    if (type != OperationUserList) return;
    const std::any result = operation->getResult();
    const auto* users = std::any_cast<UserList>(&result);
    platform::UiDispatcher* dispatcher = platform::uiDispatcher();
    // Without a dispatcher, or when the result holds no UserList, nothing changes.
    if (!dispatcher || !users) return;
    dispatcher->post([self, list = *users] {
        const auto page = self.lock();
        if (page && *page) {
            (*page)->FillUserList(list);
            (*page)->ShowStorageLocation();
        }
    });
}

void CSettingsChooseUser::OnSizesMeasured(int64_t backupBytes, int64_t mediaBytes) {
    m_backupSize = backupBytes;
    m_mediaSize = mediaBytes;
    SetSizesText();
    m_Sizes.RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
    // Known only when both sizes are non-negative; otherwise the next showing scans again.
    m_sizesKnown = m_backupSize >= 0 && m_mediaSize >= 0;
}

void CSettingsChooseUser::FillUserList(const UserList& users) {
    m_userList = users;
    m_Users.DeleteAllItems();
    const CString storageUser = GetStorageUserName();
    // A storage listing only the shared user, or only one empty name, marks that row as logged on
    // whoever the storage user is.
    const bool sharedOnly = users.size() == 1 && (users[0].first.IsEmpty() || users[0].first == kSharedUser);
    for (size_t i = 0; i < users.size(); ++i) {
        const CString& name = users[i].first;
        CString number;
        // Row 0 shows "01", row 11 "12".
        number.Format(u"%02d", static_cast<int>(i + 1));
        const int row = m_Users.InsertItem(static_cast<int>(i), number);
        // Item data 1 marks the row of the user logged on; OnUserListClick ignores clicks on it.
        m_Users.SetItemData(row, (name == storageUser || sharedOnly) ? 1 : 0);
        m_Users.SetItemText(row, 1, name == kSharedUser ? CLangDictionary::Translate(u"DefaultStorageUser") : name);
    }
}

// Finds the column under the click's x; -1 when none matches, which OnUserListClick ignores.
int CSettingsChooseUser::ColumnAt(int row, POINT point) {
    // The first column's rectangle is the whole row's: it is looked at last.
    for (int column = kDeleteColumn; column >= 0; --column) {
        CRect cell;
        if (m_Users.GetSubItemRect(row, column, LVIR_BOUNDS, cell) && point.x >= cell.left && point.x < cell.right)
            return column;
    }
    return -1;
}

void CSettingsChooseUser::OnUserListClick(int row, int column) {
    if (row < 0 || row >= m_Users.GetItemCount()) return;
    CString user = m_Users.GetItemText(row, 1);
    if (user == CLangDictionary::Translate(u"DefaultStorageUser")) user = kSharedUser;
    // The logged-on row takes neither a log-on nor a delete.
    if (m_Users.GetItemData(row) == 1) return;
    if (column == kLogOnColumn) {
        if (!ValidateUser(user, false)) return;
        // The mark moves to the clicked row only after the log-on went through.
        for (int i = 0; i < m_Users.GetItemCount(); ++i) m_Users.SetItemData(i, i == row ? 1 : 0);
        RedrawNow();
    } else if (column == kDeleteColumn) {
        DeleteUser(user);
    }
}

void CSettingsChooseUser::DeleteUser(const CString& user) {
    // A CD or DVD target refuses the deletion before any question is asked.
    if (GetTargetDeviceType() == DEVICE_CDDVD) {
        ShowMessage(u"MsgCannotRemoveStorageFromCD", CString(), kErrorBox, true, this);
        return;
    }
    bool confirmed = false;
    bool storageDeleted = false;
    // Only entries flagged true have their storage deleted; ValidateUser in delete mode confirms
    // the password and then restores the previous identity.
    if (std::find(m_userList.begin(), m_userList.end(), std::make_pair(user, true)) != m_userList.end()) {
        if (!ValidateUser(user, true)) return;
        confirmed = true;
        try {
            std::shared_ptr<Device> device = CreateTargetDevice();
            // Any result other than IDOK, such as a cancel, leaves the list as it was.
            if (RunInProgressDialog(new DeleteStorageOperation(device, user), nullptr) != IDOK) {
                RedrawNow();
                return;
            }
        } catch (const CEasyException& e) {
            trace(u"[ CSettingsChooseUser::DeleteUser ] <error> no device to delete from: %s", e.GetText(false));
            return;
        } catch (const std::exception& e) {
            trace(u"[ CSettingsChooseUser::DeleteUser ] <error> no device to delete from: %s",
                  CString::fromUtf8(e.what()));
            return;
        }
        storageDeleted = true;
    }
    // `confirmed` keeps the password from being asked twice. After the profile goes, the current
    // user's profile is saved.
    if (settings::tools::HasUser(user) && (confirmed || ValidateUser(user, true))) {
        settings::removeUserProfile(user);
        settings::saveUserProfile(settings::get<CString>(keys::CurrentUser, settings::kCommonProfile));
    } else if (!storageDeleted) {
        RedrawNow();
        return;
    }
    const auto entry = std::find_if(m_userList.begin(), m_userList.end(),
                                    [&user](const auto& listed) { return listed.first == user; });
    if (entry != m_userList.end()) m_userList.erase(entry);
    // A copy is passed because FillUserList assigns its argument to m_userList.
    FillUserList(UserList(m_userList));
    RedrawNow();
}

bool CSettingsChooseUser::ValidateUser(const CString& user, bool deleteMode) {
    const Remembered previous = Remembered::now();
    // The warning's own flag: the page itself may be hidden.
    const bool warned = (m_SecurityWarning.GetStyle() & WS_VISIBLE) != 0;
    // The Windows mode is used only when the warning is hidden and `user` is a local account.
    const bool windowsMode = !warned && IsWindowsUserAccount(user);
    CString password;
    CString windowsPassword;
    if (!AskLogin(user, deleteMode, windowsMode, &password, &windowsPassword)) {
        previous.restore();
        return false;
    }
    try {
        while (true) {
            // The password and storage user are set before the device is made and the check
            // queued; every failing path below undoes them with restore().
            settings::set<CString>(keys::Password, password, settings::kCurrentUserProfile);
            SetStorageUserName(user);
            std::shared_ptr<Device> device = CreateTargetDevice();
            queueOperation(new CheckStorageCredentialsOperation(device, user, password));
            // Blocks until the queue is done, so the check's answer is ready in
            // credentialsCheckResult.
            waitOperationsDone();
            const int answer = credentialsCheckResult.load();
            if (answer == kCredentialsRefused) {
                // A refused password asks again with the same dialog; a cancel there ends the
                // log-on.
                if (AskLogin(user, deleteMode, windowsMode, &password, &windowsPassword)) continue;
                previous.restore();
                return false;
            }
            if (answer != kCredentialsAccepted) {
                // The storage could not be read: nobody is switched to.
                previous.restore();
                const CString error = popOperationError();
                if (!error.IsEmpty()) ShowMessage(error, CString(), kErrorBox, false, this);
                return false;
            }
            break;
        }
        // A delete only confirms the password: the previous identity comes back at once.
        if (deleteMode) {
            previous.restore();
            return true;
        }
        // A failed Windows switch warns, but the log-on still goes on.
        if (windowsMode && !switchToUser(user, windowsPassword))
            ShowMessage(u"MsgUserSecurityWarning", CString(), kWarningBox, true, this);
        // When `user` has no profile, the password and storage user stay set but no profile is
        // switched or reloaded.
        if (settings::tools::HasUser(user)) {
            // The entered password is the new user's: the previous profile
            // keeps its own.
            settings::set<CString>(keys::Password, previous.password, settings::kCurrentUserProfile);
            copyTargetSettingsTo(user);
            settings::set<CString>(keys::Password, password, settings::kCurrentUserProfile);
            ReloadMainWindow();
        }
        return true;
    } catch (const CEasyException& e) {
        trace(
            u"[ CSettingsChooseUser::ValidateUser ] <error> catch CEasyExceptoin during checking storage user "
            u"credentials. Error text: %s",
            e.GetText(false));
    } catch (const std::exception& e) {
        trace(u"[ CSettingsChooseUser::ValidateUser ] <error> no device to check the credentials on: %s",
              CString::fromUtf8(e.what()));
    }
    // Reached after any exception in the loop or the switch that follows it.
    previous.restore();
    return false;
}

void CSettingsChooseUser::OnAddUser() {
    UserList offered;
    for (const CString& account : localAccounts()) {
        const bool listed = std::any_of(m_userList.begin(), m_userList.end(),
                                        [&account](const auto& entry) { return entry.first == account; });
        if (!listed) offered.emplace_back(account, false);
    }
    // With no local account left to offer, no dialog is shown.
    if (offered.empty()) return;
    const CString rememberedUser = settings::get<CString>(keys::CurrentUser, settings::kCommonProfile);
    const CString rememberedPassword = currentProfileText(keys::Password);
    const CString rememberedStorageUser = GetStorageUserName();
    CString chosen;
    const bool ok = AskNewUser(offered, &chosen);
    // The dialog may have switched to the chosen user: the page only adds it.
    if (!settings::loadUserProfile(rememberedUser, false))
        settings::set<CString>(keys::CurrentUser, rememberedUser, settings::kCommonProfile);
    settings::set<CString>(keys::Password, rememberedPassword, settings::kCurrentUserProfile);
    SetStorageUserName(rememberedStorageUser);
    if (!ok || chosen.IsEmpty()) return;
    // Added with the false flag, so a later delete removes only its profile, never storage.
    m_userList.emplace_back(chosen, false);
    FillUserList(UserList(m_userList));
}

void CSettingsChooseUser::OnBrowseForStorage() {
    // Aborted before the dialog; after a cancel no new scan starts here.
    AbortSizeScan();
    if (!AskStorageLocation()) return;
    RefreshUserList();
    StartBackupSizeScan();
    ShowStorageLocation();
}

bool CSettingsChooseUser::AskLogin(const CString& user, bool deleteMode, bool windowsMode, CString* password,
                                   CString* windowsPassword) {
    return ShowUserLoginDialog(user, password, deleteMode, windowsMode, windowsPassword);
}

bool CSettingsChooseUser::AskNewUser(const UserList& users, CString* chosen) {
    CUserLoginDialog dialog(this);
    dialog.users = users;
    // The first offered account is preselected; OnAddUser calls this only with a non-empty list.
    dialog.userName = users.front().first;
    if (dialog.DoModal() != IDOK) return false;
    *chosen = dialog.userName;
    return true;
}

bool CSettingsChooseUser::AskStorageLocation() {
    CBrowseForStorage chooser(nullptr);
    return chooser.DoModal() == IDOK;
}

// Runs the operation modally, with `chained` also getting its events; DeleteUser counts only IDOK
// as success.
INT_PTR CSettingsChooseUser::RunInProgressDialog(AbstractOperation* operation, IBackupHandlerEvents* chained) {
    CProgressDialog dialog(this, operation, chained);
    return dialog.DoModal();
}

void CSettingsChooseUser::ReloadMainWindow() {
    if (CMainDialog* window = GetMainDialog()) {
        window->UpdateTexts();
        window->ReloadSettingsPages();
    }
}

std::vector<CWnd*> CSettingsChooseUser::RedrawnControls() {
    // The frames are left out: Paint draws them over the parent's background.
    return {&m_Browse, &m_AddUser, &m_StorageKind, &m_Storage, &m_Sizes, &m_SecurityWarning, &m_Users};
}

void CSettingsChooseUser::Paint() {
    PaintPageOnBackground(*this, GetParentBackground(), {&m_StorageFrame, &m_UsersFrame});
}

BOOL CSettingsChooseUser::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_SHOWWINDOW:
            *result = Default();
            if (m_bInitialized) OnShowWindow(wParam != 0);
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!m_bInitialized || !header || header->idFrom != IDC_USERS || header->code != NM_CLICK) break;
            const auto* click = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            // ptAction and the sub-item rectangles are both in the list's client coordinates.
            if (click->iItem >= 0) OnUserListClick(click->iItem, ColumnAt(click->iItem, click->ptAction));
            *result = 0;
            return TRUE;
        }
        default:
            break;
    }
    return CSettingsPage::OnWndMsg(message, wParam, lParam, result);
}

BOOL CSettingsChooseUser::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Only button clicks after initialization are handled here; everything else goes to CDialog.
    if (m_bInitialized && HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDC_BROWSE) {
            OnBrowseForStorage();
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_ADD_USER) {
            OnAddUser();
            return TRUE;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}

}  // namespace dialogs
