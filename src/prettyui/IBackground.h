#pragma once
// The contract between a window that owns a background picture and the
// controls that look transparent by painting the part of it under them.
// Transparency nests: a transparent control is itself a background, so a
// control inside a transparent container copies from the container.
#include "platform_gui/gdi/CDC.h"
#include "platform_gui/ui/Messages.h"
#include "prettyui/DIB.h"

namespace PrettyUI::Controls {

class IBackground {
public:
    // Paints this object's picture at (0, 0) of `dc`.
    virtual bool DrawBackground(CDC* dc) = 0;
    // The background of the parent window, or null.
    virtual IBackground* GetParentBackground() = 0;
    // This window's rectangle in the client coordinates of its parent.
    virtual CRect GetRectInParent() = 0;
    // Copies `rect` of this object's picture into `target`, which takes the
    // rectangle's size (clipped as CDIB::Copy clips it).
    virtual bool CopyBackground(CDIB* target, const CRect& rect) = 0;
    // Brings this object's picture up to date.
    virtual bool UpdateBackground() = 0;

protected:
    // Owners destroy their backgrounds as what they are, never through this
    // interface.
    ~IBackground() = default;
};

// The receiver's side of UWM_GET_BACKGROUND: stores `own` where lParam
// points; a message without a place to store to is answered all the same.
inline LRESULT AnswerGetBackground(IBackground* own, LPARAM lParam) {
    if (auto* place = reinterpret_cast<IBackground**>(lParam)) *place = own;
    return 0;
}

}  // namespace PrettyUI::Controls
