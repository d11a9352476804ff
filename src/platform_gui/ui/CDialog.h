#pragma once
// MFC's dialog over the window layer: a window made from a registered
// dialog template (DialogTemplate.h), run modally in a nested Qt event loop
// or made modeless, with data exchange between the dialog's members and its
// items and the dialog keyboard (Tab, Return, Escape).
//
// DoModal makes the window and its items, sends WM_INITDIALOG (OnInitDialog,
// whose default runs DoDataExchange through UpdateData(FALSE)), shows the
// dialog, disables its owner, runs a nested event loop until EndDialog,
// enables the owner again, destroys the window and returns EndDialog's value
// (-1 when the window could not be made). Sends and posts from other threads
// are served inside that loop like in every other loop of the UI thread.
// When the window is destroyed while the loop runs (its owner went, for
// example) the dialog ends with IDCANCEL.
//
// A dialog whose loop runs can tell whether other loops run inside it (a
// dialog opened from it, a message box, a wait that pumps) and end the modal
// dialogs among them: a request to close the program ends those as a cancel
// and then closes the outer one once its own loop has control again.
#include "CWnd.h"

class QEventLoop;

// The direction and the dialog of one data exchange.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    BOOL m_bSaveAndValidate;  // TRUE: from the items into the members
    CWnd* m_pDlgWnd;

    // The dialog item of that id; fails the exchange when there is none.
    HWND PrepareCtrl(int id);
    // Ends the exchange: UpdateData returns FALSE.
    [[noreturn]] void Fail();
};

// Attaches `control` to the dialog's item `id` (SubclassDlgItem) the first
// time; fails the exchange when that cannot be done.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

    virtual INT_PTR DoModal();
    // A modeless dialog: made, initialised and, with WS_VISIBLE in its
    // template, shown; it lives until it is destroyed.
    BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // Ends the modal loop with `result` (the loop returns once the loops
    // started inside it have).
    void EndDialog(int result);
    // Whether the UI thread is in a loop started inside this dialog's modal
    // loop; false when no modal loop of this dialog runs.
    bool HasLoopsInside() const;
    // Ends, as IDCANCEL, every modal dialog opened while this dialog's loop
    // ran, and the Qt dialogs and menus open over them; the loops return as
    // the UI thread unwinds.
    void EndDialogsInside();
    // Runs DoDataExchange: TRUE saves the items into the members, FALSE fills
    // the items. FALSE when the exchange failed.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // The dialog keyboard for a message to the dialog or one of its items:
    // Tab and Shift+Tab move the focus between the visible, enabled
    // WS_TABSTOP items (entering children marked WS_EX_CONTROLPARENT), Return
    // sends WM_COMMAND of the default push button (IDOK when there is none),
    // Escape WM_COMMAND of IDCANCEL. TRUE when it took the message.
    BOOL IsDialogMessage(MSG* msg);
    // A top-level dialog applies IsDialogMessage to the keys of its items;
    // a dialog inside another leaves them to the outer one.
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    // WM_INITDIALOG: fills the items (UpdateData(FALSE); a failure ends the
    // dialog with -1). TRUE gives the focus to the first tab-stop item.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange*) {}
    // IDOK: saves the items (UpdateData(TRUE)) and ends with IDOK.
    virtual void OnOK();
    // IDCANCEL (also Escape and WM_CLOSE): ends with IDCANCEL.
    virtual void OnCancel();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

private:
    // Makes the window and its items and sends WM_INITDIALOG; FALSE when the
    // template is unknown or a window could not be made.
    BOOL createFromTemplate(HWND parent, bool modal);

    QEventLoop* loop_ = nullptr;
    // The UI thread's loop level while the modal loop runs.
    int loopLevel_ = 0;
    bool modal_ = false;
    bool ended_ = false;
    int result_ = 0;
};
