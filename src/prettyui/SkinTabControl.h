#pragma once
// The strip of slanted, overlapping tabs at the top of the main window's page
// container. It highlights the tab under the mouse, makes a clicked tab the
// current one and tells its parent with WM_TAB_SELECTED. Its background
// picture also carries the main window's minimize and close boxes, whose
// clicks it hands to the main window. While locked (an operation runs)
// neither tabs nor boxes react.
#include <vector>

#include "platform/text/CString.h"
#include "platform_gui/ui/CWnd.h"
#include "prettyui/DIB.h"
#include "prettyui/TransparentBackgroundImpl.h"

namespace PrettyUI::Controls {

class CSkinTabControl : public CWnd, public CTransparentBackgroundImpl<CSkinTabControl> {
public:
    CSkinTabControl() = default;
    ~CSkinTabControl() override = default;

    // Loads the pictures (a failure ends the process: the strip cannot be
    // drawn without them), then makes the window "SkinTabControl".
    bool Create(CWnd* parent, UINT id, const RECT& rect);
    // Appends a tab showing the key's dictionary text. No layout or repaint:
    // callers add every tab, then select or lay out.
    void AddTab(const CString& key);
    int GetCurSel() const { return m_nCurSel; }
    // Makes the tab current and redraws at once; the parent is not told.
    void SetCurSel(int index);
    // Takes the tab texts from the dictionary again (after a change of
    // language), lays the tabs out and redraws at once.
    void RecalcLayout();
    int GetTabHeight() const { return 25; }
    void SetLocked(bool locked) { m_bLocked = locked; }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    struct TabItem {
        explicit TabItem(const CString& key);
        // A copy has regions of its own.
        TabItem(const TabItem& other);
        TabItem& operator=(const TabItem& other);

        CString key;
        CString text;
        int x = 0;
        bool laidOut = false;
        CRgn outline;  // hit testing and invalidating
        CRgn inner;    // clips the tab's background
        bool selected = false;
        int textWidth = 0;
        bool hot = false;
    };

    void layout();
    void redrawNow();
    void removeOverlaps();
    void paint();
    void drawTab(CDC& dc, const TabItem& tab);
    int hitTest(CPoint point) const;
    void setHot(int index);
    void invalidateTab(int index);
    void onMouseMove(CPoint point);
    void onMouseLeave();
    void onLButtonDown(CPoint point);

    CDIB m_dibFoundation;
    CDIB m_dibUnselBackground;
    CDIB m_dibSelBackground;
    CDIB m_dibUnselHiliteBackground;
    std::vector<TabItem> m_tabs;
    int m_nCurSel = 0;
    bool m_bTracking = false;
    int m_nHot = -1;  // none
    bool m_bLocked = false;
};

}  // namespace PrettyUI::Controls
