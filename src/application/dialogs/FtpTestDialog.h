#pragma once
// Checks that an FTP server allows what a storage needs: storing a file,
// reading it back, deleting it, and making, entering, listing and removing
// folders. The checks run one after another on a worker thread while a bar
// moves with time; the dialog then closes and shows the first failure or
// the success. Whichever way it ends, the dialog waits for the worker before
// it goes, since the worker and the bar's reports use it until then.
#include <curl/curl.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "devices/ftp/FtpSettings.h"
#include "operations/IBackupHandlerEvents.h"
#include "platform/process/Thread.h"
#include "prettyui/PrettyProgressCtrl.h"
#include "prettyui/SkinButton.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

namespace dialogs {

class CFtpTestDialog : public CCustomSkinDialog, public IBackupHandlerEvents {
public:
    static constexpr UINT IDD = 4369;
    static constexpr UINT IDC_CANCEL_BUTTON = 4370;
    static constexpr UINT IDC_PROGRESS = 4372;
    // Posted by the worker: a check failed, or every check passed.
    static constexpr UINT WM_OP_PROGRESS = 0x500;
    static constexpr UINT WM_OP_FINISHED = 0x501;
    // Posted by the bar's thread with the position in wParam.
    static constexpr UINT WM_TEST_POSITION = WM_APP + 0x106;
    // What the upload sends, without a terminator.
    static constexpr char kTestText[] = "FTP TEST DATA FILE. IF FILE STILL EXISTS - PLEASE DELETE IT";
    static constexpr int kTestSeconds = 60;

    explicit CFtpTestDialog(CWnd* parent = nullptr);
    // Waits for a worker still running (the window went with its owner).
    ~CFtpTestDialog() override;

    // Runs the checks against a copy of the settings; always IDCANCEL.
    int RunTest(FTPConnectionSettings settings);

    // For the tests: the local time that names the test folder (the clock's
    // by default), and work the worker does before anything else.
    std::function<std::tm()> localTime;
    std::function<void()> onWorkerStart;

    // IBackupHandlerEvents, called by the simulated progress on its thread:
    // the bar shows done as a share of total (0 for a total of 0).
    void onProgress(const CString& text, ULONGLONG done, ULONGLONG total) override;
    void onStatus(const CString&) override {}
    void onFinished(AbstractOperation*) override {}
    void runSync(Functor*) override {}

    bool IsCancelRequested() const { return m_bCancelRequested.load(); }
    // True while the worker thread has not ended.
    bool IsWorkerRunning() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnCaptionButton(const CaptionButton& area, int x, int y) override;
    CString GetTitle() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    enum class Outcome { Cancelled, Failed, Passed };

    static UINT ThreadProc(void* dialog);
    void Run();
    Outcome RunChecks();
    // The key's text, and after it a TLS failure's own text (which names a
    // refused certificate) when there is one.
    Outcome Fail(const char16_t* key, const std::string& tlsFailure = {});
    static size_t ReadTestData(char* buffer, size_t size, size_t count, void* dialog);
    static size_t WriteReceivedData(char* data, size_t size, size_t count, void* dialog);
    // libcurl's progress callback: a transfer stops once the dialog ends.
    static int StopOnCancel(void* dialog, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    void PostTestFailed();
    void PostTestSucceeded();
    // Sets cancel requested and processes the UI thread's work until the
    // worker has ended.
    void WaitForWorker();
    // The one way the dialog ends.
    void Finish();
    LRESULT OnTestFailed();
    LRESULT OnTestSucceeded();

    bool m_bTestTextSent = false;
    std::string m_receivedData;
    PrettyUI::Controls::CSkinButton m_btnCancel;
    PrettyUI::CPrettyProgressCtrl m_progress;
    CString m_strErrorText;
    std::atomic<bool> m_bCancelRequested{false};
    // The window the worker and the bar post to, kept apart from m_hWnd,
    // which the UI thread clears when the window goes.
    std::atomic<HWND> m_hDialog{nullptr};
    // An ending is under way: the others wait for it.
    bool m_bEnding = false;
    FTPConnectionSettings m_settings;
    // Last: joined before the members the worker uses go.
    std::unique_ptr<CWinThread> m_worker;
};

}  // namespace dialogs
