#pragma once
// The two prompts of the settings and prompts area that operations show: the
// temporary-password dialog and the folder browser. The UI installs the
// dialogs; until then, and in a run without a user, every prompt is
// cancelled (and printed to stderr). Both are shown on the UI thread only:
// operations ask them through their sink (SyncTempPasswordDialog,
// SyncBrowseForFolderDialog).
#include "platform/text/CString.h"

namespace dialogs {

class PromptDialogs {
public:
    virtual ~PromptDialogs() = default;
    // The prompt is the translated text. True on OK, with the password given.
    virtual bool askTempPassword(const CString& prompt, CString& password) = 0;
    // The chosen folder, empty when cancelled. The title is a dictionary key.
    virtual CString browseForFolder(const CString& initialFolder, const CString& titleKey) = 0;
};

// The dialogs must outlive their installation; null removes them.
void setPromptDialogs(PromptDialogs* dialogs);

// Shows the temporary-password dialog with the translated prompt; on OK
// stores the entered password and answers true.
bool AskTempPassword(const CString& promptKey, CString& password);
// The folder browser titled "ChooseItem"; empty when cancelled. Its parent
// is the main window, which the dialogs know themselves.
CString BrowseForFolder(const CString& initialFolder);

}  // namespace dialogs
