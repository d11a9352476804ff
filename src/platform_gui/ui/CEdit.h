#pragma once
// MFC's edit class: a window of the "Edit" class (styles, notifications and
// messages in Controls.h).
#include <algorithm>

#include "CWnd.h"
#include "Controls.h"

class CEdit : public CWnd {
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_EDIT, u"", style, rect, parent, id);
    }
    using CWnd::Create;

    // Selects from `start` up to `end` (-1: the end of the text); a start
    // of -1 removes the selection.
    void SetSel(int start, int end, BOOL = FALSE) {
        SendMessage(EM_SETSEL, static_cast<WPARAM>(static_cast<intptr_t>(start)), end);
    }
    // The most characters the user may enter; 0 for no limit.
    void LimitText(int count = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(std::max(count, 0))); }
};
