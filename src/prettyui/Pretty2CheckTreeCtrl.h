#pragma once
// The toolkit's check tree: a pretty tree whose items carry boxes drawn from
// the state image list, propagated as a selection: a ticked item stands for
// everything below it, a partly ticked one has ticked items somewhere below
// it. Boxes below a mail root are independent of each other and of the rest.
// A click on a box toggles it and tells the parent (WM_CHECK_TREE_CHANGED);
// the space bar toggles the caret item's box without telling anyone. The
// boxes a ticked item stands for keep their own state but show its tick.
#include "prettyui/PrettyTreeCtrl.h"

namespace PrettyUI {

class CPretty2CheckTreeCtrl : public CPrettyTreeCtrl {
public:
    // Check states: the item's state image index.
    enum CheckState { kNoBox = 0, kUnchecked = 1, kChecked = 2, kPartial = 3 };
    // Actions of UpdateItemCheck.
    enum CheckAction { kCheck = 0, kUncheck = 1, kToggle = 2, kRecompute = 3, kRemoveBox = 4 };

    // 0 to 3; an index above 3 counts as no box.
    int GetCheckState(HTREEITEM item) const;
    bool IsChecked(HTREEITEM item) const { return GetCheckState(item) == kChecked; }
    void SetIncludeUncheckable(bool include) { m_bIncludeUncheckable = include; }
    // Whether the item is one of the two mail roots or lies below one.
    bool IsUnderMailRoot(HTREEITEM item) const;
    // Applies the action to the item and propagates it down and up. 0 when
    // nothing changed because the action was refused or does not apply
    // (a top-level item, the excluded item, an unknown action), else 1.
    int UpdateItemCheck(HTREEITEM item, const int* action);
    // Resets the boxes below a boxed item to unchecked; with `keep` only those
    // that have no box yet.
    virtual void ResetDescendantChecks(HTREEITEM item, bool keep);
    // Whether the item's box shows the tick of a ticked ancestor: it has a
    // box of its own, not ticked, outside the mail roots.
    bool IsIncludedByAncestor(HTREEITEM item) const;

    // Set by the owner while it fills the tree.
    HTREEITEM m_hExcludedItem = nullptr;
    HTREEITEM m_hMailRoot1 = nullptr;
    HTREEITEM m_hMailRoot2 = nullptr;
    // Kept for the owner; the tree does not read it.
    HTREEITEM m_hSpareItem = nullptr;
    CImageList m_StateImages;
    // Whether items without a box become partly ticked when a box below them
    // is ticked.
    bool m_bIncludeUncheckable = false;

protected:
    void PreSubclassWindow() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Draws the tick into the shown boxes that a ticked ancestor stands for,
    // over the tree's own painting in `dc`.
    void DrawIncludedBoxes(CDC& dc);

private:
    // The new state for the action, or the result to return unchanged.
    struct Choice {
        int state;
        int result;
    };
    Choice ChooseState(HTREEITEM item, int action, int current) const;
    Choice ChooseRecomputed(HTREEITEM item, int current) const;
    bool HasAncestorInState(HTREEITEM item, bool (*matches)(int state)) const;
    void SetCheckState(HTREEITEM item, int state);
    bool OnLButtonDown(CPoint point);
    void OnPaint(HDC given);
};

}  // namespace PrettyUI
