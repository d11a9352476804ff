#pragma once
// The update check: one thread per process asks the update server, when the
// main window lets it and a check is due, whether a newer version exists.
// The window asks the user; on a yes the download dialog fetches the update
// into the private temporary folder, and Install hands the file to the
// desktop's opener, so the system's own installer shows it and asks. Only a
// Debian package on the update server itself is fetched and opened. The
// file is never made executable nor run by us.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/messages/WindowHook.h"
#include "platform/process/Thread.h"
#include "platform/text/CString.h"
#include "platform/time/CTime.h"

class CWnd;

namespace application {

class CAutoUpdate {
public:
    // Opens a local file for the user; true when it was handed on.
    using Opener = std::function<bool(const CString& path)>;

    // What a check talks to: the program's own unless a test gives others.
    struct Environment {
        // "host" or "host:port" of the update server.
        std::string server;
        uint64_t ownVersion = 0;
        Opener open;
        // The program's: Internet::updateServer(), getApplicationVersion()
        // and QDesktopServices.
        static Environment program();
    };

    // Starts the thread; std::runtime_error "could not create autoupdate
    // thread." when it cannot be.
    explicit CAutoUpdate(Environment environment);
    // Stops the thread, aborting a transfer, and joins it.
    ~CAutoUpdate();
    CAutoUpdate(const CAutoUpdate&) = delete;
    CAutoUpdate& operator=(const CAutoUpdate&) = delete;

    // The process's checker, built with the program's environment on first
    // use.
    static CAutoUpdate& Instance();
    // Asks for a check at once (period "StartUp", last check 1 January 1980)
    // with `mainWindow` as the one asked about the update, and lets it run;
    // nothing when the period is "Never", which stays.
    static void CheckNow(CWnd* mainWindow);
    // Holds the process's checker, when there is one, before its next step.
    static void Pause();
    // Ends the process's checker, when there is one. On the UI thread it
    // keeps serving the thread's requests while it waits.
    static void Shutdown();

    void SetMayProceed(bool mayProceed);
    // The window asked about an update (WM_UPDATE_AVAILABLE).
    void SetWindow(CWnd* window);
    // True once the thread has ended.
    bool HasEnded() const;

    // Whether a check `periodSeconds` after the one at `last` is due at
    // `now` (strictly later).
    static bool IsCheckDue(int64_t periodSeconds, const CTime& last, const CTime& now);
    // Asks the server; true when it offers a version newer than ours. Waits
    // while checks are paused; false when stopped, and on any failure.
    bool NeedUpdate();
    // The address of the last offer.
    CString UpdateAddress() const;
    // Fetches the offer into the private temporary folder through the
    // download dialog on the UI thread and, on Install, opens it. An offer
    // that Internet::acceptedUpdatePackage refuses is not fetched; the user
    // is told so ("ErrorUpdateNotAccepted").
    void DownloadAndInstall();

private:
    static UINT Starter(void* self);
    void Run();
    // Waits until checks may proceed or the thread must stop; true for the
    // former.
    bool WaitForMayProceed();
    bool IsStopped() const;
    bool IsCheckDue() const;
    void RecordCheckTime();
    void AskWindow();
    static CString DownloadTarget(const std::string& suffix);
    void Stop();

    const Environment m_environment;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_mayProceed = false;
    HWND m_window = nullptr;
    CString m_updateAddress;
    // The download dialog while it is up, so that a stop can end it.
    HWND m_downloadDialog = nullptr;
    // Last: joined before the members the thread uses go.
    std::unique_ptr<CWinThread> m_thread;
};

}  // namespace application
