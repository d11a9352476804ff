#pragma once
// The mixin that makes a control window look transparent: it keeps a copy of
// the parent's background under the control. The host class derives from its
// window class first and from CTransparentBackgroundImpl<Host> second.
#include <functional>

#include "prettyui/HostBackground.h"
#include "prettyui/TransparentBackground.h"

namespace PrettyUI::Controls {

template <class T>
class CTransparentBackgroundImpl : public CTransparentBackground {
public:
    IBackground* GetParentBackground() override { return ParentBackgroundOf(host()); }
    CRect GetRectInParent() override { return RectInParentOf(host()); }

protected:
    // The host's WM_ERASEBKGND handling, in its three kinds. Each keeps the
    // copy at most one erase old for the paint that follows.

    // Refreshes the copy and reports the background erased whatever came of
    // it: the host's paint covers the whole face.
    LRESULT EraseRefreshAndSwallow() {
        UpdateBackground();
        return 1;
    }
    // Refreshes the copy; without one the window's default erase runs.
    LRESULT EraseRefreshOrDefault() { return UpdateBackground() ? 1 : host().Default(); }
    // Draws the refreshed copy and the face over it off screen, then shows
    // both on `dc` (the message's wParam) at once.
    LRESULT ErasePaintFace(HDC dc, const std::function<void(CDC& dc, const CRect& client)>& drawFace) {
        PaintFaceOver(*this, host(), dc, drawFace);
        return 1;
    }

private:
    T& host() { return static_cast<T&>(*this); }
};

}  // namespace PrettyUI::Controls
