#include "application/update/AutoUpdate.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <utility>

#include "application/program/PrivateMessages.h"
#include "application/update/InetRequest.h"
#include "application/update/UpdateConnection.h"
#include "application/update/UpdateDownloadDlg.h"
#include "application/update/UpdateInstallFlag.h"
#include "application/update/UpdateVersionRequest.h"
#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "platform/messages/UiDispatcher.h"
#include "platform_gui/ui/CWnd.h"
#include "platform_gui/ui/Window.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/CheckPeriod.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/BeginThread.h"
#include "shared/EasyException.h"
#include "shared/FileVersion.h"
#include "shared/SEException.h"
#include "shared/SehReport.h"
#include "shared/TempFiles.h"
#include "shared/Trace.h"

namespace application {

namespace {

constexpr int kNeverId = 0;
constexpr int kStartUpId = 1;
constexpr auto kPauseBetweenChecks = std::chrono::seconds(10);
constexpr DWORD kPumpSliceMs = 50;
constexpr DWORD kWaitSliceMs = 100;
constexpr char16_t kTargetName[] = u"BrimvelUpdate";

std::mutex& instanceLock() {
    static std::mutex lock;
    return lock;
}

std::unique_ptr<CAutoUpdate>& instance() {
    static std::unique_ptr<CAutoUpdate> checker;
    return checker;
}

const settings::CheckPeriod& currentCheckPeriod() {
    return settings::findCheckPeriod(
        settings::get<CString>(settings::keys::AutoUpdateCheckPeriod, settings::kCommonProfile));
}

// "Never" is the one period a start does not replace: whoever chose it
// wants no check at all, a packaged build's users and the tests of an
// installed program alike.
bool checksTurnedOff() {
    try {
        return currentCheckPeriod().id == kNeverId;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

bool openWithDesktop(const CString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.toUtf8())));
}

// The download dialog telling its checker when it is up and when it goes.
class WatchedDownloadDlg : public dialogs::CUpdateDownloadDlg {
public:
    explicit WatchedDownloadDlg(std::function<void(HWND)> shown) : m_shown(std::move(shown)) {}

protected:
    BOOL OnInitDialog() override {
        const BOOL result = CUpdateDownloadDlg::OnInitDialog();
        m_shown(m_hWnd);
        return result;
    }

private:
    std::function<void(HWND)> m_shown;
};

}  // namespace

CAutoUpdate::Environment CAutoUpdate::Environment::program() {
    return Environment{Internet::updateServer(), getApplicationVersion(), openWithDesktop};
}

CAutoUpdate::CAutoUpdate(Environment environment) : m_environment(std::move(environment)) {
    m_thread = beginThread(&CAutoUpdate::Starter, this);
    if (!m_thread) throw std::runtime_error("could not create autoupdate thread.");
}

CAutoUpdate::~CAutoUpdate() {
    Stop();
}

CAutoUpdate& CAutoUpdate::Instance() {
    std::lock_guard<std::mutex> lock(instanceLock());
    if (!instance()) instance() = std::make_unique<CAutoUpdate>(Environment::program());
    return *instance();
}

void CAutoUpdate::CheckNow(CWnd* mainWindow) {
    if (checksTurnedOff()) return;
    settings::set<CString>(settings::keys::AutoUpdateCheckPeriod, u"StartUp", settings::kCommonProfile);
    settings::set<CTime>(settings::keys::AutoUpdateLastCheck, CTime(1980, 1, 1, 0, 0, 0), settings::kCommonProfile);
    CAutoUpdate& checker = Instance();
    checker.SetWindow(mainWindow);
    checker.SetMayProceed(true);
}

void CAutoUpdate::Pause() {
    std::lock_guard<std::mutex> lock(instanceLock());
    if (instance()) instance()->SetMayProceed(false);
}

void CAutoUpdate::Shutdown() {
    std::unique_ptr<CAutoUpdate> ending;
    {
        std::lock_guard<std::mutex> lock(instanceLock());
        ending = std::move(instance());
    }
    ending.reset();
}

void CAutoUpdate::SetMayProceed(bool mayProceed) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_mayProceed = mayProceed;
    }
    m_changed.notify_all();
}

void CAutoUpdate::SetWindow(CWnd* window) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_window = window ? window->GetSafeHwnd() : nullptr;
}

bool CAutoUpdate::HasEnded() const {
    return !m_thread || WaitForSingleObject(m_thread->m_hThread, 0) == WAIT_OBJECT_0;
}

bool CAutoUpdate::IsCheckDue(int64_t periodSeconds, const CTime& last, const CTime& now) {
    return static_cast<int64_t>(now.GetTime()) - static_cast<int64_t>(last.GetTime()) > periodSeconds;
}

bool CAutoUpdate::IsCheckDue() const {
    const CTime last = settings::get<CTime>(settings::keys::AutoUpdateLastCheck, settings::kCommonProfile);
    return IsCheckDue(currentCheckPeriod().seconds, last, CTime::GetCurrentTime());
}

void CAutoUpdate::RecordCheckTime() {
    settings::set<CTime>(settings::keys::AutoUpdateLastCheck, CTime::GetCurrentTime(), settings::kCommonProfile);
}

CString CAutoUpdate::UpdateAddress() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_updateAddress;
}

bool CAutoUpdate::WaitForMayProceed() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_mayProceed || m_stop; });
    return !m_stop;
}

bool CAutoUpdate::IsStopped() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_stop;
}

// The period is read at the start: "Never" checks nothing, and a name that
// is not a period ends the thread through the standard exception's rung.
UINT CAutoUpdate::Starter(void* self) {
    try {
        if (currentCheckPeriod().id != kNeverId) static_cast<CAutoUpdate*>(self)->Run();
    } catch (const CSE& e) {
        try {
            reportSEHException(u"[ CAutoUpdate::Starter ]", e);
        } catch (...) {
            // Without settings nothing can be reported.
        }
    } catch (const CEasyException& e) {
        trace(u"An exception occured in AutoUpdate thread: %s\n", e.GetText(true));
    } catch (const std::exception&) {
        // No settings, or no such period: no check.
    } catch (...) {
        trace(u">>>>>>>>>>>>>>>>>>> Unknown exception is catched. GetLastError is: %d\n", GetLastError());
    }
    return 2;
}

// The check time is recorded after a check only: recording it on every pass
// would move it on every ten seconds, and a daily check would never be due.
// The start-up check is the thread's last.
void CAutoUpdate::Run() {
    for (;;) {
        if (WaitForMayProceed() && IsCheckDue()) {
            if (NeedUpdate()) {
                AskWindow();
                if (g_updateInstallRequested) DownloadAndInstall();
            }
            RecordCheckTime();
        }
        if (currentCheckPeriod().id == kStartUpId) return;
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_changed.wait_for(lock, kPauseBetweenChecks, [this] { return m_stop; })) return;
    }
}

bool CAutoUpdate::NeedUpdate() {
    if (!WaitForMayProceed()) return false;
    const uint64_t own = m_environment.ownVersion;
    const CString version = FormatString(u"%d %d %d", static_cast<int>(own >> 48 & 0xFFFF),
                                         static_cast<int>(own >> 32 & 0xFFFF), static_cast<int>(own >> 16 & 0xFFFF));
    const Internet::InetRequest::Fields fields{{"software", Internet::UrlEncode(u"Brimvel").toUtf8()},
                                               {"version", Internet::UrlEncode(version).toUtf8()},
                                               {"branch", Internet::UrlEncode(u"plain").toUtf8()}};
    try {
        Internet::CUpdateVersionRequest request(m_environment.server, fields);
        request.Send([this] { return IsStopped(); });
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_updateAddress = request.UpdateAddress();
        }
        return request.OfferedVersion() > own;
    } catch (const CEasyException& e) {
        trace(u"[ CAutoUpdate::NeedUpdate ] cath CEasyException during internet request : %s", e.GetText(false));
    } catch (...) {
        trace(u"[ CAutoUpdate::NeedUpdate ] unknown exception during internet request");
    }
    return false;
}

// The window asks the user and leaves the answer in the install flag; a
// window or UI that is gone answers nothing, which is no.
void CAutoUpdate::AskWindow() {
    HWND window = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        window = m_window;
    }
    g_updateInstallRequested = false;
    if (window) ::SendMessageW(window, dialogs::WM_UPDATE_AVAILABLE, 0, 0);
}

// The file's type is the accepted package's, never one the address chose.
CString CAutoUpdate::DownloadTarget(const std::string& suffix) {
    return getTempFolder() + kTargetName + CString::fromUtf8(suffix);
}

// The dialog is a window and lives on the UI thread; this thread waits for
// it there. The file it leaves is private (0600) and not executable. An
// offer that is no package of ours from the update server is not fetched:
// the user hears why.
void CAutoUpdate::DownloadAndInstall() {
    platform::UiDispatcher* ui = platform::uiDispatcher();
    if (!ui) return;
    const std::optional<Internet::UpdatePackage> package =
        Internet::acceptedUpdatePackage(UpdateAddress().toUtf8(), m_environment.server);
    if (!package) {
        trace(u"[ CAutoUpdate::DownloadAndInstall ] refused the offer %s", UpdateAddress());
        ui->sendSync([this] {
            if (!IsStopped())
                dialogs::ShowMessage(u"ErrorUpdateNotAccepted", CString(), MSG_BUTTONS_OK | MSG_ICON_ERROR, true,
                                     nullptr);
        });
        return;
    }
    const CString target = DownloadTarget(package->suffix);
    if (!::DeleteFileW(target) && GetLastError() != ERROR_FILE_NOT_FOUND)
        trace(u"[ CAutoUpdate::DownloadAndInstall ] cannot delete %s", target);
    const CString address = CString::fromUtf8(package->address);
    ui->sendSync([&] {
        if (IsStopped()) return;
        WatchedDownloadDlg dialog([this](HWND window) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_downloadDialog = window;
        });
        dialog.SetParams(address, target);
        const INT_PTR result = dialog.DoModal();
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_downloadDialog = nullptr;
        }
        if (result == IDOK && !m_environment.open(target))
            trace(u"[ CAutoUpdate::DownloadAndInstall ] nothing opens %s", target);
    });
}

// A download dialog still up is cancelled (its second cancel ends it); on
// the UI thread the thread's requests are served while it ends.
void CAutoUpdate::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    if (!m_thread) return;
    platform::UiDispatcher* ui = platform::uiDispatcher();
    const bool pump = ui && ui->isUiThread();
    while (!HasEnded()) {
        HWND dialog = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            dialog = m_downloadDialog;
        }
        if (dialog) ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        if (pump)
            ui->pumpFor(kPumpSliceMs);
        else
            WaitForSingleObject(m_thread->m_hThread, kWaitSliceMs);
    }
    m_thread.reset();
}

}  // namespace application
