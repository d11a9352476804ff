#pragma once
// What the two skinned report lists (CSkinListCtrl, CSkinListCtrlEx) do
// alike: the set-up of their header, check pictures and flat bars, the
// messages they answer the same way, the off-screen paint below the header,
// the custom-draw stages they take over, a row's selection fill, check box,
// image and texts, and the end of a click that ticks a row.
#include <functional>
#include <optional>

#include "platform_gui/ui/CListCtrl.h"

namespace PrettyUI::Helpers {

// How a selected row is filled while the list highlights its selection; the
// text keeps its colour without `text`.
struct RowSelectionLook {
    bool enabled = false;
    COLORREF fill = 0;
    std::optional<COLORREF> text;
};

// Takes over the list view's header window into `header`, loads the check
// pictures and gives the list flat, disabled native bars (the skinned bars
// stand in for them).
void PrepareSkinList(CListCtrl& list, CWnd& header, CBitmap& unchecked, CBitmap& hover, CBitmap& checkmark);
// Paints the list below its visible header through an off-screen copy:
// `drawBackground` fills it, then the list view draws its rows over it.
void PaintSkinList(CListCtrl& list, CWnd& header, COLORREF background,
                   const std::function<void(CDC& memory, const CRect& client)>& drawBackground);
// The list's own handling of the messages both lists answer alike.
struct SkinListHandlers {
    UINT rowHeight;
    std::function<void()> paint;
    std::function<LRESULT(NMLVCUSTOMDRAW&)> customDraw;
    std::function<void(bool shown)> showWindow;
    std::function<void(WPARAM wParam)> mouseWheel;
    std::function<void()> mouseLeave;
};
// Answers WM_PAINT, the reflected custom draw and row height, WM_SHOWWINDOW
// (after the list view has had it), the wheel and WM_MOUSELEAVE through
// `handlers`; false, leaving `result` alone, for any other message and for a
// reflected notification that is no custom draw.
bool AnswerSkinListMessage(CListCtrl& list, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                           const SkinListHandlers& handlers);
// The same for a list whose handlers are its members OnPaint, OnCustomDraw,
// OnShowWindow, OnMouseWheel and OnMouseLeave; the list makes this its
// friend.
template <class List>
bool AnswerSkinListMessage(List& list, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result, UINT rowHeight) {
    return AnswerSkinListMessage(
        list, message, wParam, lParam, result,
        SkinListHandlers{rowHeight, [&list] { list.OnPaint(); },
                         [&list](NMLVCUSTOMDRAW& draw) { return list.OnCustomDraw(draw); },
                         [&list](bool shown) { list.OnShowWindow(shown); },
                         [&list](WPARAM delta) { list.OnMouseWheel(delta); }, [&list] { list.OnMouseLeave(); }});
}
// The custom-draw stages: every row is drawn by `drawRow` in place of the
// list view, and nothing is erased.
LRESULT SkinListCustomDraw(const NMLVCUSTOMDRAW& draw, const std::function<void()>& drawRow);
// Draws the row of `draw`: the selection fill, the glowing text colour, the
// check box (through `drawCheckBox`) when the list has check boxes, the
// image and the column texts. The offset of the texts from the row's left
// edge; -1 for a row without bounds, which is not drawn.
int DrawSkinListRow(CListCtrl& list, int columns, NMLVCUSTOMDRAW& draw, const RowSelectionLook& selection,
                    const std::function<void(CDC* dc, const CRect& bounds)>& drawCheckBox);
// Where the check picture `box` shows in a row of `bounds`: near its left
// edge, centred in its height.
CRect CheckBoxRect(const CBitmap& box, const CRect& bounds);
// Draws the box picture at `at` and the mark over it when `checked`.
void DrawCheckBoxAt(CDC& dc, CPoint at, CBitmap& box, CBitmap& mark, bool checked);
// The click timer `timer` of a press on row `pressedRow` while `leftDown`:
// it waits again while the primary button is down; once the button is up it
// clears `leftDown` and, when the release is still on the pressed row, ticks
// it through `toggle` and sends the release on as WM_LBUTTONUP (the list view
// took the real one itself).
void RunClickTimer(CListCtrl& list, UINT_PTR timer, bool& leftDown, int pressedRow,
                   const std::function<void(int row)>& toggle);
// Asks once for WM_MOUSELEAVE on `window`.
void TrackMouseLeave(const CWnd& window);
// Scrolls a line down or up by the wheel's direction, and lets the list view
// have the wheel message too.
void ScrollByWheel(CListCtrl& list, WPARAM wParam);

}  // namespace PrettyUI::Helpers
