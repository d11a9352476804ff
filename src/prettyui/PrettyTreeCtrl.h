#pragma once
// The toolkit's tree: the bitmap scroll bars stand beside and below it in
// place of the standard ones, and a one-pixel black frame surrounds it.
// Attach it to a tree item of a dialog (or create it); the owner places it
// with MoveWithScrollBars, calls UpdateScrollBars after changing the items and
// sends it WM_TREE_EXPANDED after expanding items itself.
#include "platform_gui/ui/CTreeCtrl.h"
#include "prettyui/PrettyScrollBarH.h"
#include "prettyui/PrettyScrollBarV.h"

namespace PrettyUI {

class CPrettyTreeCtrl : public CTreeCtrl {
public:
    // Lays the tree and its bars out in `rect` (the parent's client
    // coordinates): the vertical bar at the right, the horizontal bar at the
    // bottom, the corner square below the vertical bar's track.
    void MoveWithScrollBars(const CRect& rect);
    void UpdateScrollBars();

protected:
    void PreSubclassWindow() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    CPrettyScrollBarV m_VScroll;
    CPrettyScrollBarH m_HScroll;

private:
    void HideStandardBars() { ShowScrollBar(SB_BOTH, FALSE); }
    void OnNcPaint();
};

}  // namespace PrettyUI
