/*
 * A modal progress dialog that tests FTP settings on a worker thread over one libcurl connection.
 * The worker uploads a short test text, downloads it and compares it, deletes it, creates a
 * timestamped folder with a subfolder, lists that subfolder and removes both folders. It reports
 * to the UI thread only through posted messages: a position, a failure or a success. Those
 * handlers hide the dialog, wait for the worker, show the result and close it. Cancel sets an
 * atomic flag that the curl progress callback and every step check, and m_bEnding lets only the
 * first of cancel, failure or success end the dialog.
 */
#include "application/dialogs/FtpTestDialog.h"

#include <curl/curl.h>

#include <cstring>
#include <exception>

#include "devices/FakeProgress.h"
#include "devices/ftp/CurlSList.h"
#include "devices/ftp/EasyCurl.h"
#include "devices/ftp/EasyCurlParams.h"
#include "devices/ftp/FtpText.h"
#include "platform/errors/LastError.h"
#include "platform/messages/UiDispatcher.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/ToolkitHost.h"
#include "prettyui/WindowAligner.h"
#include "prettyui/dialogs/MsgBox.h"
#include "shared/ApiErrorText.h"
#include "shared/BeginThread.h"
#include "shared/EasyException.h"
#include "shared/SEException.h"
#include "shared/SehReport.h"
#include "shared/Trace.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

constexpr char kTestFileName[] = "test_file.txt";
// What the program shows for a failure that brings no text of its own.
constexpr char16_t kUnknownErrorText[] = u"An unknown error occured";
// The test text's length without its terminating NUL: exactly the bytes uploaded, declared as the
// file size and expected back.
constexpr size_t kTestTextLength = sizeof(CFtpTestDialog::kTestText) - 1;
// The UI thread waits for the worker in 50 ms slices of pumping its messages; any other thread
// blocks on the thread handle in 100 ms slices.
constexpr DWORD kPumpSliceMs = 50;
constexpr DWORD kWaitSliceMs = 100;

void registerTemplate() {
    using platform::gui::DialogItem;
    // A function-local static, so the template is registered once per process however many dialogs
    // are built.
    static const bool registered = [] {
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            CFtpTestDialog::IDD,
            {372, 127},
            WS_POPUP,
            {DialogItem{CFtpTestDialog::IDC_CANCEL_BUTTON, WC_BUTTON, {265, 93, 340, 116}, WS_TABSTOP, 0, u"Cancel"},
             DialogItem{
                 CFtpTestDialog::IDC_PROGRESS, AFX_WND_CLASS, {28, 55, 340, 73}, WS_VISIBLE | WS_BORDER, 0, u""}}});
        return true;
    }();
    (void)registered;
}

std::tm currentLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r writes into a local struct, so a worker thread never shares the C library's
    // static result.
    localtime_r(&now, &local);
    return local;
}

std::string testFolderName(const std::tm& time) {
    char name[64];
    // strftime returns 0 when the text does not fit; this format is always 27 characters, well
    // within the 64-byte buffer.
    const size_t length = std::strftime(name, sizeof name, "testdir_%Y_%m_%d_%H_%M_%S", &time);
    return std::string(name, length);
}

// A command list for the server; false when a command holds a line break or
// NUL (which would start a command of its own) or cannot be stored.
bool fillCommands(CurlSList& list, std::initializer_list<std::string> commands) {
    // Emptied first, so one list object can be refilled for each step of the test.
    list.freeAll();
    for (const std::string& command : commands)
        if (!FTP::isSafeArgument(command) || !list.append(command)) return false;
    return true;
}

}  // namespace

CFtpTestDialog::CFtpTestDialog(CWnd* parent) : CCustomSkinDialog(IDD, CSize(372, 154), 0x1F, parent) {
    // The template must exist before DoModal builds the dialog from IDD.
    registerTemplate();
}

CFtpTestDialog::~CFtpTestDialog() {
    // A worker that is still running sees the flag at its next check or progress callback.
    m_bCancelRequested = true;
    m_worker.reset();
}

int CFtpTestDialog::RunTest(FTPConnectionSettings settings) {
    m_settings = std::move(settings);
    return static_cast<int>(DoModal());
}

bool CFtpTestDialog::IsWorkerRunning() const {
    // Running means the thread handle is not yet signalled; false when no worker was started.
    return m_worker && WaitForSingleObject(m_worker->m_hThread, 0) != WAIT_OBJECT_0;
}

void CFtpTestDialog::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_TextControl(pDX, IDC_CANCEL_BUTTON, m_btnCancel, u"CancelButton");
    DDX_TextControl(pDX, IDC_PROGRESS, m_progress, CString());
}

BOOL CFtpTestDialog::OnInitDialog() {
    CCustomSkinDialog::OnInitDialog();
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
    PrettyUI::Helpers::CWindowAligner aligner(this, 0, 0);
    aligner.m_windows.push_back(&m_btnCancel);
    aligner.Align(GetAreaRect(3), 0x605);
    aligner.m_windows.clear();
    aligner.m_windows.push_back(&m_progress);
    aligner.SetAlignment(50, 0);
    aligner.Align(GetAreaRect(0), 0x601);
    // localTime is a replaceable clock for the folder name; it falls back to the real local time.
    if (!localTime) localTime = currentLocalTime;
    // The worker posts to this copy of the handle rather than reading the window object.
    m_hDialog = m_hWnd;
    // Started last, once the controls are set up, so its first position message finds the progress
    // bar ready.
    m_worker = beginThread(&CFtpTestDialog::ThreadProc, this);
    return TRUE;
}

CString CFtpTestDialog::GetTitle() {
    return CLangDictionary::Translate(u"MsgFtpTestTitle");
}

// Enter has no meaning of its own here: it ends the test as Cancel does.
void CFtpTestDialog::OnOK() {
    OnCancel();
}

void CFtpTestDialog::OnCancel() {
    // m_bEnding makes a second cancel, or a cancel after a failure or success has begun ending the
    // dialog, do nothing.
    if (m_bEnding) return;
    m_bEnding = true;
    // The dialog ends only once the worker has returned, so the worker never uses members of an
    // ended dialog.
    WaitForWorker();
    CDialog::OnCancel();
}

void CFtpTestDialog::OnCaptionButton(const CaptionButton& area, int x, int y) {
    if (area.disabled)
        CCustomSkinDialog::OnCaptionButton(area, x, y);
    else
        OnCancel();
}

BOOL CFtpTestDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        // PostTestFailed sends WM_OP_PROGRESS, PostTestSucceeded sends WM_OP_FINISHED, and
        // onProgress sends WM_TEST_POSITION with the percentage in wParam.
        case WM_OP_PROGRESS:
            *result = OnTestFailed();
            return TRUE;
        case WM_OP_FINISHED:
            *result = OnTestSucceeded();
            return TRUE;
        case WM_TEST_POSITION:
            m_progress.SetPos(static_cast<int>(wParam));
            *result = 0;
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_CANCEL_BUTTON && HIWORD(wParam) == BN_CLICKED) {
                OnCancel();
                *result = 0;
                return TRUE;
            }
            break;
        case WM_TIMER:
            // The skinned dialogs end at once on the program's exit; this one
            // first waits for its worker.
            if (wParam == TIMER_EXIT_POLL && PrettyUI::isApplicationExitSignalled()) {
                OnCancel();
                *result = 0;
                return TRUE;
            }
            break;
        default:
            break;
    }
    return CCustomSkinDialog::OnWndMsg(message, wParam, lParam, result);
}

void CFtpTestDialog::WaitForWorker() {
    m_bCancelRequested = true;
    platform::UiDispatcher* ui = platform::uiDispatcher();
    // Pumping keeps the UI thread answering while it waits; a failure or success message
    // dispatched meanwhile returns at once because m_bEnding is already set.
    const bool pump = ui && ui->isUiThread();
    while (IsWorkerRunning()) {
        if (pump)
            ui->pumpFor(kPumpSliceMs);
        else
            WaitForSingleObject(m_worker->m_hThread, kWaitSliceMs);
    }
}

LRESULT CFtpTestDialog::OnTestFailed() {
    if (m_bEnding) return 0;
    m_bEnding = true;
    // Hidden first, so the progress window does not remain on screen while the worker ends and the
    // message box is shown.
    ShowWindow(SW_HIDE);
    WaitForWorker();
    // m_strErrorText is read only after WaitForWorker, when the worker that wrote it has returned.
    ShowMessage(m_strErrorText, CString(), 0x101, false, nullptr);
    CDialog::OnCancel();
    return 0;
}

LRESULT CFtpTestDialog::OnTestSucceeded() {
    if (m_bEnding) return 0;
    m_bEnding = true;
    ShowWindow(SW_HIDE);
    WaitForWorker();
    ShowMessage(u"FtpTestFinish", CString(), 0x401, true, this);
    CDialog::OnCancel();
    return 0;
}

void CFtpTestDialog::onProgress(const CString&, ULONGLONG done, ULONGLONG total) {
    // total 0 gives 0 rather than a division by zero; done 3 of total 8 gives 0.375 * 100,
    // truncated to 37.
    const int position = total == 0 ? 0 : static_cast<int>(static_cast<double>(done) / total * 100);
    ::PostMessageW(m_hDialog.load(), WM_TEST_POSITION, static_cast<WPARAM>(position), 0);
}

void CFtpTestDialog::PostTestFailed() {
    ::PostMessageW(m_hDialog.load(), WM_OP_PROGRESS, 0, 0);
}

void CFtpTestDialog::PostTestSucceeded() {
    ::PostMessageW(m_hDialog.load(), WM_OP_FINISHED, 0, 0);
}

UINT CFtpTestDialog::ThreadProc(void* dialog) {
    // Structured exceptions on this thread become CSE exceptions, which the handler below can
    // report.
    installSETranslator();
    try {
        static_cast<CFtpTestDialog*>(dialog)->Run();
    } catch (const CSE& e) {
        try {
            reportSEHException(u"[ CFtpTestDialog::ThreadProc ]", e);
        } catch (...) {
            // Without settings nothing can be reported.
        }
    } catch (...) {
        trace(u"[ CFtpTestDialog::ThreadProc ] <error> catch unknown exception, GetLastError(): %s",
              getApiErrorText(GetLastError()));
    }
    return 0;
}

// The connection, its command lists and the simulated progress are all
// released before the result is posted, so the handlers find the worker
// ending.
void CFtpTestDialog::Run() {
    if (onWorkerStart) onWorkerStart();
    // A cancelled test posts nothing: OnCancel ends the dialog itself.
    Outcome outcome = Outcome::Cancelled;
    {
        // This dialog is the simulated progress's event handler for kTestSeconds; the block closes
        // it before any result is posted.
        Activity::FakeProgress progress(static_cast<IBackupHandlerEvents*>(this), kTestSeconds, CString(), CString());
        try {
            outcome = RunChecks();
        } catch (const CEasyException& e) {
            trace(u"[ CFtpTestDialog::Run ] <error> error occured during connection testing: %s ", e.GetText(true));
            m_strErrorText = e.GetText(true);
            outcome = Outcome::Failed;
        } catch (const CSE&) {
            throw;
        } catch (...) {
            // Any other failure still ends the test with a message, rather
            // than leaving the dialog open with no result.
            m_strErrorText = kUnknownErrorText;
            outcome = Outcome::Failed;
        }
    }
    if (outcome == Outcome::Failed) PostTestFailed();
    if (outcome == Outcome::Passed) PostTestSucceeded();
}

CFtpTestDialog::Outcome CFtpTestDialog::Fail(const char16_t* key, const std::string& tlsFailure) {
    // After a cancel, the aborted transfer surfaces as a curl error; it is reported as a cancel,
    // not as a failure.
    if (m_bCancelRequested) return Outcome::Cancelled;
    m_strErrorText = CLangDictionary::Translate(key);
    if (!tlsFailure.empty()) m_strErrorText += u" ( " + CString::fromUtf8(tlsFailure) + u" )";
    return Outcome::Failed;
}

CFtpTestDialog::Outcome CFtpTestDialog::RunChecks() {
    if (m_bCancelRequested) return Outcome::Cancelled;
    EasyCurl connection(u"Test Brimvel connection", EasyCurlParams(m_settings));
    CURL* h = connection.handle();
    // A refused certificate is what failed, whichever check met it: the
    // headline says so rather than blame the folder or the rights.
    const auto failed = [&](const char16_t* key, CURLcode result) {
        // For example, a refused certificate during the upload shows MsgFtpCertificateNotVerified
        // instead of CantUploadTestFile.
        if (EasyCurl::isCertificateFailure(result)) key = u"MsgFtpCertificateNotVerified";
        return Fail(key, connection.tlsFailureText(result));
    };
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CFtpTestDialog::StopOnCancel);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    // libcurl calls the transfer-info callback only while progress reporting is on, so without
    // this a cancel could not abort a transfer.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    const std::string server = connection.getUrl();
    const std::string folder = m_settings.path.toUtf8();
    const std::string fileUrl = server + FTP::encodePath(folder + kTestFileName);
    // The FTP commands drop the folder's first character: for a folder "/backup/" the delete
    // command is "DELE backup/test_file.txt".
    const std::string relative = folder.empty() ? std::string() : folder.substr(1);

    curl_easy_setopt(h, CURLOPT_URL, fileUrl.c_str());
    curl_easy_setopt(h, CURLOPT_READDATA, this);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &CFtpTestDialog::ReadTestData);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_INFILESIZE, static_cast<long>(kTestTextLength));
    CURLcode result = curl_easy_perform(h);
    // Read callback and upload mode are cleared so the next perform on the same handle downloads
    // instead of uploading again.
    curl_easy_setopt(h, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
    if (result != CURLE_OK) return failed(u"CantUploadTestFile", result);

    if (m_bCancelRequested) return Outcome::Cancelled;
    curl_easy_setopt(h, CURLOPT_URL, fileUrl.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CFtpTestDialog::WriteReceivedData);
    result = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    connection.applyOptions();
    // The downloaded bytes must equal the uploaded text exactly; a transfer that succeeded but
    // returned other content still fails this step.
    if (result != CURLE_OK || m_receivedData != std::string(kTestText, kTestTextLength))
        return failed(u"CantDownloadTestFile", result);

    if (m_bCancelRequested) return Outcome::Cancelled;
    CurlSList commands(true);
    if (!fillCommands(commands, {"DELE " + relative + kTestFileName})) return Fail(u"CantDeleteFile");
    curl_easy_setopt(h, CURLOPT_URL, server.c_str());
    // Post-quote commands run after the transfer of the server URL; NOBODY keeps that transfer
    // from fetching any content.
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, commands.get());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    result = curl_easy_perform(h);
    if (result != CURLE_OK) return failed(u"CantDeleteFile", result);

    if (m_bCancelRequested) return Outcome::Cancelled;
    const std::string testFolder = testFolderName(localTime());
    const std::string subfolder = testFolder + "_subdir";
    // A CWD is sent before each MKD, so each folder is created inside the one made before it.
    if (!fillCommands(commands, {"CWD " + relative, "MKD " + testFolder, "CWD " + testFolder, "MKD " + subfolder,
                                 "CWD " + subfolder}))
        return Fail(u"FTPTestCantCreateSubdirs");
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, commands.get());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    result = curl_easy_perform(h);
    if (result != CURLE_OK) return failed(u"FTPTestCantCreateSubdirs", result);

    if (m_bCancelRequested) return Outcome::Cancelled;
    // The trailing "/" makes libcurl list the subfolder, and DIRLISTONLY asks for names only; an
    // empty listing is still a pass.
    const std::string listing = server + FTP::encodePath(folder + testFolder + "/" + subfolder + "/");
    curl_easy_setopt(h, CURLOPT_URL, listing.c_str());
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CFtpTestDialog::WriteReceivedData);
    curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 1L);
    // Holds the test text from the download step until this point; cleared so the trace shows only
    // the listing.
    m_receivedData.clear();
    result = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 0L);
    connection.applyOptions();
    trace(u"[ CFtpTestDialog::Run ] , received list: \n%s", CString::fromUtf8(m_receivedData));
    if (result != CURLE_OK) return failed(u"FTPTestCantListSubdir", result);

    if (m_bCancelRequested) return Outcome::Cancelled;
    // CDUP returns from the timestamped folder to its parent so that the folder, once its
    // subfolder is removed, can be removed as well.
    if (!fillCommands(commands,
                      {"CWD " + relative, "CWD " + testFolder, "RMD " + subfolder, "CDUP", "RMD " + testFolder}))
        return Fail(u"FTPTestCantDeleteSubdirs");
    curl_easy_setopt(h, CURLOPT_URL, server.c_str());
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, commands.get());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    result = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_POSTQUOTE, nullptr);
    if (result != CURLE_OK) return failed(u"FTPTestCantDeleteSubdirs", result);
    return Outcome::Passed;
}

size_t CFtpTestDialog::ReadTestData(char* buffer, size_t size, size_t count, void* dialog) {
    auto* self = static_cast<CFtpTestDialog*>(dialog);
    // One shot: the second call returns 0, which ends the upload; a buffer smaller than the text
    // also returns 0, leaving nothing uploaded.
    if (self->m_bTestTextSent || size * count < kTestTextLength) return 0;
    self->m_bTestTextSent = true;
    std::memcpy(buffer, kTestText, kTestTextLength);
    return kTestTextLength;
}

size_t CFtpTestDialog::WriteReceivedData(char* data, size_t size, size_t count, void* dialog) {
    static_cast<CFtpTestDialog*>(dialog)->m_receivedData.append(data, size * count);
    // Taking every byte matters: returning less than size * count makes libcurl abort the
    // transfer.
    return size * count;
}

int CFtpTestDialog::StopOnCancel(void* dialog, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return aborts the transfer in progress, so a cancel takes effect inside a slow
    // perform.
    return static_cast<CFtpTestDialog*>(dialog)->m_bCancelRequested.load() ? 1 : 0;
}

}  // namespace dialogs
