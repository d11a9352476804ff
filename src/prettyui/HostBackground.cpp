/*
 * Shared helpers for the background mixins. ParentBackgroundOf asks the parent window for its
 * IBackground through UWM_GET_BACKGROUND. RectInParentOf maps the host's screen rectangle into the
 * parent's client space. PaintFaceOver draws the background and then the face into a memory DC,
 * which is copied back when the function's scope ends.
 */
#include "prettyui/HostBackground.h"

#include "prettyui/BorrowedDC.h"
#include "prettyui/MemDC.h"
#include "prettyui/ToolkitMessages.h"

namespace PrettyUI::Controls {

using Helpers::BorrowedDC;

IBackground* ParentBackgroundOf(const CWnd& host) {
    const HWND parent = ::GetParent(host);
    if (!parent) return nullptr;
    IBackground* background = nullptr;
    ::SendMessageW(parent, UWM_GET_BACKGROUND, 0, reinterpret_cast<LPARAM>(&background));
    return background;
}

CRect RectInParentOf(const CWnd& host) {
    const HWND parent = ::GetParent(host);
    if (!parent) return CRect(0, 0, 0, 0);
    CRect rect;
    host.GetWindowRect(&rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&rect), 2);
    return rect;
}

void PaintFaceOver(IBackground& background, const CWnd& host, HDC dc,
                   const std::function<void(CDC& dc, const CRect& client)>& drawFace) {
    BorrowedDC target(dc);
    CRect client;
    host.GetClientRect(&client);
    Helpers::CMemDC memory(&target, client, true);
    background.DrawBackground(&memory);
    drawFace(memory, client);
}

}  // namespace PrettyUI::Controls
