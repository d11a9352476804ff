#pragma once
// A single-line edit shown as a rounded white field: this frame window draws
// the field over its parent's background and hosts the real edit inside,
// whose notifications it passes on as its own.
#include "platform_gui/ui/CWnd.h"
#include "prettyui/InButtonEdit.h"
#include "prettyui/TransparentBackgroundImpl.h"

namespace PrettyUI {

class CPrettyEdit : public CWnd, public Controls::CTransparentBackgroundImpl<CPrettyEdit> {
public:
    // The inner edit's control id.
    static constexpr UINT kInnerEditId = 1807;

    // `inset`: the inner edit's distance from the left and right edges.
    explicit CPrettyEdit(int inset);
    ~CPrettyEdit() override = default;

    // The text colour while enabled; shown at the next repaint.
    void SetTextColor(COLORREF colour) { m_crText = colour; }
    // The frame first, then the inner edit.
    void EnableWindow(BOOL enable);

    // Set by the owning dialog before subclassing: the inner edit hides
    // what is typed.
    bool m_bPassword = false;
    InButtonEdit m_Edit;

protected:
    void PreSubclassWindow() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Also the vertical inset of the inner edit; chooses the smaller font.
    int m_nCompact = 0;

private:
    CRect innerRect() const;
    LRESULT innerColours(HDC dc);
    void drawFace(CDC& dc, const CRect& client) const;

    CBrush m_brDisabled;
    CBrush m_brEnabled;
    int m_nInset;
    COLORREF m_crText = 0;
};

// The compact edit box: a smaller font and less room above and below.
class CPrettySEdit : public CPrettyEdit {
public:
    explicit CPrettySEdit(int inset) : CPrettyEdit(inset) { m_nCompact = 1; }
};

}  // namespace PrettyUI
