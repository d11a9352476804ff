/*
 * Shows the two file-type dialogs modeless, each preset as its owners preset it, through one
 * helper that shows a dialog only if its template creates.
 */
#include "FileTypeDialogs.h"

#include "application/pickers/DefaultFileTypesDlg.h"
#include "application/pickers/FileTypesDialog.h"

namespace {

template <class Dialog>
std::vector<std::unique_ptr<CWnd>> shown(std::unique_ptr<Dialog> dialog) {
    std::vector<std::unique_ptr<CWnd>> windows;
    // On a failed create the empty vector is returned, and the dialog goes with the unique_ptr.
    if (!dialog->Create(Dialog::IDD)) return windows;
    dialog->ShowWindow(SW_SHOWNA);
    windows.push_back(std::move(dialog));
    return windows;
}

}  // namespace

std::vector<std::unique_ptr<CWnd>> fileTypesDialog() {
    auto dialog = std::make_unique<dialogs::CFileTypesDialog>(1);
    // Set before Create, so the dialog starts from these categories and this free type list.
    dialog->m_Categories = 0x01 | 0x04;
    dialog->m_Types = u"iso,img";
    return shown(std::move(dialog));
}

std::vector<std::unique_ptr<CWnd>> defaultFileTypesDialog() {
    return shown(std::make_unique<dialogs::DefaultFileTypesDlg>(u"doc|docx|zip|mp3"));
}
