/*
 * Runs the update download dialog. OnInitDialog lays out the controls and starts a worker thread;
 * the thread's Run calls Download, which opens a private temporary file and hands a libcurl handle
 * to Transfer. Transfer repeats requests in a loop, checking each redirect with acceptedRedirect
 * before fetching its target, while WriteData appends body bytes to the file and
 * OnTransferProgress turns byte counts into a Progress. The worker reaches the UI thread only
 * through atomics, the mutex-guarded m_pending and posted messages, which ShowPendingProgress and
 * OnDownloadDone read. Finish raises the cancel flag and waits for the worker to end before it
 * calls EndDialog.
 */
#include "application/update/UpdateDownloadDlg.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "application/update/UpdateConnection.h"
#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileReplace.h"
#include "platform/messages/UiDispatcher.h"
#include "platform/process/Handles.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/ToolkitHost.h"
#include "prettyui/WindowAligner.h"
#include "prettyui/dialogs/MsgBox.h"
#include "shared/ApiErrorText.h"
#include "shared/BeginThread.h"
#include "shared/EasyException.h"
#include "shared/SEException.h"
#include "shared/SehReport.h"
#include "shared/TempFiles.h"
#include "shared/Trace.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

// The same size goes to the base constructor and to the registered template, so the two agree.
constexpr int kSkinWidth = 415;
constexpr int kSkinHeight = 260;
// With the title tab that says what the dialog is.
constexpr int kSkinStyle = 0x3F;
constexpr int kButtonMargin = 20;
constexpr int kButtonSpacing = 20;
constexpr UINT kButtonAlignment = 0x605;
// Between the inner panel's edges (and their shades) and what it holds.
constexpr int kPanelPadding = 10;
// Finish waits for the worker in slices: on the UI thread it dispatches messages for 50 ms at a
// time, elsewhere it waits on the thread handle for 100 ms at a time.
constexpr DWORD kPumpSliceMs = 50;
constexpr DWORD kWaitSliceMs = 100;
// Owner read and write only.
constexpr unsigned kPrivateFileMode = 0600;
constexpr char kUserAgent[] = "Brimvel Version Update connection";
// Checked only after a redirect target is accepted: the requests made after 0 to 4 redirects
// follow theirs, and a redirect answering the request made after the fifth fails the download.
constexpr int kMaxRedirects = 5;

// Our own layout: the caption above the bar, the three labels with their
// values below it, Install and Cancel in the bottom band.
void registerTemplate() {
    using platform::gui::DialogItem;
    // The static's initializer runs once however many dialogs are made, so the template is
    // registered a single time.
    static const bool registered = [] {
        using Dialog = CUpdateDownloadDlg;
        constexpr DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
        auto text = [](UINT id, RECT rect) { return DialogItem{id, WC_STATIC, rect, WS_VISIBLE, 0, u""}; };
        // These are starting places only: PlaceBody later shifts the caption, bar and rows, and
        // the aligner in OnInitDialog places both buttons.
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            Dialog::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {text(Dialog::IDC_CAPTION, {30, 82, 385, 98}),
             DialogItem{Dialog::IDC_PROGRESS, AFX_WND_CLASS, {30, 104, 385, 122}, WS_VISIBLE | WS_BORDER, 0, u""},
             text(Dialog::IDC_SPEED_LABEL, {30, 134, 200, 150}), text(Dialog::IDC_SPEED, {205, 134, 385, 150}),
             text(Dialog::IDC_TIME_USED_LABEL, {30, 154, 200, 170}), text(Dialog::IDC_TIME_USED, {205, 154, 385, 170}),
             text(Dialog::IDC_TIME_LEFT_LABEL, {30, 174, 200, 190}), text(Dialog::IDC_TIME_LEFT, {205, 174, 385, 190}),
             DialogItem{Dialog::IDC_INSTALL, WC_BUTTON, {95, 228, 195, 252}, button, 0, u"Install"},
             DialogItem{IDCANCEL, WC_BUTTON, {220, 228, 320, 252}, button, 0, u"Cancel"}}});
        return true;
    }();
    (void)registered;
}

// Any 3xx status counts; when libcurl cannot report a status, the response is taken as not a
// redirect.
bool isRedirect(CURL* handle) {
    long status = 0;
    return curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 300 && status < 400;
}

// Nanoseconds of the monotonic clock, matching the default frequency of 1e9 ticks per second;
// changes to the wall clock do not affect it.
int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::optional<CUpdateDownloadDlg::Progress> CUpdateDownloadDlg::ComputeProgress(int64_t position, int64_t maximum,
                                                                                double elapsed) {
    // libcurl reports a total of 0 while the body's size is unknown; then nothing is shown and the
    // bar keeps its last place.
    if (maximum <= 0) return std::nullopt;
    Progress progress;
    // Clamping keeps percent within 0..100 even if libcurl reports more bytes than the total.
    const int64_t shown = std::clamp<int64_t>(position, 0, maximum);
    // The value truncates: 1023 bytes of 1024 show 99, never a rounded 100 before the end.
    progress.percent = static_cast<int>(static_cast<double>(shown) / static_cast<double>(maximum) * 100);
    if (elapsed < 0) elapsed = 0;
    progress.timeUsed = FormatSpan(static_cast<int64_t>(elapsed));
    if (elapsed > 0 && shown > 0) {
        progress.speed = FormatString(u"%.1f kB/s", static_cast<double>(shown) / 1024 / elapsed);
        // Assumes the rate so far holds: 256 kB of 1024 kB after 10 s gives speed 25.6 kB/s and 10
        // * 768 / 256 = 30 s left, shown "00:00:30".
        const double left = elapsed * static_cast<double>(maximum - shown) / static_cast<double>(shown);
        progress.timeLeft = FormatSpan(static_cast<int64_t>(left));
    }
    return progress;
}

CString CUpdateDownloadDlg::FormatSpan(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    // For example 3725 s gives "01:02:05" and 90000 s gives "25:00:00".
    return FormatString(u"%02I64d:%02I64d:%02I64d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

CUpdateDownloadDlg::CUpdateDownloadDlg(CWnd* parent)
    : CCustomSkinDialog(IDD, CSize(kSkinWidth, kSkinHeight), kSkinStyle, parent) {
    registerTemplate();
}

// Raising the flag makes the next OnTransferProgress return 1, which aborts libcurl so the worker
// can end before m_worker goes.
CUpdateDownloadDlg::~CUpdateDownloadDlg() {
    m_cancelRequested = true;
    m_worker.reset();
}

void CUpdateDownloadDlg::SetParams(const CString& address, const CString& target) {
    m_address = address;
    m_target = target;
}

bool CUpdateDownloadDlg::IsWorkerRunning() const {
    // Without a worker this is false; with one, a zero-timeout wait tells whether its thread
    // handle is signalled yet.
    return m_worker && WaitForSingleObject(m_worker->m_hThread, 0) != WAIT_OBJECT_0;
}

void CUpdateDownloadDlg::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_TextControl(pDX, IDC_PROGRESS, m_progress, CString());
    DDX_TextControl(pDX, IDC_CAPTION, m_caption, u"OpStatusCaption");
    DDX_TextControl(pDX, IDC_INSTALL, m_btnInstall, u"InstallButton");
    DDX_TextControl(pDX, IDCANCEL, m_btnCancel, u"CancelButton");
    DDX_TextControl(pDX, IDC_SPEED_LABEL, m_labelSpeed, u"DownloadSpeed");
    DDX_TextControl(pDX, IDC_TIME_USED_LABEL, m_labelTimeUsed, u"TimeUsedText");
    DDX_TextControl(pDX, IDC_TIME_LEFT_LABEL, m_labelTimeLeft, u"TimeLeftText");
    DDX_TextControl(pDX, IDC_SPEED, m_speed, CString());
    DDX_TextControl(pDX, IDC_TIME_USED, m_timeUsed, CString());
    DDX_TextControl(pDX, IDC_TIME_LEFT, m_timeLeft, CString());
}

CString CUpdateDownloadDlg::GetTitle() {
    return CLangDictionary::Translate(u"OpStatusCaption");
}

BOOL CUpdateDownloadDlg::OnInitDialog() {
    m_progress.ShowPercent(false);
    CCustomSkinDialog::OnInitDialog();
    // Stays disabled until OnDownloadDone sees a complete file.
    m_btnInstall.EnableWindow(FALSE);
    PlaceBody();
    PrettyUI::Helpers::CWindowAligner aligner(this, kButtonMargin, kButtonSpacing);
    aligner.m_windows = {&m_btnInstall, &m_btnCancel};
    aligner.Align(GetAreaRect(3), kButtonAlignment);
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
    // A counter set beforehand, as a test does, is kept.
    if (!counter) counter = steadyNanoseconds;
    // Stored before the thread starts, so its first post already has a window to go to.
    m_hDialog = m_hWnd;
    m_worker = beginThread(&CUpdateDownloadDlg::ThreadProc, this);
    return TRUE;
}

// The caption, the bar and the rows keep their places to each other and
// move into the inner panel, clear of its edges; the dialog grows when the
// panel is too short for them.
void CUpdateDownloadDlg::PlaceBody() {
    const auto placeOf = [this](const CWnd& control) {
        CRect place;
        control.GetWindowRect(&place);
        ScreenToClient(&place);
        return place;
    };
    const CRect first = placeOf(m_caption);
    const CRect last = placeOf(m_timeLeft);
    // Shifts the body so the caption's top lies 10 below the panel's top: with a panel top of 70
    // and a caption top of 82, dy is -2.
    const int dy = GetAreaRect(1).top + kPanelPadding - first.top;
    // With dy -2, a last row ending at 190 and a panel bottom of 190, lacking is 190 - 2 + 10 -
    // 190 = 8, so the dialog grows by 8.
    const int lacking = last.bottom + dy + kPanelPadding - GetAreaRect(1).bottom;
    if (lacking > 0) Grow(0, lacking);
    PrettyUI::Helpers::CWindowAligner body(this, 0, 0);
    body.m_windows = {&m_caption,       &m_progress, &m_labelSpeed,    &m_speed,
                      &m_labelTimeUsed, &m_timeUsed, &m_labelTimeLeft, &m_timeLeft};
    body.Offset(0, dy);
}

void CUpdateDownloadDlg::OnOK() {
    // Before success Enter does nothing, so it cannot end a running download.
    if (m_succeeded) Finish(IDOK);
}

// The first request while the transfer runs only asks it to stop; the end of
// the transfer then ends the dialog. Once the file is complete, or at a
// second request, the dialog ends at once.
void CUpdateDownloadDlg::OnCancel() {
    // Finish dispatches messages while it waits; this keeps a Cancel arriving meanwhile from
    // calling Finish a second time.
    if (m_ending) return;
    if (m_succeeded || m_cancelRequested) {
        Finish(IDCANCEL);
        return;
    }
    // OnTransferProgress reads the flag and aborts; the Cancelled outcome then reaches
    // OnDownloadDone, which ends the dialog without a message.
    m_cancelRequested = true;
    m_btnCancel.EnableWindow(FALSE);
}

void CUpdateDownloadDlg::OnCaptionButton(const CaptionButton& area, int x, int y) {
    // Disabled caption buttons keep the base behaviour; an enabled one acts as Cancel.
    if (area.disabled)
        CCustomSkinDialog::OnCaptionButton(area, x, y);
    else
        OnCancel();
}

BOOL CUpdateDownloadDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_DOWNLOAD_PROGRESS:
            ShowPendingProgress();
            *result = 0;
            return TRUE;
        case WM_DOWNLOAD_DONE:
            OnDownloadDone();
            *result = 0;
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_INSTALL && HIWORD(wParam) == BN_CLICKED) {
                // Install clicked before success is swallowed without effect.
                if (m_succeeded) Finish(IDOK);
                *result = 0;
                return TRUE;
            }
            break;
        case WM_TIMER:
            // The skinned dialogs end at once on the program's exit; this one
            // first stops its transfer and waits for it.
            if (wParam == TIMER_EXIT_POLL && PrettyUI::isApplicationExitSignalled()) {
                if (!m_ending) Finish(IDCANCEL);
                *result = 0;
                return TRUE;
            }
            break;
        default:
            break;
    }
    return CCustomSkinDialog::OnWndMsg(message, wParam, lParam, result);
}

void CUpdateDownloadDlg::ShowPendingProgress() {
    Progress progress;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        // Copied under the lock and the posted flag cleared in the same step, so a change made
        // after the copy posts a fresh notice.
        progress = m_pending;
        m_progressPosted = false;
    }
    m_progress.SetPos(progress.percent);
    m_speed.SetWindowText(progress.speed);
    m_timeUsed.SetWindowText(progress.timeUsed);
    m_timeLeft.SetWindowText(progress.timeLeft);
}

void CUpdateDownloadDlg::OnDownloadDone() {
    // The done notice can arrive while Finish is already dispatching messages; the dialog is
    // ending then.
    if (m_ending) return;
    // Re-enables the Cancel button the first cancel request disabled, so a finished download can
    // still be closed.
    m_btnCancel.EnableWindow(TRUE);
    if (m_succeeded) {
        m_btnInstall.EnableWindow(TRUE);
        return;
    }
    // A cancelled transfer sets neither flag and ends quietly.
    if (m_refused)
        ShowMessage(u"ErrorUpdateNotAccepted", CString(), 0x101, true, this);
    else if (m_failed)
        ShowMessage(u"ErrorDuringDownloadingUpdate", CString(), 0x101, true, this);
    Finish(IDCANCEL);
}

void CUpdateDownloadDlg::Finish(int result) {
    m_ending = true;
    m_cancelRequested = true;
    platform::UiDispatcher* ui = platform::uiDispatcher();
    // Only the UI thread dispatches messages while waiting; any other caller blocks on the thread
    // handle.
    const bool pump = ui && ui->isUiThread();
    while (IsWorkerRunning()) {
        if (pump)
            ui->pumpFor(kPumpSliceMs);
        else
            WaitForSingleObject(m_worker->m_hThread, kWaitSliceMs);
    }
    EndDialog(result);
}

UINT CUpdateDownloadDlg::ThreadProc(void* dialog) {
    installSETranslator();
    static_cast<CUpdateDownloadDlg*>(dialog)->Run();
    return 0;
}

// Whatever ends the transfer, the dialog hears of it: a fault counts as a
// failed download rather than leaving the dialog waiting.
void CUpdateDownloadDlg::Run() {
    // Starts as Failed so that an exception from Download still ends as a failed download.
    Outcome outcome = Outcome::Failed;
    try {
        m_startCounter = counter();
        outcome = Download();
    } catch (const CSE& e) {
        try {
            reportSEHException(u"CUpdateDownloadDlg", e);
        } catch (...) {
            // Without settings nothing can be reported.
        }
    } catch (const CEasyException& e) {
        trace(u"[ CUpdateDownloadDlg::Run ] <error> %s", e.GetText(true));
    } catch (...) {
        trace(u"[ CUpdateDownloadDlg::Run ] <error> catch unknown exception, GetLastError(): %s",
              getApiErrorText(GetLastError()));
    }
    // The flags are stored before the post, so OnDownloadDone reads the final outcome.
    m_succeeded = outcome == Outcome::Succeeded;
    m_failed = outcome == Outcome::Failed;
    m_refused = outcome == Outcome::Refused;
    ::PostMessageW(m_hDialog.load(), WM_DOWNLOAD_DONE, 0, 0);
}

CUpdateDownloadDlg::Outcome CUpdateDownloadDlg::Download() {
    const CString temporary = makeTempFileName();
    m_file = platform::createPrivateFile(temporary, kPrivateFileMode);
    if (m_file == INVALID_HANDLE_VALUE) {
        trace(u"[ CUpdateDownloadDlg::Download ] <error> cannot create %s: %s", temporary,
              getApiErrorText(GetLastError()));
        // Cleared so that no later code uses the invalid handle.
        m_file = nullptr;
        return Outcome::Failed;
    }
    Outcome outcome = Outcome::Failed;
    // If libcurl cannot create a handle, the outcome stays Failed.
    if (CURL* handle = curl_easy_init()) {
        outcome = Transfer(handle);
        curl_easy_cleanup(handle);
    }
    // Flushed only after a successful transfer; the handle is closed on every path.
    const bool flushed = outcome == Outcome::Succeeded && FlushFileBuffers(m_file);
    const bool closed = CloseHandle(m_file);
    m_file = nullptr;
    // The target is replaced only by a flushed and closed complete file; MOVEFILE_REPLACE_EXISTING
    // overwrites an older one.
    if (flushed && closed && MoveFileExW(temporary, m_target, MOVEFILE_REPLACE_EXISTING)) return Outcome::Succeeded;
    // A transfer that succeeded but could not be flushed, closed or moved becomes a failure; the
    // trace reports the last API error.
    if (outcome == Outcome::Succeeded) {
        trace(u"[ CUpdateDownloadDlg::Download ] <error> cannot complete %s: %s", m_target,
              getApiErrorText(GetLastError()));
        outcome = Outcome::Failed;
    }
    // Runs on every path that did not move the file, so no partial download stays behind.
    DeleteFileW(temporary);
    return outcome;
}

// libcurl follows no redirect: each one is checked here first, so the
// download never leaves the server of the accepted offer.
CUpdateDownloadDlg::Outcome CUpdateDownloadDlg::Transfer(CURL* handle) {
    if (!Internet::applyUpdateConnectionOptions(handle)) return Outcome::Failed;
    // Set before any request, since WriteData asks this handle for the response status.
    m_handle = handle;
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    // An HTTP status of 400 or more makes curl_easy_perform fail, so an error page is never saved
    // as the package.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CUpdateDownloadDlg::WriteData);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CUpdateDownloadDlg::OnTransferProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    // Without this libcurl never calls the transfer progress callback, and neither cancelling nor
    // progress would work.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    std::string address = m_address.toUtf8();
    for (int redirects = 0;; ++redirects) {
        if (curl_easy_setopt(handle, CURLOPT_URL, address.c_str()) != CURLE_OK) return Outcome::Failed;
        const CURLcode result = curl_easy_perform(handle);
        if (result != CURLE_OK) {
            trace(u"[ CUpdateDownloadDlg::Transfer ] <error> %s", CString::fromUtf8(curl_easy_strerror(result)));
            // An abort counts as cancelled only when the user asked; any other error is a failure.
            return result == CURLE_ABORTED_BY_CALLBACK && m_cancelRequested ? Outcome::Cancelled : Outcome::Failed;
        }
        if (!isRedirect(handle)) return Outcome::Succeeded;
        char* target = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target) {
            trace(u"[ CUpdateDownloadDlg::Transfer ] <error> a redirect from %s without a target",
                  CString::fromUtf8(address));
            return Outcome::Failed;
        }
        // The target must stay on the host and port of the address just fetched.
        const std::optional<Internet::UpdatePackage> package = Internet::acceptedRedirect(target, address);
        if (!package) {
            trace(u"[ CUpdateDownloadDlg::Transfer ] refused the redirect to %s", CString::fromUtf8(target));
            return Outcome::Refused;
        }
        // Acceptance is checked first, so a foreign target is reported as refused even at the
        // limit.
        if (redirects == kMaxRedirects) {
            trace(u"[ CUpdateDownloadDlg::Transfer ] <error> more than %d redirects", kMaxRedirects);
            return Outcome::Failed;
        }
        // The next request uses the address as libcurl parsed it.
        address = package->address;
    }
}

size_t CUpdateDownloadDlg::WriteData(char* data, size_t size, size_t count, void* dialog) {
    auto* self = static_cast<CUpdateDownloadDlg*>(dialog);
    const size_t total = size * count;
    // A redirect's own body is not the package.
    if (isRedirect(self->m_handle)) return total;
    size_t done = 0;
    while (done < total) {
        // WriteFile takes a DWORD count, so larger blocks are written in pieces.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(total - done, std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        // Returning a count other than total makes libcurl stop the transfer with an error, which
        // ends as Failed.
        if (!WriteFile(self->m_file, data + done, chunk, &written, nullptr) || written == 0) return 0;
        done += written;
    }
    return total;
}

// libcurl counts only the body's bytes, so what came before the data (the
// connection, the headers) never counts towards the speed.
int CUpdateDownloadDlg::OnTransferProgress(void* dialog, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* self = static_cast<CUpdateDownloadDlg*>(dialog);
    // A non-zero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK.
    if (self->m_cancelRequested) return 1;
    const double elapsed =
        static_cast<double>(self->counter() - self->m_startCounter) / static_cast<double>(self->frequency);
    const std::optional<Progress> progress = ComputeProgress(now, total, elapsed);
    // Unchanged values, such as the same percent and the same formatted texts, post nothing;
    // m_lastPosted is touched only by this thread.
    if (!progress || progress == self->m_lastPosted) return 0;
    self->m_lastPosted = progress;
    {
        std::lock_guard<std::mutex> lock(self->m_pendingLock);
        self->m_pending = *progress;
    }
    // One notice at a time: the dialog shows the latest values when it comes.
    if (!self->m_progressPosted.exchange(true)) ::PostMessageW(self->m_hDialog.load(), WM_DOWNLOAD_PROGRESS, 0, 0);
    return 0;
}

}  // namespace dialogs
