#pragma once
// The multi-disc dialog of the prompts area, seen from the operations: the UI
// installs it; until then, and in a run without a user, every request is
// cancelled (and printed to stderr). Shown on the UI thread only: operations
// ask it through their sink (SyncMultidiskBackupDialog).
#include "MultidiskBackupInfo.h"

namespace dialogs {

class CMultidiskBackupDialog {
public:
    virtual ~CMultidiskBackupDialog() = default;
    // Shows the set number, the size and discs texts and the request chosen
    // by kind and label; true for "ContinueBackupBtn", false for
    // "CancelBackupBtn".
    virtual bool Ask(const MultidiskBackupInfo& info) = 0;
};

// The dialog must outlive its installation; null removes it.
void setMultidiskBackupDialog(CMultidiskBackupDialog* dialog);
// The installed dialog's answer; false when nobody may be asked.
bool AskMultidiskBackup(const MultidiskBackupInfo& info);

}  // namespace dialogs
