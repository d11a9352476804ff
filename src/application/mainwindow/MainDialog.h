#pragma once
// The program's main window: a modal dialog whose loop is the UI thread's
// only loop. It initialises the program in a fixed order of numbered steps,
// keeps the housekeeping timers, hides to the tray on Esc and the close box,
// goes invisible on the first exit request, backs up before the exit or the
// session end where the user asked for it, and closes for good on the second
// exit request or the application's exit event.
#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "application/dialogs/PopupProgressDlg.h"
#include "application/mainwindow/MainTabsDlg.h"
#include "application/mainwindow/MainWindow.h"
#include "application/mainwindow/TabCtrlEvents.h"
#include "application/settings/LangSettingsEvents.h"
#include "operations/DispatchingEventSink.h"
#include "operations/IBackupHandlerEvents.h"
#include "platform_gui/gdi/CGdiObject.h"
#include "platform_gui/ui/Broadcast.h"
#include "platform_gui/ui/CDialog.h"
#include "platform_gui/ui/CMenu.h"
#include "platform_gui/ui/DropFiles.h"
#include "prettyui/Background.h"
#include "prettyui/DIB.h"
#include "prettyui/MailItemEntry.h"
#include "prettyui/SkinButton.h"
#include "prettyui/StaticProgress.h"

class Device;

namespace dialogs {

class CMainDialog;
class CSplashDlg;

// The drive letter of a volume's device message: 'A' plus the lowest set bit
// of its unit mask among bits 0-25; 0 for another device or no such bit, and
// for a volume message too short to hold its mask.
char16_t VolumeDriveLetter(const DEV_BROADCAST_HDR& header);

// What the main window asks of the engine beneath it. The program's own
// (`EngineServices`) calls the operation queue, the icon cache, the drive
// checker and the application's events; tests give a double.
class MainDialogServices {
public:
    virtual ~MainDialogServices() = default;
    virtual void startOperationThread() = 0;
    virtual void loadIconCache() = 0;
    virtual void startDriveChecker() = 0;
    virtual void stopDriveChecker(bool wait) = 0;
    virtual bool nonScanOperationPending() = 0;
    virtual bool isOperationRunning() = 0;
    virtual void abortCurrentOperation(bool wait) = 0;
    virtual void clearOperationQueue(bool wait) = 0;
    // Pumps the UI thread's work while it waits.
    virtual void waitOperationsDone() = 0;
    // Backs up the backup list as the Start command does; false when no run
    // was started.
    virtual bool startBackup() = 0;
    // The application's instance and exit events; null when there is none.
    virtual HANDLE instanceEvent() = 0;
    virtual HANDLE exitEvent() = 0;
    // The page switch: the cached storage information dropped, the icon
    // cache saved, the restore page asked to reload for the current target
    // (also after every run). Doubles that do not look at page switches
    // leave them out; the engine's reads the storage into the restore page.
    virtual void dropCachedStorageInfo() {}
    virtual void saveIconCache() {}
    virtual void refreshStoragePage() {}
    // The oldest error text of the queue not yet taken; the engine's queue
    // unless a double answers.
    virtual CString popOperationError();
    // The type of the operation running, else of the first one queued; the
    // engine's queue unless a double answers.
    virtual int currentOperationType();
    // Whether the target is there: the drive checker's last answer (targets
    // that are not a drive) and a new device's answer (a drive target).
    // Doubles that do not look at the target answer "absent".
    virtual bool driveCheckerAnswer() { return false; }
    virtual bool isTargetDevicePresent() { return false; }
    // The start-up's log-on with the per-user instance, and the storage's
    // users: the window's own LogonAndActivate and UpdateUserList. Doubles of
    // tests that bring their user leave them out.
    virtual void logOn(CMainDialog&) {}
    virtual void listUsers(CMainDialog&) {}
    // The automation object offered on the session bus; throws
    // std::exception when it cannot be. Doubles of tests that serve no bus
    // leave it out.
    virtual void registerAutomationObject() {}
    // The update check started with the window as the one asked, and held
    // when the window goes invisible or closes. Doubles of tests that check
    // no updates leave them out.
    virtual void checkForUpdates(CMainDialog&) {}
    virtual void pauseUpdateChecks() {}
    // The reminder dialog run modally over `parent`: its answer, with the
    // postponement chosen (1-3, 0 for none) in `postpone`. Tests give a
    // double.
    virtual int runReminder(CWnd* parent, int& postpone);
    // The realtime change collector's flush: true with the changed paths in
    // `paths` when they are due; false without a collector.
    virtual bool flushRealtimeChanges(std::vector<CString>& paths);
    // The storage location chooser run modally: true when the user chose a
    // target. Doubles have nobody to ask and keep the target as it is.
    virtual bool chooseStorageLocation(CMainDialog&) { return true; }
};

// The engine's own services.
class EngineServices : public MainDialogServices {
public:
    void startOperationThread() override;
    void loadIconCache() override;
    void startDriveChecker() override;
    void stopDriveChecker(bool wait) override;
    bool nonScanOperationPending() override;
    bool isOperationRunning() override;
    void abortCurrentOperation(bool wait) override;
    void clearOperationQueue(bool wait) override;
    void waitOperationsDone() override;
    // The main window's Start command on its backup list.
    bool startBackup() override;
    HANDLE instanceEvent() override;
    HANDLE exitEvent() override;
    void dropCachedStorageInfo() override;
    void saveIconCache() override;
    void refreshStoragePage() override;
    bool driveCheckerAnswer() override;
    bool isTargetDevicePresent() override;
    void logOn(CMainDialog& window) override;
    void listUsers(CMainDialog& window) override;
    void registerAutomationObject() override;
    void checkForUpdates(CMainDialog& window) override;
    void pauseUpdateChecks() override;
    bool chooseStorageLocation(CMainDialog& window) override;
};

// False while the scheduled backup's storage-missing prompt is open, so a
// tick that reaches the schedule again only closes the prompt once the
// storage is there.
extern bool g_storagePromptClosed;

// Set once the program is really closing, never cleared in a run; the
// profile save loop stops once it is set, the timers then do nothing.
class AppClosingFlag {
public:
    operator bool() const { return value_.load(); }
    // Also tells the settings' save loop (settings::setApplicationExitFlag)
    // and the work that ends with the program (setProgramEnding).
    void set();
    // A process runs one main window; tests run several, one after another.
    void clearForNextRun();

private:
    std::atomic<bool> value_{false};
};
extern AppClosingFlag g_appClosing;

// The main window's background object: its header picture, while the
// window answers for the bottom band.
class CMainBackground : public PrettyUI::Controls::CBackground {
public:
    explicit CMainBackground(CMainDialog& owner);
    bool CopyBackground(PrettyUI::CDIB* target, const CRect& rect) override;
    PrettyUI::CDIB* Image() const { return m_spBackgroundImage.get(); }

private:
    CMainDialog& owner_;
};

class CMainDialog : public CDialog,
                    public ITabCtrlEvents,
                    public ILangSettingsEvents,
                    public IBackupHandlerEvents {
public:
    static constexpr UINT IDD = 4277;
    static constexpr UINT IDC_START = 4278;
    static constexpr UINT IDC_ADD_ITEM = 4279;
    static constexpr UINT IDC_DELETE_ITEM = 4280;
    static constexpr UINT IDC_STATIC_PROGRESS_EACH_ITEM = 4281;
    static constexpr UINT IDC_HELP = 4283;
    static constexpr UINT IDC_WIZARD = 4284;
    static constexpr UINT IDI_PROGRAM = 230;
    static constexpr UINT IDB_BACKGROUND = 4314;
    static constexpr UINT IDB_BACK_BOTTOM = 4081;
    static constexpr UINT IDB_WIZARD = 4475;
    static constexpr COLORREF kBackgroundColour = 0x919191;
    static constexpr int kMinimumHeight = 408;
    // The outer width when the background cannot tell it.
    static constexpr int kDefaultWidth = 521;

    // Told each numbered initialisation step as it begins (diagnostics and
    // tests); a step that throws is handled like any other failure there.
    using StepObserver = std::function<void(int step)>;

    // Null services: the engine's own.
    explicit CMainDialog(CWnd* parent = nullptr, MainDialogServices* services = nullptr);
    ~CMainDialog() override;

    void setStepObserver(StepObserver observer) { observer_ = std::move(observer); }

    bool IsInitialized() const { return m_initialized.load(); }
    bool IsCloseRequested() const { return m_closeRequested; }
    bool IsExitBackupStarted() const { return m_exitBackupStarted; }
    bool IsExitBackupDone() const { return m_exitBackupDone; }
    bool IsEndSessionAfterBackup() const { return m_endSessionAfterBackup; }
    bool IsLogoff() const { return m_logoff; }
    int RunTrigger() const { return m_runTrigger; }
    // The exit request (the tray's exit command, the exit event): the next
    // close makes the program invisible, or closes it when it is already.
    void RequestClose() { m_closeRequested = true; }

    // The tray icon, its menu and the window's visibility.
    static constexpr UINT IDI_TRAY_FRAME = 4103;
    static constexpr UINT ID_SHOW_PROGRAM = 4457;
    static constexpr UINT ID_CLOSE_PROGRAM = 4456;
    static constexpr UINT ID_START_WIZARD = 4476;
    // Adds the icon unless the program runs invisibly; the tray's answer is
    // not needed (a desktop without one leaves the program to be shown by
    // starting it again).
    void AddTrayIcon();
    // Deletes the icon and drops the menu, which the next request rebuilds.
    void RemoveTrayIcon();
    // The tooltip in the dictionary's language, and the menu dropped for the
    // next request to rebuild in it; adds the icon when it is not there.
    void RetextTrayIcon();
    // False when the tray refused the change.
    bool SetTrayIcon(HICON icon, const CString& tooltip);
    void StopTrayAnimation();
    void OnTrayAnimationTick();
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    void OnShowProgram();
    void OnCloseProgram();
    // Leaves invisible mode and shows the window; nothing while visible.
    void ShowMainWindow();
    // WM_UPDATE_AVAILABLE, sent by the update thread, which waits for the
    // answer.
    LRESULT OnUpdateAvailable();
    void OnHelp();
    // The tooltip as the tray's 128-unit field takes it: at most 127 units,
    // never half a surrogate pair.
    static CString TrayTipText(const CString& tooltip);
    // The animation's next frame is the program icon again; tests run
    // several windows, one after another.
    static void ForgetTrayFrameForNextRun();

    // Texts, layout and painting.
    // The user's language (loaded when it changed), then every text.
    void UpdateTexts();
    // The control's text and, when the entry gives one, its size (top-left
    // kept); a key not in the dictionary leaves the control as it is.
    void ApplyControlText(CWnd& control, const CString& key);
    void LayoutControls(int width, int height);
    // Our windows are frameless: the outer width is the header's width.
    int GetFixedWindowWidth() const;
    void SetWindowShape();
    // Top band from the header, bottom band from `m_dibBottom`; nothing for
    // the body between them.
    bool CopyBackground(PrettyUI::CDIB* target, const CRect& rect);
    static bool CopyBackgroundFrom(PrettyUI::CDIB* header, PrettyUI::CDIB& bottom, int clientHeight,
                                   PrettyUI::CDIB* target, const CRect& rect);
    // ILangSettingsEvents
    void OnLanguageChanged() override;
    void OnDateFormatChanged() override;
    // Acts once per process: the height fix and the texts after the first
    // housekeeping tick.
    void OnFirstHousekeepingTick();
    // A process runs one main window; tests run several, one after another.
    static void ForgetFirstTickForNextRun();

    // Pages and the idle display.
    void OnTabSelected(int index) override;
    void EndOperationDisplay();
    static CString GetRunTriggerLabel(int trigger);

    // The backup page and the settings pages re-read the current user's
    // profile: at start-up, after a user switch and after the wizard.
    void ReloadSettingsPages();

    // The restore page's contents.
    // Reads the storage into the restore page when the restore page shows
    // and the storage changed since it was last read, unless a run goes on.
    void RefreshStoragePage(const std::shared_ptr<Device>& device, const CString& user);
    // The same for the current profile's target and storage user.
    void RefreshStoragePageForTarget();
    // Empties the restore page and queues the format check and the list of
    // stored items; false when a run goes on or a reload is under way.
    bool LoadStorageContents(const std::shared_ptr<Device>& device, const CString& user);
    // The finished list's result (a vector of StoredItemEntry) kept as the
    // restore page's entries, which ShowStoredItems makes its rows.
    void TakeStoredItems(const std::any& result);
    void ShowStoredItems();
    // WM_REENCRYPT_STORAGE: the storage stored anew under the user's present
    // encryption settings and password; a failure to build it is shown.
    LRESULT OnReencryptStorage();

    // Users and the target's state.
    // Makes sure this is the user's only instance and logs the user on where
    // the profile is missing or the common profile asks for a password;
    // returns when the window may go on, or when a request to close the
    // program ended the log-on (m_closedAtLogOn), else ends the process.
    void LogonAndActivate();
    // Lists the storage's users (the list reaches `m_users` with the
    // operation's end) and returns once the queue is idle; false when the
    // operation could not be built.
    bool UpdateUserList();
    // Appends the local profiles' users, then the logged-on account, each
    // as (name, false) unless that very pair is there already.
    static void MergeLocalUsers(std::vector<std::pair<CString, bool>>& users);
    // The general page's "Process Only New Files" choice, the backup list
    // and the current user's profile file.
    void SaveUserSettings();
    // Judges whether the target is there and whether it changed; a change
    // drops what is known of the storage and reloads the restore page.
    void CheckTargetState();
    LRESULT OnRefreshState();
    // Whether a device message is about the drive of the user's target.
    bool IsTargetDriveEvent(const DEV_BROADCAST_HDR* header);
    // A device removal: the storage seen on the target drive is stale.
    void OnTargetDeviceChange(const DEV_BROADCAST_HDR* header);
    // The first target check of a process never raises the window; tests
    // run several windows, one after another.
    static void ForgetFirstTargetCheckForNextRun();

    // Timers, the backup modes and the realtime flush.
    // True when the tick was handled: a reminder or schedule checked, or a
    // mode other than manual; false while a run other than a scan goes on,
    // the reminder is open or the mode is manual.
    bool CheckBackupMode();
    bool IsReminderDue();
    void ShowReminder();
    bool IsScheduledBackupDue();
    // Starts the scheduled backup, or prompts while its storage is missing.
    void RunScheduledBackup();
    // The collected changes backed up in realtime mode, else dropped; nothing
    // while a run goes on or the restore page is busy.
    void FlushRealtimeChanges();
    // The file rows' icons, and the item monitor told of rows it does not
    // watch yet; always true.
    bool RefreshItemStates();

    // Runs.
    // The checked rows of the current page's list: their paths in row order
    // into `items`, path to row into `m_itemRows`; both empty on other pages.
    void CollectSelectedItems(std::vector<CString>& items);
    // The backup list for the wizard and the add-item dialog: every mail row
    // (checked or not) appended to `specials`, the paths of the other checked
    // rows appended to `files`, which is then sorted.
    void GetBackupItems(std::vector<CString>& files, std::vector<MailItemEntry>& specials) const;
    // Start, or Cancel while a run goes on (command 4278).
    void OnStart();
    // Queues a backup of `items` (page 0, or an automatic run) or a restore
    // (page 1; into `restoreTarget` unless empty, which takes exactly one
    // item). False when the user cancelled or nothing was to run; throws
    // what building the operations throws, after leaving the running display.
    bool RunOperation(const std::vector<CString>& items, bool quiet, const CString& restoreTarget);
    // `time` becomes the version to restore (every bit set: the newest);
    // false when there is none or the user chose none.
    bool ChooseRestoreVersion(const std::vector<CString>& items, LONGLONG& time, IBackupHandlerEvents* sink);
    // A versions query shows its progress in the status line, and its end is
    // no run's end: once it has ended, a window with no run going hides the
    // line again.
    void EndVersionQuery();
    void BeginOperationDisplay(bool startTrayTimer);
    void UpdateStartButtonText();
    // Removes the list progress entries of the current page.
    void ClearProgressEntries();
    // Before the window is shown: the clock of the event throttle.
    void SetEventClock(DispatchingEventSink::Clock clock);

    // Removable drives. WM_DEVICECHANGE: once initialised, a volume's arrival
    // or its removal; what they throw is dropped.
    LRESULT OnDeviceChange(WPARAM eventType, LPARAM data);
    // A flash drive (no flags) joins the flash-drive set; the target drive
    // holding a storage starts the automatic backup of the checked rows when
    // the user asked for it; the target drive's arrival checks the target.
    void OnDeviceArrival(const DEV_BROADCAST_HDR* header);

    // The window as the sink of its runs (worker thread). Nothing passes
    // before the window is initialised.
    void onProgress(const CString& text, ULONGLONG done, ULONGLONG total) override;
    void onStatus(const CString& text) override;
    void onFinished(AbstractOperation* operation) override;
    void runSync(Functor* functor) override;
    // The same events once carried to the UI thread.
    void OnSinkProgress(const CString& text, ULONGLONG done, ULONGLONG total);
    void OnSinkStatus(const CString& text);
    void OnSinkFinished(int operationType);
    // The users of a finished user list, carried to the UI thread (worker
    // thread; the list is read while the operation lives).
    void PostUserList(AbstractOperation& operation);
    // A user list's end, also while the window initialises: the local users
    // are merged in and the result becomes `m_users`.
    void OnUserListFinished(std::vector<std::pair<CString, bool>> users);

    // Editing the backup list from outside its page.
    // WM_ADD_BACKUP_ITEM: the path (the sender keeps its text) added to the
    // backup page checked, the window brought up on that page.
    LRESULT OnAddBackupItem(WPARAM wParam);
    // WM_REMOVE_BACKUP_ITEMS: the paths joined by "|" (the sender keeps the
    // text) leave the list and are deleted from the storage.
    LRESULT OnRemoveBackupItems(WPARAM wParam);
    // Whether the storage holds the path as a file of the file-type
    // collection.
    bool IsTypeCollectionStored(const CString& path);
    // The "Delete item" command (4280) of the backup and the restore page.
    void OnDeleteItems();
    // WM_MONITORED_PATH_CHANGED: the changed path (a copy the post handed
    // over) refreshes the icon of its row and, in realtime mode, goes to the
    // change collector when a checked row covers it.
    LRESULT OnMonitoredPathChanged(WPARAM wParam);
    // WM_DROPFILES: the dropped files join the backup list checked, unless
    // a run other than a scan goes on.
    void OnDropFiles(HDROP drop);

    // Requests from outside, the wizard and the add-item command.
    // WM_START_BACKUP_NOW: once the queue is idle, the backup list backed up
    // as an automatic run.
    LRESULT OnStartBackupNow();
    // Waits until the queue is idle and the ends of the runs it ran are
    // handled, before a run of another kind starts.
    void WaitForRunsEnded();
    // WM_MAKE_BACKUP: the paths joined by "|" (the sender keeps the text)
    // backed up in a quiet run from the backup page.
    LRESULT OnMakeBackup(WPARAM wParam);
    // Backs the item paths up in a quiet run; a file whose type the file-type
    // collection backs up, and that no checked row covers, goes by its
    // collection path.
    void BackupPaths(std::vector<CString> paths);
    // WM_RESTORE_TO_DROP_TARGET: the restore page's row restored to where
    // its drag staged it; S_OK once restored, else E_FAIL.
    LRESULT OnRestoreToDropTarget(WPARAM row);
    // WM_ASK_BACKUP_ALL: with the file-type collection checked, asks whether
    // to back everything up now.
    LRESULT OnAskBackupAll();
    LRESULT OnShowWizard();
    // WM_SHOW_WIZARD_FOR_ITEM: the window shown, then the wizard; the
    // sender's text is not read.
    LRESULT OnShowWizardForItem();
    // Commands 4284 (the wizard button) and 4476 (the tray menu).
    void OnWizardCommand();
    // Runs the backup wizard on the current user's settings and applies a
    // finished wizard's record to the profile and the backup list; nothing
    // while the wizard is open already or a run other than a scan goes on.
    void RunWizard();
    // Command 4279: the add-item dialog on the backup list's checked rows
    // and mail rows; on OK the list follows its choice.
    void OnAddItemsCommand();

    // Members other parts of the window rely on, in the window's order.
    CMainBackground m_background;
    CMainTabsDlg m_tabs;
    PrettyUI::Controls::CSkinButton m_btnStart;
    PrettyUI::Controls::CSkinButton m_btnAddItem;
    PrettyUI::Controls::CSkinButton m_btnDeleteItem;
    PrettyUI::CStaticProgress m_ProgressEachItem;
    PrettyUI::Controls::CSkinButton m_btnHelp;
    PrettyUI::Controls::CSkinButton m_btnWizard;
    PrettyUI::CDIB m_dibBottom;
    HICON m_hIcon = nullptr;
    CBrush m_bkBrush;
    CString m_reencryptOldPassword;
    bool m_reencryptConfirm = true;
    CString m_targetPath;
    CString m_progressText;
    CString m_statusText;
    std::atomic<bool> m_initialized{false};
    bool m_storageChanged = true;
    bool m_quietRun = false;
    bool m_targetPresent = false;
    bool m_loadingStorage = false;
    bool m_reminderShowing = false;
    bool m_closeRequested = false;
    // A request to close the program came while the user was asked to log on.
    bool m_closedAtLogOn = false;
    bool m_scheduleChanged = false;
    // The storage prompt was closed because the target came.
    bool m_storageArrived = false;
    bool m_exitBackupStarted = false;
    bool m_endSessionAfterBackup = false;
    bool m_logoff = false;
    bool m_exitBackupDone = false;
    // The user's settings were saved by a session-end question that let the
    // session end.
    bool m_endSessionQueried = false;
    // A fresh account found no removable drive for its target: the first
    // backup asks where to go first.
    bool m_chooseTargetFirst = false;
    // The desktop took the tray icon: a hidden window can be found there.
    bool m_inTray = false;
    // The user was told once that the program runs on without a tray.
    bool m_toldNoTray = false;
    int m_currentPage = 0;
    ULONGLONG m_progressTotal = 0;
    ULONGLONG m_progressDone = 0;
    std::map<CString, int> m_itemRows;
    int m_lastOperationType = 0;
    int m_reminderState = 0;
    int m_runTrigger = 0;
    std::vector<std::pair<CString, bool>> m_users;
    CMenu m_trayMenu;
    ULONGLONG m_runStartTime = 0;
    // Shown while the queue starts and the icons load (steps 6-9); null
    // otherwise and always in invisible mode.
    std::unique_ptr<CSplashDlg> m_splash;
    // Installed as the popup progress while the window lives.
    CPopupProgressDlg m_popupProgress;

protected:
    BOOL OnInitDialog() override;
    // Enter never closes the window.
    void OnOK() override {}
    void OnCancel() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // False when the tick ends without the default processing.
    bool OnTimer(UINT_PTR id);
    // WM_ERASEBKGND, WM_NCACTIVATE, WM_SHOWWINDOW, WM_ACTIVATEAPP and the
    // tray's messages and commands; false: not one.
    bool OnTrayMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    LRESULT OnQueryEndSession(LPARAM lParam);
    void OnEndSession(BOOL ending);

private:
    void reach(int step);
    // Steps 4 to 21; what they throw ends the program.
    void initialiseGuarded();
    void failInitialisation(const CString& text);
    // Step 13: the buttons, the status line, the tab container with its
    // pages loaded from the user's profile, page 0.
    void CreatePages();
    // The user's "Backup Mode" is 4 and the common profile allows `bit`.
    static bool backupBeforeEndAllowed(int bit);
    void CommonTickChecks();
    void ReallyClose();
    // The window back from the tray: the marks of an exit cleared.
    void RestoreFromTray();
    // Without a tray a hidden window leaves no trace: the first time it
    // hides, the user is told how to get it back and how to end the program.
    void TellRunningWithoutTray();
    // False when the user was asked for the first target and chose none.
    // Start, the file manager's requests and the schedule ask; a realtime
    // run and one at the program's end ask nobody.
    bool FirstTargetChosen();
    // The schedule's run asks as the storage prompt would.
    bool ScheduledTargetChosen();
    void ShowTrayMenu();
    // Window messages of the texts, layout and painting; false: not one.
    bool OnDisplayMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    void OnSizing(UINT edge, RECT& rect);
    void OnSize(UINT type, int width, int height);
    LRESULT OnNcHitTest(LPARAM lParam);
    void OnPaint();
    void Redraw();
    // Step 13's part: the bottom band, the texts, the size and the layout.
    void ApplyInitialLook();
    // Runs.
    // The current page's list; null where the page has none.
    PrettyUI::CBackupItemsList* CurrentList();
    // The list's mark of a run it takes part in.
    void SetListMark(bool running);
    void HideProgressLine();
    // The idle display, the status line hidden and the list mark cleared.
    void LeaveRunningDisplay();
    // Asks the user to close Outlook while it runs; false: cancelled.
    bool Outlook97Closed();
    void QueueBackup(const std::vector<CString>& items, int trigger);
    bool QueueRestore(const std::vector<CString>& items, const CString& restoreTarget);
    void CreateEventSink();
    void OnOpProgress();
    void OnOpStatusText();
    void OnOpFinished();
    void FinishWithoutError(int type);
    void MarkUserBackedUp(const CString& user);
    // The backup before the session end or the exit has finished.
    void EndExitBackup();
    void QueueReencryption();
    // After the wizard stored a new password: a storage on the target takes
    // it too, so that the next backup's password check does not refuse it;
    // re-encrypted under it when the user wants that and it can be, else
    // with its password record written anew. Returns once that has run.
    void ChangeStoragePassword(const CString& oldPassword);
    // After a run or a change of the target: the restore page read again
    // when it needs it; a target that cannot be built is shown.
    void ReloadRestorePage();
    // The arrival's flash-drive set and automatic backup.
    void OnVolumeArrival(const DEV_BROADCAST_HDR& header);
    // Messages of the backup list's editing; false: not one.
    bool OnBackupListMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Messages of the requests from outside and the wizard; false: not one.
    bool OnRequestMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // The add-item dialog's choice applied to the list.
    void ApplyAddedItems(const std::vector<CString>& paths, const std::vector<MailItemEntry>& entries,
                         const std::vector<int>& mailRows, std::set<int> checkedRows);
    // The finished wizard's record applied to the list (rows, mail rows,
    // paths), which is then sorted and saved.
    void ApplyWizardItems(const std::vector<CString>& paths, const std::vector<MailItemEntry>& mailItems);
    // One pack of the format check and the delete of `items`.
    void QueueDelete(const std::vector<CString>& items, int trigger);

    MainDialogServices& services_;
    StepObserver observer_;
    DispatchingEventSink::Clock m_eventClock = &DispatchingEventSink::steadyMilliseconds;
    std::unique_ptr<DispatchingEventSink> m_eventSink;
    // Between the start of a run's display and its end.
    bool m_runDisplayShown = false;
};

// The main window while it exists, else null. Use it on the UI thread only;
// other threads reach the window through PostToMainDialog.
CMainDialog* GetMainDialog();
// Posts to the main window from any thread; dropped (FALSE) once the window
// is gone.
BOOL PostToMainDialog(UINT message, WPARAM wParam, LPARAM lParam);

// Posts WM_MONITORED_PATH_CHANGED with a copy of the path that the message
// owns: the handler frees it, and so does a failed post or the end of the
// window with the message still queued. Any thread (another thread's post
// reaches the window through the UI dispatcher); FALSE when dropped.
BOOL PostMonitoredPathChanged(const CString& path);
// The copies handed over and not yet taken or dropped.
size_t PendingMonitoredPaths();
// Frees them all: their window is gone.
void DropMonitoredPaths();

// Set while the backup wizard runs: a second request meanwhile is ignored.
extern bool g_wizardRunning;

// Whether a checked row of the backup list starts with `text`; without the
// window, whether the saved list holds exactly `text` checked.
bool IsItemInBackupList(const CString& text);

// Builds the program's main window for the application object.
std::unique_ptr<application::MainWindow> makeMainDialog();

}  // namespace dialogs
