#pragma once
// The prompts the operations ask through (operations/PromptDialogs.h), run
// with the program's own dialogs over the main window. Installs itself for
// its lifetime.
#include "operations/PromptDialogs.h"

namespace dialogs {

class SkinnedPromptDialogs final : public PromptDialogs {
public:
    SkinnedPromptDialogs();
    ~SkinnedPromptDialogs() override;
    SkinnedPromptDialogs(const SkinnedPromptDialogs&) = delete;
    SkinnedPromptDialogs& operator=(const SkinnedPromptDialogs&) = delete;

    // The password changes only on OK.
    bool askTempPassword(const CString& prompt, CString& password) override;
    CString browseForFolder(const CString& initialFolder, const CString& titleKey) override;
};

}  // namespace dialogs
