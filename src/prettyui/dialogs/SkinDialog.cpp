/*
 * Implements the skinned dialog base. OnInitDialog runs the class library's initialisation, then
 * ApplySkin sizes the window to the background picture, raises it and cuts it to the region from
 * CreateWindowRegion, and finally starts the exit-poll timer. OnWndMsg makes the client surface
 * behave as a caption so the window can be dragged by it. It also suppresses the frame, paints the
 * background on erase, ends the dialog with IDCANCEL once a timer tick finds the exit signalled,
 * and passes non-client presses to the caption areas that GetCaptionButtons lists.
 */
#include "prettyui/dialogs/SkinDialog.h"

#include "prettyui/ToolkitHost.h"
#include "prettyui/ToolkitMessages.h"

namespace dialogs {

using PrettyUI::CDIB;

CSkinDialog::CSkinDialog(UINT templateId, UINT imageId, CDIB::ImageSourceType imageType, CWnd* parent)
    : CDialog(templateId, parent), CBackground(imageId, imageType) {}

CSkinDialog::CSkinDialog(UINT templateId, CSize backgroundSize, CWnd* parent)
    : CDialog(templateId, parent), CBackground(backgroundSize) {}

CSkinDialog::CSkinDialog(CSize backgroundSize) : CBackground(backgroundSize) {}

void CSkinDialog::ResizeControl(CWnd* control, CSize size) {
    if (!control || !control->m_hWnd) return;
    // Child or not, SWP_NOMOVE keeps the corner in whatever coordinates it has.
    control->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSkinDialog::OnCaptionButton(const CaptionButton& area, int, int) {
    if (!area.disabled) EndDialog(area.result);
}

void CSkinDialog::ApplySkin() {
    SetWindowPos(nullptr, 0, 0, m_spBackgroundImage->GetWidth(), m_spBackgroundImage->GetHeight(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
    SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Refused under Wayland; the dialog shows all the same.
    ::SetForegroundWindow(m_hWnd);
    CRgn region;
    // Detach hands the region handle over to SetWindowRgn, after which the system owns it; without
    // Detach the CRgn destructor would delete a region the window still uses.
    if (CreateWindowRegion(region)) SetWindowRgn(static_cast<HRGN>(region.Detach()), TRUE);
}

BOOL CSkinDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    ApplySkin();
    SetTimer(TIMER_EXIT_POLL, kExitPollInterval);
    return TRUE;
}

void CSkinDialog::onNcLButtonDown(CPoint screen) {
    std::vector<CaptionButton> areas;
    if (!GetCaptionButtons(areas)) return;
    CPoint client = screen;
    ScreenToClient(&client);
    for (const CaptionButton& area : areas) {
        if (area.rect.PtInRect(client)) OnCaptionButton(area, screen.x, screen.y);
    }
}

BOOL CSkinDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_NCHITTEST: {
            // Only HTCLIENT is turned into HTCAPTION, so a press on the surface drags the window
            // and arrives as WM_NCLBUTTONDOWN, where the caption areas are checked. Any other hit
            // code passes through unchanged.
            const LRESULT hit = Default();
            *result = hit == HTCLIENT ? HTCAPTION : hit;
            return TRUE;
        }
        // Answering 0 without the default handling leaves the window with no computed or drawn
        // frame, so the client area covers the whole window.
        case WM_NCCALCSIZE:
        case WM_NCPAINT:
            *result = 0;
            return TRUE;
        case WM_ERASEBKGND: {
            CDC dc;
            dc.Attach(reinterpret_cast<HDC>(wParam));
            const bool drawn = DrawBackground(&dc);
            dc.Detach();
            *result = drawn ? TRUE : Default();
            return TRUE;
        }
        case WM_TIMER:
            if (PrettyUI::isApplicationExitSignalled()) EndDialog(IDCANCEL);
            break;
        case WM_NCLBUTTONDOWN:
            // The message's point is where the cursor was at the press.
            onNcLButtonDown(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            break;
        case PrettyUI::UWM_GET_BACKGROUND:
            *result = PrettyUI::Controls::AnswerGetBackground(static_cast<CBackground*>(this), lParam);
            return TRUE;
        default:
            break;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace dialogs
