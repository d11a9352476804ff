#pragma once
// The column (or row) of large picture buttons on the left of the backup-job
// wizard, one per step. Each entry shows its first image, or its second while
// selected, with a caption; a change of selection goes to the parent as
// WM_WIZARD_PAGER. Entries may be clickable only inside a region, and over a
// clickable place the pointer shows the application's hand cursor.
#include <memory>
#include <vector>

#include "platform/text/CString.h"
#include "platform_gui/ui/CWnd.h"
#include "prettyui/DIBSet.h"

namespace PrettyUI::Controls {

class CPager : public CWnd {
public:
    // 1 lays the entries out in a row from left to right, any other value in
    // a column from top to bottom.
    explicit CPager(int orientation);

    // Appends an entry after the others, sized by its first image, which must
    // load (else false and nothing is added); the other images are drawn only
    // when they load. A valid region, in the entry's own coordinates, becomes
    // its clickable shape. No repaint.
    bool AddPage(const CString& caption, const std::vector<UINT>& imageIds, HRGN region);
    // Selects the entry (-1 none), draws the change at once and tells the
    // parent of a newly selected entry. Returns the previous selection; an
    // index that names no entry changes nothing.
    int SetCurPage(int index);

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Arial light, smaller for the longer German captions.
    CFont m_fontCaption;

private:
    struct PageEntry {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        bool selected = false;
        std::vector<UINT> imageIds;
        CRgn m_rgnSelection;  // client coordinates; no handle: the rectangle counts
        CString caption;

        bool HitTest(CPoint point) const;
    };

    int selectedPage() const;
    bool anyPageHit(CPoint point) const;
    void drawPage(CDC& dc, const PageEntry& page) const;
    void onPaint();
    void onLButtonDown(CPoint point);

    std::vector<std::unique_ptr<PageEntry>> m_pages;
    int m_nOrientation;
    CDIBSet m_images;
    bool m_bHand = false;
};

}  // namespace PrettyUI::Controls
