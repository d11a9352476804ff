#include "GalleryWindows.h"

#include "platform_gui/ui/PaintDC.h"
#include "platform_gui/ui/SystemMetrics.h"
#include "prettyui/ToolkitMessages.h"

BOOL PaintedWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_PAINT) return CWnd::OnWndMsg(message, wParam, lParam, result);
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    draw_(dc, client);
    *result = 0;
    return TRUE;
}

PaneWnd::PaneWnd()
    : PaintedWnd([](CDC& dc, const CRect& client) { dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE)); }) {}

BOOL BackgroundWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case PrettyUI::UWM_GET_BACKGROUND:
            *result = PrettyUI::Controls::AnswerGetBackground(this, lParam);
            return TRUE;
        case WM_ERASEBKGND:
            *result = 1;
            return TRUE;
        case WM_PAINT: {
            CPaintDC dc(this);
            DrawBackground(&dc);
            *result = 0;
            return TRUE;
        }
        default:
            return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
}
