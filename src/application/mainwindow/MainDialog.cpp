/*
 * Implements the program's main window: it registers the window's dialog template once, maps the
 * engine's global operation queue, drive checker, icon cache and application events onto
 * `MainDialogServices`, and runs start-up as numbered steps reported to an optional observer.
 * Closing goes through `OnCancel`, which hides, goes invisible or calls `ReallyClose` depending on
 * the exit request, the closing flag and any backup owed before the exit. `mainDialog` and the
 * atomic `mainDialogWindow` are the shared state other code uses to reach the window. They are set
 * as the window starts and cleared as it goes, so late callers find null rather than a dead
 * object.
 */
#include "application/mainwindow/MainDialog.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "application/automation/AutomationServer.h"
#include "application/mainwindow/SettingsPagesAccess.h"
#include "application/program/BrimvelApp.h"
#include "application/program/PrivateMessages.h"
#include "application/program/RealtimeAppLayer.h"
#include "application/program/SplashDlg.h"
#include "application/update/AutoUpdate.h"
#include "backup/IconStorage.h"
#include "devices/DriveChecker.h"
#include "operations/Functor.h"
#include "operations/OperationQueue.h"
#include "platform/messages/MessageBoxService.h"
#include "platform/process/Event.h"
#include "platform_gui/resources/Resources.h"
#include "platform_gui/session/SessionEnd.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/ProfileManager.h"
#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "shared/Assertion.h"
#include "shared/EasyException.h"
#include "shared/ProcessFlags.h"
#include "xml/DOMImplementationLoader.h"

namespace dialogs {

namespace {

// Shown by `failInitialisation` when start-up throws something that is neither a `CEasyException`
// nor a `std::exception`.
constexpr char16_t kFatalText[] =
    u"[ FATAL ERROR ] Error occured during initialization process. Please contact developers. Application wiil be "
    u"closed.";
// The registered template's size; every button's rectangle lies in its bottom band, with y from
// 376 to 400 of 408 and x up to 506 of 517.
constexpr int kWindowWidth = 517;
constexpr int kWindowHeight = 408;
// `ReallyClose` waits at most 50 steps of 10 ms, so 500 ms in all, for profile save threads before
// it ends the dialog, whether or not they finished.
constexpr auto kSaveWaitStep = std::chrono::milliseconds(10);
constexpr int kSaveWaitSteps = 50;

// The last constructed window, used on the UI thread only; the destructor and WM_DESTROY clear it
// only while it still points at that window, so a newer window's entry survives an older one's
// end.
CMainDialog* mainDialog = nullptr;
// The window other threads post to: cleared on the UI thread when the window
// goes, so a late post is dropped instead of reaching a dead object.
std::atomic<HWND> mainDialogWindow{nullptr};

// Called from every constructor; the static lambda runs once per process, so only the first window
// registers the template.
void registerTemplate() {
    using platform::gui::DialogItem;
    static const bool registered = [] {
        // Visible, tab-stop, owner-drawn buttons; the Wizard item is built separately without
        // WS_VISIBLE and with BS_ICON, so it stays hidden until step 22 of `OnInitDialog` shows
        // it.
        auto button = [](UINT id, RECT rect, const char16_t* text) {
            return DialogItem{id, WC_BUTTON, rect, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, text};
        };
        // Where the layout puts them once the window knows its size; until
        // then out of the way in the bottom band.
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            CMainDialog::IDD,
            {kWindowWidth, kWindowHeight},
            WS_POPUP | WS_MINIMIZEBOX | WS_SYSMENU,
            {button(CMainDialog::IDC_START, {392, 376, 506, 400}, u"Start"),
             button(CMainDialog::IDC_ADD_ITEM, {12, 376, 112, 400}, u"Add"),
             button(CMainDialog::IDC_DELETE_ITEM, {118, 376, 218, 400}, u"Delete"),
             button(CMainDialog::IDC_HELP, {224, 376, 284, 400}, u"Help"),
             DialogItem{
                 CMainDialog::IDC_WIZARD, WC_BUTTON, {290, 376, 386, 400}, BS_OWNERDRAW | BS_ICON, 0, u"Wizard"}}});
        return true;
    }();
    (void)registered;
}

// Adapts the dialog to `application::MainWindow`; the dialog is built with no parent and null
// services, so it uses the engine's own.
class MainDialogWindow final : public application::MainWindow {
public:
    INT_PTR DoModal() override { return dialog_.DoModal(); }
    HWND GetSafeHwnd() const override { return dialog_.GetSafeHwnd(); }

private:
    CMainDialog dialog_;
};

}  // namespace

AppClosingFlag g_appClosing;

// The atomic value is stored first, then the settings' exit flag and the program-ending flag
// follow; `clearForNextRun` undoes all three in the same order.
void AppClosingFlag::set() {
    value_ = true;
    settings::setApplicationExitFlag(true);
    setProgramEnding(true);
}

void AppClosingFlag::clearForNextRun() {
    value_ = false;
    settings::setApplicationExitFlag(false);
    setProgramEnding(false);
}

void EngineServices::startOperationThread() {
    ::startOperationThread();
}

void EngineServices::loadIconCache() {
    iconStorage().load();
}

void EngineServices::startDriveChecker() {
    CDriveChecker::Start();
}

// `CDriveChecker::Stop` takes the inverse of `wait`: `wait` true passes false.
void EngineServices::stopDriveChecker(bool wait) {
    CDriveChecker::Stop(!wait);
}

bool EngineServices::nonScanOperationPending() {
    return ::nonScanOperationPending();
}

bool EngineServices::isOperationRunning() {
    return ::isOperationRunning();
}

void EngineServices::abortCurrentOperation(bool wait) {
    ::abortCurrentOperation(wait);
}

void EngineServices::clearOperationQueue(bool wait) {
    ::clearOperationQueue(wait);
}

void EngineServices::waitOperationsDone() {
    ::waitOperationsDone();
}

// Null without a window, which is then reported as no run. `OnStart` returns nothing, so whether a
// run began is judged from the queue holding a non-scan operation afterwards. `OnCancel` goes on
// closing when this is false.
bool EngineServices::startBackup() {
    CMainDialog* dialog = GetMainDialog();
    if (!dialog) return false;
    dialog->OnStart();
    return ::nonScanOperationPending();
}

CString MainDialogServices::popOperationError() {
    return ::popOperationError();
}

void EngineServices::registerAutomationObject() {
    application::RegisterAutomationObject();
}

void EngineServices::checkForUpdates(CMainDialog& window) {
    application::CAutoUpdate::CheckNow(&window);
}

void EngineServices::pauseUpdateChecks() {
    application::CAutoUpdate::Pause();
}

// Both event getters answer null while there is no application object.
HANDLE EngineServices::instanceEvent() {
    application::CBrimvelApp* app = application::GetApp();
    return app ? app->instanceEvent() : nullptr;
}

HANDLE EngineServices::exitEvent() {
    application::CBrimvelApp* app = application::GetApp();
    return app ? app->exitEvent() : nullptr;
}

namespace {
// Built on first use and shared by every window constructed without services.
MainDialogServices& engineServices() {
    static EngineServices services;
    return services;
}
}  // namespace

// Services passed in are held by reference, so they must outlive the window. The popup progress is
// installed here, and the destructor uninstalls it only if it is still this window's.
CMainDialog::CMainDialog(CWnd* parent, MainDialogServices* services)
    : CDialog(IDD, parent),
      m_background(*this),
      m_hIcon(::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(IDI_PROGRAM))),
      m_bkBrush(kBackgroundColour),
      services_(services ? *services : engineServices()) {
    registerTemplate();
    mainDialog = this;
    installPopupProgress(&m_popupProgress);
}

CMainDialog::~CMainDialog() {
    if (mainDialog == this) mainDialog = nullptr;
    if (installedPopupProgress() == &m_popupProgress) installPopupProgress(nullptr);
}

void CMainDialog::reach(int step) {
    if (observer_) observer_(step);
}

// `mainDialogWindow` is set and the event sink created before the guarded steps, so the operation
// thread started at step 7 can already post to the window and report to it.
BOOL CMainDialog::OnInitDialog() {
    reach(1);
    CDialog::OnInitDialog();
    DragAcceptFiles(m_hWnd, TRUE);
    mainDialogWindow = m_hWnd;
    CreateEventSink();
    if (auto* source = platform::gui::sessionEndSource()) source->setReceiver(m_hWnd);
    initialiseGuarded();
    // A close requested during log-on ends the window here. Step 22 is never reached, so
    // `m_initialized` stays false; `OnQueryEndSession` then falls straight to `Default`, and
    // `OnCancel` saves nothing.
    if (m_closedAtLogOn) {
        // Nobody logged on: there is nothing of a user's to save, and the
        // window ends before it shows.
        m_closeRequested = true;
        ReallyClose();
        return TRUE;
    }
    reach(22);
    m_btnWizard.ShowWindow(SW_SHOW);
    m_initialized = true;
    return TRUE;
}

// Each `reach` comes before its step, so an observer that throws at step N stops start-up before
// step N and goes through the same catch as a failing step.
void CMainDialog::initialiseGuarded() {
    try {
        reach(4);
        reach(5);
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
        // The splash exists only in visible mode. It is dropped after the icon cache loads, or by
        // `failInitialisation` if an earlier step throws, so it never stays over the error
        // message.
        if (!isInvisibleMode()) m_splash = CSplashDlg::ShowCentred();
        reach(7);
        services_.startOperationThread();
        reach(8);
        services_.loadIconCache();
        m_splash.reset();
        reach(10);
        services_.logOn(*this);
        // `logOn` may set `m_closedAtLogOn`; the remaining steps are skipped and `OnInitDialog`
        // closes the window.
        if (m_closedAtLogOn) return;
        reach(11);
        services_.startDriveChecker();
        reach(12);
        if (application::RealtimeAppLayer* layer = application::GetRealtimeLayer()) layer->UpdateBackupFilter();
        reach(13);
        CreatePages();
        reach(14);
        services_.listUsers(*this);
        reach(15);
        services_.registerAutomationObject();
        reach(16);
        services_.checkForUpdates(*this);
        reach(17);
        // Posted rather than called, so the target check runs from the modal loop after
        // `OnInitDialog` has returned.
        PostMessage(WM_REFRESH_STATE, 0, 0);
        reach(18);
        // Only a user's profile holds a job for the wizard and a backup mode.
        const bool userProfile = settings::isUserProfileCurrent();
        if (userProfile &&
            settings::get<bool>(settings::keys::ShowWizardAtFirstStart, settings::kCurrentUserProfile)) {
            // The flag is cleared before the wizard is posted, so the wizard opens on the first
            // start only, even if it is never finished.
            settings::set<bool>(settings::keys::ShowWizardAtFirstStart, false, settings::kCurrentUserProfile);
            // The target is the letter the first removable drive will get:
            // without such a drive there is nothing to back up to yet.
            m_chooseTargetFirst = settings::get<settings::backup_target_type>(settings::keys::BackupTargetType,
                                                                               settings::kCurrentUserProfile) ==
                                      settings::TARGET_DRIVE &&
                                  !services_.isTargetDevicePresent();
            PostMessage(WM_SHOW_WIZARD, 0, 0);
        }
        reach(19);
        SetTimer(TIMER_HOUSEKEEPING, kHousekeepingPeriod, nullptr);
        SetTimer(TIMER_IDLE_COUNTER, kIdleCounterPeriod, nullptr);
        reach(20);
        // The common profile always counts as manual; only the realtime and after-start modes post
        // an immediate backup.
        const auto mode = userProfile ? settings::get<settings::backupmode>(settings::keys::BackupMode,
                                                                             settings::kCurrentUserProfile)
                                      : settings::BACKUP_MANUAL;
        if (mode == settings::BACKUP_REALTIME || mode == settings::BACKUP_AFTER_START)
            PostMessage(WM_START_BACKUP_NOW, 0, 0);
        reach(21);
        if (application::RealtimeAppLayer* layer = application::GetRealtimeLayer()) layer->updateRealtimeMonitors();
        SetTimer(TIMER_ITEM_STATES, kItemStatesPeriod, nullptr);
    } catch (const CEasyException& e) {
        failInitialisation(e.GetText(true));
    } catch (const std::exception& e) {
        failInitialisation(CString::fromUtf8(e.what()));
    } catch (...) {
        failInitialisation(kFatalText);
    }
}

void CMainDialog::CreatePages() {
    const struct {
        PrettyUI::Controls::CSkinButton& button;
        UINT id;
    } buttons[] = {{m_btnStart, IDC_START},
                   {m_btnAddItem, IDC_ADD_ITEM},
                   {m_btnDeleteItem, IDC_DELETE_ITEM},
                   {m_btnHelp, IDC_HELP},
                   {m_btnWizard, IDC_WIZARD}};
    for (const auto& bound : buttons) {
        // A button whose window already exists is not subclassed again. A failed subclass posts
        // WM_CLOSE as an exit request and returns before the progress line and the tab container
        // are created.
        if (!bound.button.GetSafeHwnd() && !bound.button.SubclassDlgItem(bound.id, this)) {
            m_closeRequested = true;
            PostMessage(WM_CLOSE, 0, 0);
            return;
        }
    }
    // Hidden until an operation shows it; the layout gives it its place.
    m_ProgressEachItem.Create(nullptr, u"ProgressEachItem", WS_CHILD, CRect(), this, IDC_STATIC_PROGRESS_EACH_ITEM);
    m_btnWizard.SetImage(IDB_WIZARD, PrettyUI::CDIB::SIT_PNG);
    BRIMVEL_REQUIRE(m_tabs.Create(CMainTabsDlg::IDD, this), "m_tabs.Create");
    m_tabs.ShowWindow(SW_SHOW);
    // The tab listener and the language listener are set before the pages load, so changes during
    // loading reach this window.
    m_tabs.m_tabListener = this;
    SettingsPagesAccess* pages = installedSettingsPagesAccess();
    if (pages) pages->SetLanguageListener(this);
    // Until a user has logged on, the current profile is the common one,
    // which holds no user's list: the pages stay empty and nothing of theirs
    // is written back.
    if (settings::isUserProfileCurrent()) ReloadSettingsPages();
    ApplyInitialLook();
    m_tabs.SelectTab(0);
}

void CMainDialog::ReloadSettingsPages() {
    m_tabs.m_BackupTab.LoadList();
    if (SettingsPagesAccess* pages = installedSettingsPagesAccess()) pages->ReloadPages();
}

// `g_appClosing` is set before WM_CLOSE is posted, so `OnCancel` skips the hide and invisible
// branches and goes to `ReallyClose`.
void CMainDialog::failInitialisation(const CString& text) {
    // A failing step does not leave the splash over the message.
    m_splash.reset();
    ShowMessage(text, CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, false, this);
    g_appClosing.set();
    m_closeRequested = true;
    PostMessage(WM_CLOSE, 0, 0);
}

// Both conditions must hold: the user's backup mode is on-shutdown, and the common profile's bit
// mask contains `bit` (BOS_PROGRAM_EXIT or BOS_SESSION_END).
bool CMainDialog::backupBeforeEndAllowed(int bit) {
    if (settings::get<settings::backupmode>(settings::keys::BackupMode, settings::kCurrentUserProfile) !=
        settings::BACKUP_ON_SHUTDOWN) {
        return false;
    }
    return (settings::get<settings::BosMode>(settings::keys::ConfigBackupOnShutdown, settings::kCommonProfile) & bit) !=
           0;
}

// Without a backup owed: with no exit request the window only hides; the first exit request makes
// it invisible; the next close, or any close once `g_appClosing` is set, calls `ReallyClose`. An
// owed exit backup runs once, and its end closes the window again.
void CMainDialog::OnCancel() {
    if (m_initialized) SaveUserSettings();
    if (!g_appClosing) {
        if (!m_exitBackupStarted && !m_exitBackupDone && backupBeforeEndAllowed(settings::BOS_PROGRAM_EXIT)) {
            ShowWindow(SW_RESTORE);
            // Earlier runs are waited for, so the exit backup does not start beside a run of
            // another kind.
            WaitForRunsEnded();
            m_runTrigger = 1;
            // Start and Delete act on the page shown: the backup list must be it.
            m_tabs.SelectTab(0);
            m_exitBackupStarted = true;
            // The end of that run closes the window again.
            if (services_.startBackup()) return;
            // No run started, so the close goes on as though no backup were owed.
            m_exitBackupStarted = false;
        }
        if (!m_closeRequested) {
            ShowWindow(SW_HIDE);
            TellRunningWithoutTray();
            return;
        }
        if (!isInvisibleMode()) {
            services_.pauseUpdateChecks();
            setInvisibleMode(true);
            RemoveTrayIcon();
            ShowWindow(SW_HIDE);
            return;
        }
    }
    ReallyClose();
}

// The order matters. The running operation is aborted and waited for, and `g_appClosing` is set
// before the save-thread wait, so the save loop sees it and stops.
void CMainDialog::ReallyClose() {
    services_.pauseUpdateChecks();
    KillTimer(TIMER_HOUSEKEEPING);
    setProgramEnding(true);
    if (services_.isOperationRunning()) services_.abortCurrentOperation(true);
    services_.stopDriveChecker(false);
    RemoveTrayIcon();
    g_appClosing.set();
    for (int i = 0; i < kSaveWaitSteps && xml::profileSaveThreads().load() > 0; ++i)
        std::this_thread::sleep_for(kSaveWaitStep);
    EndDialog(IDCANCEL);
}

// Returning 0 holds the session while the backup the user accepted runs. Declining aborts an exit
// backup already started and lets the session end through `Default`.
LRESULT CMainDialog::OnQueryEndSession(LPARAM lParam) {
    if (!m_initialized) return Default();
    SaveUserSettings();
    m_endSessionQueried = true;
    if (!m_exitBackupDone && backupBeforeEndAllowed(settings::BOS_SESSION_END)) {
        // The log-off bit of `lParam` is kept for the backup's end.
        m_logoff = (static_cast<uint64_t>(lParam) & ENDSESSION_LOGOFF) != 0;
        const int answer =
            ShowMessage(u"MsgWantBackupOnShutdown", CString(), MSG_BUTTONS_OKCANCEL | MSG_ICON_QUESTION, true, this);
        if (answer == MSG_RESULT_FIRST) {
            if (!m_exitBackupStarted) {
                m_exitBackupStarted = true;
                m_endSessionAfterBackup = true;
                m_runTrigger = 1;
                m_tabs.SelectTab(0);
                services_.startBackup();
            }
            // The end of the run ends the session itself; until then the
            // session goes on, and what changes meanwhile is saved again.
            m_endSessionQueried = false;
            return 0;
        }
        m_endSessionAfterBackup = false;
        if (m_exitBackupStarted && services_.nonScanOperationPending()) services_.abortCurrentOperation(true);
    }
    return Default();
}

void CMainDialog::OnEndSession(BOOL ending) {
    // The mark is cleared whether or not the session really ends; a cancelled end returns here.
    const bool queried = std::exchange(m_endSessionQueried, false);
    if (!ending) return;
    // Where the desktop only says that the session ends (logind), nothing
    // has saved yet, and the process may be killed once this returns.
    if (m_initialized && !queried) SaveUserSettings();
    setProgramEnding(true);
    // The operation is aborted without waiting, the drive checker stops with waiting, then the
    // aborted operations are waited for. That last wait happens only when an abort was made.
    const bool abort = services_.nonScanOperationPending();
    if (abort) services_.abortCurrentOperation(false);
    services_.stopDriveChecker(true);
    if (abort) services_.waitOperationsDone();
}

BOOL CMainDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (OnTrayMessage(message, wParam, lParam, result)) return TRUE;
    switch (message) {
        case WM_CLOSE:
            // With the started mark cleared, `OnCancel` judges the exit backup by
            // `m_exitBackupDone` alone.
            m_exitBackupStarted = false;
            OnCancel();
            *result = 0;
            return TRUE;
        case WM_TIMER:
            *result = OnTimer(static_cast<UINT_PTR>(wParam)) ? Default() : 0;
            return TRUE;
        case WM_QUERYENDSESSION:
            *result = OnQueryEndSession(lParam);
            return TRUE;
        case WM_ENDSESSION:
            OnEndSession(static_cast<BOOL>(wParam));
            *result = Default();
            return TRUE;
        case WM_COMMAND:
            // Only Start and Delete clicks are handled here; other commands go to the request
            // handler, then to `CDialog`.
            if (LOWORD(wParam) == IDC_START && HIWORD(wParam) == BN_CLICKED) {
                OnStart();
                *result = 0;
                return TRUE;
            }
            if (LOWORD(wParam) == IDC_DELETE_ITEM && HIWORD(wParam) == BN_CLICKED) {
                OnDeleteItems();
                *result = 0;
                return TRUE;
            }
            if (OnRequestMessage(message, wParam, lParam, result)) return TRUE;
            return CDialog::OnWndMsg(message, wParam, lParam, result);
        case WM_OP_PROGRESS:
            OnOpProgress();
            *result = 0;
            return TRUE;
        case WM_OP_STATUS_TEXT:
            OnOpStatusText();
            *result = 0;
            return TRUE;
        case WM_REENCRYPT_STORAGE:
            *result = OnReencryptStorage();
            return TRUE;
        case WM_DEVICECHANGE:
            *result = OnDeviceChange(wParam, lParam);
            return TRUE;
        case WM_REFRESH_STATE:
            *result = OnRefreshState();
            return TRUE;
        // The functor is called synchronously; nothing here frees it.
        case WM_RUN_ON_UI_THREAD:
            (*reinterpret_cast<Functor*>(wParam))();
            *result = 0;
            return TRUE;
        case WM_DESTROY:
            // The handle is cleared first, so posts from other threads fail from now on; queued
            // path copies are then freed.
            mainDialogWindow = nullptr;
            DropMonitoredPaths();
            if (auto* source = platform::gui::sessionEndSource()) source->setReceiver(nullptr);
            if (mainDialog == this) mainDialog = nullptr;
            return CDialog::OnWndMsg(message, wParam, lParam, result);
        default:
            if (OnRequestMessage(message, wParam, lParam, result)) return TRUE;
            if (OnBackupListMessage(message, wParam, lParam, result)) return TRUE;
            if (OnDisplayMessage(message, wParam, lParam, result)) return TRUE;
            return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
}

CMainDialog* GetMainDialog() {
    return mainDialog;
}

BOOL PostToMainDialog(UINT message, WPARAM wParam, LPARAM lParam) {
    // The handle is loaded once, so the null check and the post use the same value.
    const HWND window = mainDialogWindow.load();
    return window ? ::PostMessageW(window, message, wParam, lParam) : FALSE;
}

std::unique_ptr<application::MainWindow> makeMainDialog() {
    return std::make_unique<MainDialogWindow>();
}

}  // namespace dialogs
