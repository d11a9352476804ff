#include "application/dialogs/ProgressDialog.h"

#include <algorithm>
#include <chrono>

#include "application/program/PrivateMessages.h"
#include "operations/AbstractOperation.h"
#include "operations/Functor.h"
#include "operations/OperationQueue.h"
#include "operations/OperationType.h"
#include "platform/messages/UiDispatcher.h"
#include "platform_gui/ui/DialogTemplate.h"
#include "prettyui/ToolkitHost.h"
#include "prettyui/dialogs/MsgBox.h"
#include "settings/Settings.h"
#include "xml/LangDictionary.h"

namespace dialogs {

namespace {

constexpr int kSkinWidth = 370;
constexpr int kSkinHeight = 150;
// With the title tab that says what the dialog is.
constexpr int kSkinStyle = 0x1F;
// The error box: OK with the error picture.
constexpr int kErrorBoxFlags = 0x101;
constexpr DWORD kPumpSliceMs = 50;

// The task above the bar across the body, Cancel in the bottom band. OK only
// takes the result the finished run posts, so it is not shown.
void registerTemplate() {
    using platform::gui::DialogItem;
    static const bool registered = [] {
        platform::gui::registerDialogTemplate(platform::gui::DialogTemplate{
            CProgressDialog::IDD,
            {kSkinWidth, kSkinHeight},
            WS_POPUP,
            {DialogItem{CProgressDialog::IDC_TEXT, WC_STATIC, {20, 67, 350, 84}, WS_VISIBLE, 0, u""},
             DialogItem{CProgressDialog::IDC_PROGRESS, AFX_WND_CLASS, {20, 87, 350, 105}, WS_VISIBLE, 0, u""},
             DialogItem{IDOK, WC_BUTTON, {150, 120, 240, 142}, WS_TABSTOP | BS_PUSHBUTTON, 0, u"OK"},
             DialogItem{
                 IDCANCEL, WC_BUTTON, {140, 118, 230, 140}, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, u"Cancel"}}});
        return true;
    }();
    (void)registered;
}

// The caption and the first task text of each kind of operation the dialog
// runs; any other kind is captioned with the program's name alone.
struct Task {
    int type;
    const char16_t* caption;
    const char16_t* text;
};
constexpr Task kTasks[] = {{OperationRestore, u"RestoreTab", u"MsgRestoringItem"},
                           {OperationUserList, u"MsgUsersForSelectedStorage", u"MsgGettingUserList"},
                           {OperationDeleteStorage, u"MsgDeleteButtonCaption", u"MsgRemovingFiles"}};

const Task* taskOf(int type) {
    for (const Task& task : kTasks)
        if (task.type == type) return &task;
    return nullptr;
}

}  // namespace

CProgressDialog::CProgressDialog(CWnd* parent, AbstractOperation* operation, IBackupHandlerEvents* chained)
    : CCustomSkinDialog(IDD, CSize(kSkinWidth, kSkinHeight), kSkinStyle, parent),
      m_operationType(operation ? operation->getOperationType() : OperationNone),
      m_operation(operation),
      m_chained(chained) {
    registerTemplate();
    if (m_operation) m_operation->sink = this;
}

CProgressDialog::~CProgressDialog() {
    if (!m_queued) delete m_operation;
}

int CProgressDialog::Percent(ULONGLONG done, ULONGLONG total) {
    if (total == 0) return done == 0 ? 100 : 0;
    if (done >= total) return 100;
    // Counts near 2^64 round to 1 in a double: a run not done is never shown
    // complete.
    const long double share = static_cast<long double>(done) * 100 / static_cast<long double>(total);
    return std::clamp(static_cast<int>(share), 0, 99);
}

void CProgressDialog::DoDataExchange(CDataExchange* pDX) {
    CCustomSkinDialog::DoDataExchange(pDX);
    DDX_TextControl(pDX, IDOK, m_btnOK, CString());
    DDX_TextControl(pDX, IDCANCEL, m_btnCancel, CString());
    DDX_TextControl(pDX, IDC_PROGRESS, m_progress, CString());
    DDX_TextControl(pDX, IDC_TEXT, m_text, CString());
}

CString CProgressDialog::GetTitle() {
    const Task* task = taskOf(m_operationType);
    return CLangDictionary::Translate(task ? task->caption : u"MainWindowName");
}

BOOL CProgressDialog::OnInitDialog() {
    CCustomSkinDialog::OnInitDialog();
    m_window = m_hWnd;
    m_done = 0;
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
    if (const Task* task = taskOf(m_operationType)) m_text.SetWindowText(CLangDictionary::Translate(task->text));
    if (m_operation && !m_queued) {
        m_queued = true;
        queueOperation(m_operation);
    }
    return TRUE;
}

INT_PTR CProgressDialog::DoModal() {
    const INT_PTR result = CCustomSkinDialog::DoModal();
    if (!m_queued || (m_ending && OperationFinished())) return result;
    // Ended some other way (its window went with its owner, say): the
    // operation still holds this object as its sink.
    const bool errorTaken = m_ending;
    RequestCancel();
    WaitUntilFinished();
    if (!errorTaken && OperationFinished()) popOperationError();
    return IDCANCEL;
}

void CProgressDialog::onProgress(const CString& text, ULONGLONG done, ULONGLONG total) {
    if (text == u"%TOTAL%") {
        m_done = done;
        m_total = total;
        if (const HWND window = m_window.load()) ::SendMessageW(window, WM_OP_PROGRESS, 0, 0);
    }
    if (m_chained) m_chained->onProgress(text, done, total);
}

void CProgressDialog::onStatus(const CString& text) {
    // Sent: the text lives until the window has shown it.
    if (const HWND window = m_window.load(); window && !text.IsEmpty())
        ::SendMessageW(window, WM_OP_STATUS_TEXT, reinterpret_cast<WPARAM>(&text), 0);
    if (m_chained) m_chained->onStatus(text);
}

void CProgressDialog::onFinished(AbstractOperation* operation) {
    if (m_chained) m_chained->onFinished(operation);
    const HWND window = m_window.load();
    {
        std::lock_guard guard(m_lock);
        m_finished = true;
        m_finishedSignal.notify_all();
    }
    // The dialog may be gone from here on: only the copied handle is used,
    // and a post to a window that went is dropped.
    if (window) ::PostMessageW(window, WM_OP_FINISHED, 0, 0);
}

void CProgressDialog::runSync(Functor* functor) {
    if (const HWND window = m_window.load())
        ::SendMessageW(window, WM_RUN_ON_UI_THREAD, reinterpret_cast<WPARAM>(functor), 0);
}

void CProgressDialog::OnOpFinished() {
    m_ending = true;
    const CString error = popOperationError();
    // A cancelled run's error is its abort, which the user asked for.
    if (!error.IsEmpty() && !m_cancelled) ShowMessage(error, CString(), kErrorBoxFlags, false, nullptr);
    const int result = error.IsEmpty() && !m_cancelled ? IDOK : IDCANCEL;
    PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(result), BN_CLICKED), 0);
    refreshShellIconsIfEnabled();
}

void CProgressDialog::OnOK() {
    if (m_ending) EndDialog(IDOK);
}

void CProgressDialog::OnCancel() {
    if (m_ending)
        EndDialog(IDCANCEL);
    else
        RequestCancel();
}

void CProgressDialog::OnCaptionButton(const CaptionButton& area, int, int) {
    if (!area.disabled) OnCancel();
}

void CProgressDialog::RequestCancel() {
    m_cancelled = true;
    bool waiting;
    {
        std::lock_guard guard(m_lock);
        // The queue may have dropped it unrun (at shutdown): ask it, rather
        // than reach an operation that may be deleted.
        waiting = m_queued && !m_finished && abortOperation(m_operation);
    }
    if (!waiting) {
        m_ending = true;
        EndDialog(IDCANCEL);
    } else if (m_btnCancel.m_hWnd) {
        m_btnCancel.EnableWindow(FALSE);
    }
}

bool CProgressDialog::OperationFinished() {
    std::lock_guard guard(m_lock);
    return m_finished;
}

void CProgressDialog::WaitUntilFinished() {
    // A queue that holds nothing has run the operation or dropped it unrun
    // (shutting down), and then no onFinished comes.
    while (!OperationFinished() && isOperationRunning()) {
        platform::UiDispatcher* dispatcher = platform::uiDispatcher();
        if (dispatcher && dispatcher->isUiThread()) {
            dispatcher->pumpFor(kPumpSliceMs);
        } else {
            std::unique_lock lock(m_lock);
            m_finishedSignal.wait_for(lock, std::chrono::milliseconds(kPumpSliceMs), [this] { return m_finished; });
        }
    }
}

BOOL CProgressDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_OP_PROGRESS:
            m_progress.SetPos(Percent(m_done.load(), m_total.load()));
            *result = 0;
            return TRUE;
        case WM_OP_STATUS_TEXT:
            m_text.SetWindowText(*reinterpret_cast<const CString*>(wParam));
            *result = 0;
            return TRUE;
        case WM_OP_FINISHED:
            OnOpFinished();
            *result = 0;
            return TRUE;
        case WM_RUN_ON_UI_THREAD:
            (*reinterpret_cast<Functor*>(wParam))();
            *result = 0;
            return TRUE;
        case WM_TIMER:
            // The exit poll: end the way Cancel does, after the operation.
            if (wParam == TIMER_EXIT_POLL && PrettyUI::isApplicationExitSignalled()) {
                if (!m_cancelled) RequestCancel();
                *result = 0;
                return TRUE;
            }
            break;
        case WM_DESTROY:
            m_window = nullptr;
            break;
        default:
            break;
    }
    return CCustomSkinDialog::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace dialogs
