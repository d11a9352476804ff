#pragma once
// A modal dialog that runs one operation and waits for it: it queues the
// operation, is its event sink, shows the overall progress, runs its
// questions on the UI thread, reports its error once and closes when it has
// finished. Another sink may be chained behind it and gets every event.
//
// The operation holds the dialog as its sink until onFinished, so the dialog
// never leaves before that: Cancel, the close box and the exit poll abort the
// dialog's own operation (no other) and wait for its end.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "operations/IBackupHandlerEvents.h"
#include "prettyui/PrettyProgressCtrl.h"
#include "prettyui/SkinButton.h"
#include "prettyui/TransparentStatic.h"
#include "prettyui/dialogs/CustomSkinDialog.h"

class AbstractOperation;

namespace dialogs {

class CProgressDialog : public CCustomSkinDialog, public IBackupHandlerEvents {
public:
    static constexpr UINT IDD = 4148;
    static constexpr UINT IDC_PROGRESS = 4149;
    static constexpr UINT IDC_TEXT = 4150;

    // The dialog becomes the operation's sink; the operation goes to the
    // queue when the dialog opens (and is deleted here when it never does).
    // Without an operation the dialog only shows what it is told. The
    // chained sink is not owned; both may be null.
    CProgressDialog(CWnd* parent, AbstractOperation* operation, IBackupHandlerEvents* chained);
    ~CProgressDialog() override;

    // Returns once the operation has finished, whatever ended the dialog:
    // IDOK when it ran cleanly, IDCANCEL after an error or a cancel.
    INT_PTR DoModal() override;

    // The bar's position for `done` of `total`, 0 to 100: a run of nothing
    // is complete; work done of nothing shows nothing.
    static int Percent(ULONGLONG done, ULONGLONG total);

    // Worker thread.
    void onProgress(const CString& text, ULONGLONG done, ULONGLONG total) override;
    void onStatus(const CString& text) override;
    void onFinished(AbstractOperation* operation) override;
    // Asks once: the functor runs here and is not handed to the chained sink.
    void runSync(Functor* functor) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnCaptionButton(const CaptionButton& area, int x, int y) override;
    // What runs, by the operation's kind: "Restore" over a restore, say.
    CString GetTitle() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    PrettyUI::Controls::CSkinButton m_btnOK;
    PrettyUI::Controls::CSkinButton m_btnCancel;
    PrettyUI::CPrettyProgressCtrl m_progress;
    // The task above the bar: first what the kind of operation does, then
    // each status the operation reports.
    PrettyUI::Controls::CTransparentStatic m_text;

private:
    void OnOpFinished();
    // Aborts the operation unless it has finished; ends at once when there
    // is nothing to wait for.
    void RequestCancel();
    bool OperationFinished();
    // Serves the UI thread until the operation has finished (or the queue
    // dropped it unrun).
    void WaitUntilFinished();

    // The operation's kind, read before it is queued (the queue may delete
    // it any time after).
    int m_operationType;
    std::atomic<ULONGLONG> m_total{ULONGLONG(-1)};
    std::atomic<ULONGLONG> m_done{0};
    // Owned until queued; after onFinished the queue deletes it.
    AbstractOperation* m_operation;
    IBackupHandlerEvents* m_chained;
    // The window the worker sends to; null once it is gone.
    std::atomic<HWND> m_window{nullptr};
    bool m_queued = false;
    bool m_cancelled = false;
    // WM_OP_FINISHED was handled: the posted OK or Cancel ends the dialog.
    bool m_ending = false;
    // Guards the operation against an abort after its onFinished.
    std::mutex m_lock;
    std::condition_variable m_finishedSignal;
    bool m_finished = false;
};

}  // namespace dialogs
