#pragma once
// The hidden window that keeps the HTML viewer's scroll ranges and positions
// as the master of its bitmap scroll bars: the bars read its scroll
// information and send it their requests, which it hands to the dialog.
#include "platform_gui/ui/CWnd.h"

namespace dialogs {

class IEDialog;

class CScrollParent : public CWnd {
public:
    explicit CScrollParent(IEDialog& owner) : m_Owner(owner) {}
    // A hidden child of the owner; its size plays no role.
    BOOL Create(UINT id);

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    IEDialog& m_Owner;
};

}  // namespace dialogs
