/*
 * Connects the file-types and folder chooser interfaces to the program's modal dialogs. Each
 * chooser installs itself when constructed. On destruction it uninstalls itself only if it is
 * still the installed one, so it never clears a chooser installed after it. Both folder choices go
 * through run, which loads the folder data before showing the dialog.
 */
#include "application/pickers/DialogChoosers.h"

#include "application/pickers/DefaultFileTypesDlg.h"
#include "application/pickers/OutlookFoldersDlg.h"

namespace dialogs {

FileTypesDialogChooser::FileTypesDialogChooser() {
    installFileTypesChooser(this);
}

FileTypesDialogChooser::~FileTypesDialogChooser() {
    if (installedFileTypesChooser() == this) installFileTypesChooser(nullptr);
}

std::optional<CString> FileTypesDialogChooser::choose(const CString& extensions, CWnd* parent) {
    DefaultFileTypesDlg dialog(extensions, parent);
    // Cancel gives no value, so the caller keeps its row. OK gives the set that OnOK took, because
    // the window no longer exists here.
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return dialog.GetExtensions();
}

FoldersDialogChooser::FoldersDialogChooser() {
    installOutlookFoldersChooser(this);
}

FoldersDialogChooser::~FoldersDialogChooser() {
    if (installedOutlookFoldersChooser() == this) installOutlookFoldersChooser(nullptr);
}

OutlookFoldersChooser::Choice FoldersDialogChooser::choose(Mode mode, const CString& current, CWnd* parent) {
    COutlookFoldersDlg dialog(parent);
    // The Mode value is cast straight to the dialog's mode, which handles only 0 and 1.
    dialog.m_nMode = static_cast<int>(mode);
    dialog.m_strSelection = current;
    return run(dialog);
}

OutlookFoldersChooser::Choice FoldersDialogChooser::chooseFrom(Mode mode, const CString& given, const CString& current,
                                                               CWnd* parent) {
    COutlookFoldersDlg dialog(parent);
    dialog.m_nMode = static_cast<int>(mode);
    // With a given list, InitFoldersData does not read Outlook, and the rows come from `given`.
    dialog.m_bUseGivenList = true;
    dialog.m_strList = given;
    dialog.m_strSelection = current;
    return run(dialog);
}

OutlookFoldersChooser::Choice FoldersDialogChooser::run(COutlookFoldersDlg& dialog) {
    // The failure has been shown; the row stays as it was.
    if (!dialog.InitFoldersData()) return {Choice::Result::Unavailable, CString()};
    if (dialog.DoModal() != IDOK) return {Choice::Result::Cancelled, CString()};
    // On OK the dialog has replaced m_strList with the prefixed list of the ticked folders.
    return {Choice::Result::Chosen, dialog.m_strList};
}

}  // namespace dialogs
