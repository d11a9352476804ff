/*
 * Shows the operations' password and folder prompts with the program's own dialogs over the main
 * dialog. Each instance registers itself through setPromptDialogs on construction and clears the
 * registration on destruction.
 */
#include "application/dialogs/SkinnedPromptDialogs.h"

#include "application/dialogs/TempPasswordDlg.h"
#include "application/mainwindow/MainDialog.h"
#include "application/pickers/BrowseForFolderDlg.h"
#include "xml/LangDictionary.h"

namespace dialogs {

SkinnedPromptDialogs::SkinnedPromptDialogs() {
    setPromptDialogs(this);
}

SkinnedPromptDialogs::~SkinnedPromptDialogs() {
    setPromptDialogs(nullptr);
}

// When the dialog ends with anything but IDOK, password keeps its old value and the method returns
// false.
bool SkinnedPromptDialogs::askTempPassword(const CString& prompt, CString& password) {
    CTempPasswordDlg dialog(prompt, GetMainDialog());
    if (dialog.DoModal() != IDOK) return false;
    password = dialog.GetPassword();
    return true;
}

CString SkinnedPromptDialogs::browseForFolder(const CString& initialFolder, const CString& titleKey) {
    return BrowseForFolder(GetMainDialog(), CLangDictionary::Translate(titleKey), initialFolder);
}

}  // namespace dialogs
