#pragma once
// What the background mixins ask of their host window, whatever its class.
#include <functional>

#include "platform_gui/ui/CWnd.h"
#include "prettyui/IBackground.h"

namespace PrettyUI::Controls {

// The answer of the host's parent (as GetParent gives it: the owner of a
// top-level window) to UWM_GET_BACKGROUND, sent synchronously; null without
// a parent or when the parent does not answer.
IBackground* ParentBackgroundOf(const CWnd& host);
// The host's window rectangle in its parent's client coordinates; the empty
// rectangle without a parent.
CRect RectInParentOf(const CWnd& host);
// Draws `background` and then the face into an off-screen copy of the
// host's client area and shows both on `dc` at once.
void PaintFaceOver(IBackground& background, const CWnd& host, HDC dc,
                   const std::function<void(CDC& dc, const CRect& client)>& drawFace);

}  // namespace PrettyUI::Controls
