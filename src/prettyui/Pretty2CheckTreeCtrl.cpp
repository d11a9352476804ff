/*
 * Adds tri-state check boxes to the pretty tree through its state image list. UpdateItemCheck is
 * the entry point for changes. ChooseState picks a new state or refuses, an explicit change clears
 * the descendants, and the parent is recomputed so partial marks follow ticks below. Items under
 * the two mail roots stand alone and skip this propagation. Painting draws a checked box over
 * unticked items with a ticked ancestor, and a press on a box or the space key toggles it.
 */
#include "prettyui/Pretty2CheckTreeCtrl.h"

#include "platform_gui/ui/PaintDC.h"
#include "prettyui/ToolkitMessages.h"
#include "shared/Assertion.h"

namespace PrettyUI {
namespace {

// Four 16-pixel cells on white: no box, unchecked, checked, partial.
constexpr UINT IDB_CHECK_STATES = 4058;

constexpr int kUnchanged = -1;

}  // namespace

int CPretty2CheckTreeCtrl::GetCheckState(HTREEITEM item) const {
    const UINT index = GetItemState(item, TVIS_STATEIMAGEMASK) >> 12;
    // Indexes past kPartial read as no box, so an unexpected state image cannot come out as an
    // unknown state.
    return index > kPartial ? kNoBox : static_cast<int>(index);
}

void CPretty2CheckTreeCtrl::SetCheckState(HTREEITEM item, int state) {
    SetItemState(item, INDEXTOSTATEIMAGEMASK(static_cast<UINT>(state)), TVIS_STATEIMAGEMASK);
}

bool CPretty2CheckTreeCtrl::IsUnderMailRoot(HTREEITEM item) const {
    for (HTREEITEM at = item; at; at = GetParentItem(at)) {
        if (at == m_hMailRoot1 || at == m_hMailRoot2) return true;
    }
    return false;
}

bool CPretty2CheckTreeCtrl::HasAncestorInState(HTREEITEM item, bool (*matches)(int state)) const {
    for (HTREEITEM at = GetParentItem(item); at; at = GetParentItem(at)) {
        if (matches(GetCheckState(at))) return true;
    }
    return false;
}

int CPretty2CheckTreeCtrl::UpdateItemCheck(HTREEITEM item, const int* action) {
    // Top-level items, a null item and the excluded item never change; 0 tells the caller nothing
    // was done.
    if (!action || !item || !GetParentItem(item) || item == m_hExcludedItem) return 0;
    const int what = *action;
    const Choice choice = ChooseState(item, what, GetCheckState(item));
    // An unchanged choice still returns its result: 1 when the item already is as asked, 0 when
    // refused.
    if (choice.state == kUnchanged) return choice.result;
    SetCheckState(item, choice.state);
    // An explicit change leaves the children unticked, since the item's own mark now speaks for
    // them; recomputes and box removals keep them.
    if (what == kCheck || what == kUncheck || what == kToggle) ResetDescendantChecks(item, false);
    // Mail-folder boxes stand for themselves only.
    if (IsUnderMailRoot(item)) return 1;
    const HTREEITEM parent = GetParentItem(item);
    // The recompute climbs one level per call. It stops once a level keeps its state, or at a
    // top-level item, which the first test rejects. A box removal does not climb.
    if (parent && what != kRemoveBox) {
        const int recompute = kRecompute;
        UpdateItemCheck(parent, &recompute);
    }
    return 1;
}

CPretty2CheckTreeCtrl::Choice CPretty2CheckTreeCtrl::ChooseState(HTREEITEM item, int action, int current) const {
    constexpr Choice unchanged{kUnchanged, 1}, refused{kUnchanged, 0};
    switch (action) {
        case kCheck:
            return current == kChecked ? unchanged : Choice{kChecked, 1};
        case kUncheck:
            if (current == kUnchecked) return unchanged;
            // A partial item refuses a plain uncheck, because its state comes from the ticks below
            // it.
            return current == kPartial ? refused : Choice{kUnchecked, 1};
        case kToggle:
            if (current == kNoBox) return unchanged;
            if (current == kChecked) return Choice{kUnchecked, 1};
            // The user cannot tick an item that a ticked ancestor stands for.
            if (current == kUnchecked && !IsUnderMailRoot(item) &&
                HasAncestorInState(item, [](int state) { return state == kChecked; }))
                return refused;
            return Choice{kChecked, 1};
        case kRecompute:
            return ChooseRecomputed(item, current);
        case kRemoveBox:
            if (current == kNoBox) return unchanged;
            // A checked item, or one with any ancestor that has a box, keeps its box.
            if (current == kChecked || HasAncestorInState(item, [](int state) { return state != kNoBox; }))
                return refused;
            return Choice{kNoBox, 1};
        default:
            return refused;
    }
}

CPretty2CheckTreeCtrl::Choice CPretty2CheckTreeCtrl::ChooseRecomputed(HTREEITEM item, int current) const {
    constexpr Choice unchanged{kUnchanged, 1};
    // Boxless items stay boxless unless m_bIncludeUncheckable lets a tick below give them a
    // partial mark.
    if (current == kNoBox && !m_bIncludeUncheckable) return unchanged;
    // An item whose first child is a mail root also keeps its state, so mail ticks do not mark it
    // partial.
    if (IsUnderMailRoot(item) || IsUnderMailRoot(GetChildItem(item))) return unchanged;
    bool tickedBelow = false;
    for (HTREEITEM child = GetChildItem(item); child && !tickedBelow; child = GetNextSiblingItem(child)) {
        const int state = GetCheckState(child);
        // The scan stops at the first checked or partial child. For example, children that are
        // unchecked and then checked give an unchecked parent a partial mark.
        tickedBelow = state == kChecked || state == kPartial;
    }
    if (tickedBelow) return current == kPartial ? unchanged : Choice{kPartial, 1};
    // With nothing ticked below, a partial item falls back to unchecked, while a checked item
    // stays checked.
    return current == kPartial ? Choice{kUnchecked, 1} : unchanged;
}

void CPretty2CheckTreeCtrl::ResetDescendantChecks(HTREEITEM item, bool keep) {
    if (!item || IsUnderMailRoot(item)) return;
    const int current = GetCheckState(item);
    // With keep false the reset stops at a partial item, whose children carry ticks that must
    // stay. With keep true, used on expand, it descends through that item.
    if (current == kNoBox || (current == kPartial && !keep)) return;
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
        // With keep, only boxless children get an unchecked box and existing marks stay; without
        // it every child is unchecked.
        if (!keep || GetCheckState(child) == kNoBox) SetCheckState(child, kUnchecked);
        ResetDescendantChecks(child, keep);
    }
}

bool CPretty2CheckTreeCtrl::IsIncludedByAncestor(HTREEITEM item) const {
    const int state = GetCheckState(item);
    if (state == kNoBox || state == kChecked || IsUnderMailRoot(item)) return false;
    return HasAncestorInState(item, [](int ancestor) { return ancestor == kChecked; });
}

// Ticking a folder resets the boxes below it, since its tick stands for all
// of them; shown empty they would tell the user the opposite.
void CPretty2CheckTreeCtrl::DrawIncludedBoxes(CDC& dc) {
    int boxWidth = 0, boxHeight = 0, imageWidth = 0, imageHeight = 0;
    if (!ImageList_GetIconSize(m_StateImages.GetSafeHandle(), &boxWidth, &boxHeight)) return;
    // The label begins a pixel past the item's image, which follows its box.
    const int imageSpace =
        ImageList_GetIconSize(GetImageList(TVSIL_NORMAL), &imageWidth, &imageHeight) ? imageWidth + 1 : 0;
    CRect client;
    GetClientRect(&client);
    for (HTREEITEM item = GetFirstVisibleItem(); item; item = GetNextVisibleItem(item)) {
        CRect label;
        if (!GetItemRect(item, &label, TRUE)) break;
        if (label.top >= client.bottom) break;
        if (!IsIncludedByAncestor(item)) continue;
        // The box goes left of the image and label and is centred on the label's height. For
        // example, a label at x 60 with a 16-wide image and a 16-wide box gives x = 60 - 17 - 16 =
        // 27.
        const CPoint at(label.left - imageSpace - boxWidth, label.top + (label.Height() - boxHeight) / 2);
        m_StateImages.Draw(&dc, kChecked, at, ILD_TRANSPARENT);
    }
}

// Into the DC given, else into the paint DC, as the tree paints itself.
void CPretty2CheckTreeCtrl::OnPaint(HDC given) {
    if (given) {
        // The tree paints itself first so the overlay boxes land on top of its own drawing.
        DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(given), 0);
        CDC dc;
        dc.Attach(given);
        DrawIncludedBoxes(dc);
        dc.Detach();
        return;
    }
    CPaintDC dc(this);
    DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    DrawIncludedBoxes(dc);
}

void CPretty2CheckTreeCtrl::PreSubclassWindow() {
    ModifyStyle(0, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    m_StateImages.Create(16, 16, ILC_COLOR32 | ILC_MASK, 10, 10);
    CBitmap boxes;
    boxes.LoadBitmap(IDB_CHECK_STATES);
    m_StateImages.Add(&boxes, RGB(255, 255, 255));
    SetImageList(&m_StateImages, TVSIL_STATE);
    BRIMVEL_ASSERT(GetImageList(TVSIL_STATE) != nullptr);
    CPrettyTreeCtrl::PreSubclassWindow();
}

BOOL CPretty2CheckTreeCtrl::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    *result = 0;
    switch (message) {
        case WM_PAINT:
            OnPaint(reinterpret_cast<HDC>(wParam));
            return TRUE;
        case WM_LBUTTONDOWN:
            if (!OnLButtonDown(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))) break;
            return TRUE;
        case WM_KEYDOWN: {
            if (wParam != VK_SPACE) break;
            const int toggle = kToggle;
            // Space toggles the selected item's box and the key is consumed either way, so the
            // tree's own space handling never runs.
            UpdateItemCheck(GetSelectedItem(), &toggle);
            return TRUE;
        }
        case WM_REFLECT_BASE + WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!header || header->code != TVN_ITEMEXPANDED) break;
            UpdateScrollBars();
            // New children get unchecked boxes; boxes they have stay.
            const auto& change = *reinterpret_cast<const NMTREEVIEWW*>(lParam);
            if (change.action & TVE_EXPAND) ResetDescendantChecks(change.itemNew.hItem, true);
            return TRUE;
        }
        default:
            break;
    }
    return CPrettyTreeCtrl::OnWndMsg(message, wParam, lParam, result);
}

// A press on a box toggles it without selecting the item.
bool CPretty2CheckTreeCtrl::OnLButtonDown(CPoint point) {
    UINT flags = 0;
    const HTREEITEM item = HitTest(point, &flags);
    if (!item || !(flags & TVHT_ONITEMSTATEICON)) return false;
    const int toggle = kToggle;
    UpdateItemCheck(item, &toggle);
    if (CWnd* parent = GetParent()) {
        // The parent gets the state after the toggle, which is the old state when the toggle was
        // refused.
        parent->SendMessage(WM_CHECK_TREE_CHANGED, static_cast<WPARAM>(GetCheckState(item)),
                            reinterpret_cast<LPARAM>(item));
    }
    return true;
}

}  // namespace PrettyUI
