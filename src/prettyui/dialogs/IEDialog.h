#pragma once
// A skinned dialog that shows a local page (a run report, a page of the mail
// area) with the toolkit's scroll bars in place of the page's own, scrolling
// by the bars, the arrow and page keys and the wheel, and an OK button.
// Owners set m_strURL before DoModal; the close box ends it with IDCANCEL.
#include "platform/text/CString.h"
#include "prettyui/Ie.h"
#include "prettyui/PrettyScrollBarH.h"
#include "prettyui/PrettyScrollBarV.h"
#include "prettyui/SkinButton.h"
#include "prettyui/dialogs/CustomSkinDialog.h"
#include "prettyui/dialogs/ScrollParent.h"

namespace dialogs {

class IEDialog : public CCustomSkinDialog {
public:
    static constexpr UINT IDD = 4189;
    static constexpr UINT IDC_BROWSER = 4190;
    static constexpr UINT IDC_SCROLL_PARENT = 20000;

    explicit IEDialog(CWnd* parent = nullptr);

    // A request of the bar (SB_VERT or SB_HORZ) with a scroll code and, for
    // the thumb codes, the position; nothing while there is no document.
    void OnScroll(int bar, UINT code, int position);

    // The page to show; "about:blank" when empty.
    CString m_strURL;
    // The title tab's text; none without one.
    CString m_strTitle;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool CreateWindowRegion(CRgn& region) override;
    bool GetCaptionButtons(std::vector<CaptionButton>& list) override;
    CString GetTitle() override { return m_strTitle; }

    PrettyUI::Controls::CSkinButton m_BtnOk;
    CPrettyScrollBarV m_ScrollV;
    CPrettyScrollBarH m_ScrollH;
    CScrollParent m_ScrollParent{*this};
    CIe m_Browser;

private:
    void Layout();
    void UpdateScrollRanges();
    void OnDocumentComplete();
    // True for the keys the dialog scrolls by.
    bool OnKeyDown(UINT key);
    void OnMouseWheel(short delta);
    bool IsInBrowser(CPoint point) const;
    // Moves the scroll parent's position; the bar and the page follow.
    void SetScrollPosition(int bar, int position);
    void FollowMaster(int bar);
    void ScrollDocument();

    bool m_bHasDocument = false;
};

}  // namespace dialogs
