#pragma once
// The real edit control inside a skinned edit box. Edits that take a file or
// folder name refuse the characters no name may hold as they are typed;
// pasted text is the owner's to check.
#include "platform_gui/ui/CEdit.h"

namespace PrettyUI {

class InButtonEdit : public CEdit {
public:
    ~InButtonEdit() override = default;

    BOOL PreTranslateMessage(MSG* msg) override;

    // Set by the owning dialog before the user types.
    bool m_bFileNameFilter = false;
};

}  // namespace PrettyUI
