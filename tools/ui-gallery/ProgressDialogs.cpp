/*
 * Shows the progress dialog, the popup progress window and the temporary password prompt part way
 * through. Each is handed to the caller, or an empty vector comes back when it could not be shown.
 * Values are set only after the window exists, once Create or ShowPopup has run.
 */
#include "ProgressDialogs.h"

#include "application/dialogs/PopupProgressDlg.h"
#include "application/dialogs/ProgressDialog.h"
#include "application/dialogs/TempPasswordDlg.h"
#include "xml/LangDictionary.h"

namespace {

// Types into the prompt's entry, which shows it masked.
class TypedPasswordDlg : public dialogs::CTempPasswordDlg {
public:
    using CTempPasswordDlg::CTempPasswordDlg;
    // Writes straight into the entry's edit control, so it works only after Create.
    void type(const CString& text) { m_Password.m_Edit.SetWindowText(text); }
};

}  // namespace

std::vector<std::unique_ptr<CWnd>> progressDialog() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto dialog = std::make_unique<dialogs::CProgressDialog>(nullptr, nullptr, nullptr);
    if (!dialog->Create(dialogs::CProgressDialog::IDD)) return windows;
    dialog->ShowWindow(SW_SHOWNA);
    // 42 of 100 for the progress named %TOTAL%, then a translated status prefix with a long path.
    dialog->onProgress(u"%TOTAL%", 42, 100);
    dialog->onStatus(CLangDictionary::Translate(u"MsgRestoringItem") + u" /home/me/Documents/Annual report 2026.odt");
    windows.push_back(std::move(dialog));
    return windows;
}

std::vector<std::unique_ptr<CWnd>> popupProgressDialog() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto popup = std::make_unique<dialogs::CPopupProgressDlg>();
    popup->ShowPopup();
    // Whether the popup came up is checked through IsShown before any progress is set.
    if (!popup->IsShown()) return windows;
    popup->SetProgress(58, 100, u"/home/me/Documents/Annual report 2026.odt");
    windows.push_back(std::move(popup));
    return windows;
}

std::vector<std::unique_ptr<CWnd>> tempPasswordDialog() {
    std::vector<std::unique_ptr<CWnd>> windows;
    auto dialog = std::make_unique<TypedPasswordDlg>(CLangDictionary::Translate(u"MsgPassword"));
    if (!dialog->Create(dialogs::CTempPasswordDlg::IDD)) return windows;
    dialog->ShowWindow(SW_SHOWNA);
    dialog->type(u"secret");
    windows.push_back(std::move(dialog));
    return windows;
}
