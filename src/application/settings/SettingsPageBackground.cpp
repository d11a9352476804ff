/*
 * Paints a settings page by copying the part of its parent's background it covers into a picture
 * and drawing its frames over it. It also answers the messages that make the page and its controls
 * show that picture rather than a fill of their own.
 */
#include "application/settings/SettingsPageBackground.h"

#include "platform_gui/ui/PaintDC.h"
#include "prettyui/ToolkitMessages.h"

namespace dialogs {

void PaintPageOnBackground(CWnd& page, PrettyUI::Controls::IBackground* background,
                           std::initializer_list<PrettyUI::CGroupBox*> frames) {
    CPaintDC dc(&page);
    if (!background) return;
    CRect own;
    page.GetWindowRect(&own);
    page.ScreenToClient(&own);
    PrettyUI::CDIB picture;
    if (!background->CopyBackground(&picture, own)) return;
    picture.Draw(&dc, 0, 0);
    for (PrettyUI::CGroupBox* frame : frames)
        if (frame && frame->GetSafeHwnd()) frame->Draw(&dc, &page);
}

bool AnswerPageBackgroundMessage(CWnd& page, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_ERASEBKGND:
            *result = TRUE;
            return true;
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
            *result = page.Default();
            ::SetTextColor(reinterpret_cast<HDC>(wParam), kSettingsTextColour);
            return true;
        case PrettyUI::UWM_GET_BACKGROUND: {
            // Every transparent control of the page draws on the parent's
            // background.
            const HWND parent = ::GetParent(page.GetSafeHwnd());
            *result = parent ? ::SendMessageW(parent, message, wParam, lParam) : 0;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace dialogs
