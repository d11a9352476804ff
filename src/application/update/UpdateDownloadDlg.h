#pragma once
// Downloads the update program into a file and shows how far it got, how fast
// and how long it still takes; the user may cancel, or install once the file
// is complete. The transfer runs on a thread of its own, which posts its
// progress and its end to the dialog: the controls are written on the UI
// thread only. The file is written under a private temporary name and takes
// the target's name only when complete, so no partial file ever carries it.
// A redirect is followed only to a package on the same server; any other
// ends the download as not accepted.
#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "application/program/PrivateMessages.h"
#include "platform/process/Thread.h"
#include "prettyui/PrettyProgressCtrl.h"
#include "prettyui/SkinButton.h"
#include "prettyui/TransparentStatic.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace dialogs {

class CUpdateDownloadDlg : public CCustomSkinDialog {
public:
    static constexpr UINT IDD = 4177;
    static constexpr UINT IDC_SPEED_LABEL = 4178;
    static constexpr UINT IDC_CAPTION = 4179;
    static constexpr UINT IDC_PROGRESS = 4180;
    static constexpr UINT IDC_INSTALL = 4181;
    static constexpr UINT IDC_TIME_USED_LABEL = 4182;
    static constexpr UINT IDC_TIME_LEFT_LABEL = 4183;
    static constexpr UINT IDC_SPEED = 4185;
    static constexpr UINT IDC_TIME_USED = 4186;
    static constexpr UINT IDC_TIME_LEFT = 4187;
    // Posted by the transfer thread when new progress waits to be shown.
    static constexpr UINT WM_DOWNLOAD_PROGRESS = WM_APP + 0x107;

    // What the bar and the three values show.
    struct Progress {
        int percent = 0;
        CString speed;
        CString timeUsed;
        CString timeLeft;
        bool operator==(const Progress&) const = default;
    };
    // The progress of `position` bytes of the body out of `maximum` after
    // `elapsed` seconds; none for an unknown maximum (0). Speed and time left
    // stay empty until some time has passed and some bytes arrived.
    static std::optional<Progress> ComputeProgress(int64_t position, int64_t maximum, double elapsed);
    // A span of whole seconds as "%H:%M:%S" (hours beyond a day keep counting).
    static CString FormatSpan(int64_t seconds);

    explicit CUpdateDownloadDlg(CWnd* parent = nullptr);
    // Stops and waits for a transfer still running.
    ~CUpdateDownloadDlg() override;

    // The address (https only) and the file to make; before DoModal.
    void SetParams(const CString& address, const CString& target);

    // The clock the times are measured with and its ticks per second: a
    // monotonic nanosecond counter unless a test sets another.
    std::function<int64_t()> counter;
    int64_t frequency = 1000000000;

    bool IsSucceeded() const { return m_succeeded.load(); }
    bool IsCancelRequested() const { return m_cancelRequested.load(); }
    // True while the transfer thread has not ended.
    bool IsWorkerRunning() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    CString GetTitle() override;
    // Enter installs once Install is enabled, and does nothing before.
    void OnOK() override;
    void OnCancel() override;
    void OnCaptionButton(const CaptionButton& area, int x, int y) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    PrettyUI::CPrettyProgressCtrl m_progress;
    PrettyUI::Controls::CTransparentStatic m_caption;
    PrettyUI::Controls::CSkinButton m_btnInstall;
    PrettyUI::Controls::CSkinButton m_btnCancel;
    PrettyUI::Controls::CTransparentStatic m_labelSpeed;
    PrettyUI::Controls::CTransparentStatic m_labelTimeUsed;
    PrettyUI::Controls::CTransparentStatic m_labelTimeLeft;
    PrettyUI::Controls::CTransparentStatic m_speed;
    PrettyUI::Controls::CTransparentStatic m_timeUsed;
    PrettyUI::Controls::CTransparentStatic m_timeLeft;

private:
    enum class Outcome { Succeeded, Cancelled, Failed, Refused };

    static UINT ThreadProc(void* dialog);
    void Run();
    Outcome Download();
    Outcome Transfer(CURL* handle);
    static size_t WriteData(char* data, size_t size, size_t count, void* dialog);
    static int OnTransferProgress(void* dialog, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t);
    void PlaceBody();
    void ShowPendingProgress();
    void OnDownloadDone();
    // Ends the dialog once the transfer thread has ended.
    void Finish(int result);

    CString m_address;
    CString m_target;
    std::atomic<bool> m_succeeded{false};
    std::atomic<bool> m_cancelRequested{false};
    int64_t m_startCounter = 0;

    // The transfer thread's side.
    HANDLE m_file = nullptr;
    CURL* m_handle = nullptr;
    std::optional<Progress> m_lastPosted;
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_refused{false};
    std::mutex m_pendingLock;
    Progress m_pending;
    std::atomic<bool> m_progressPosted{false};
    // The window the thread posts to, kept apart from m_hWnd, which the UI
    // thread clears when the window goes.
    std::atomic<HWND> m_hDialog{nullptr};
    bool m_ending = false;
    // Last: joined before the members the thread uses go.
    std::unique_ptr<CWinThread> m_worker;
};

}  // namespace dialogs
