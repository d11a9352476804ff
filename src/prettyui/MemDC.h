#pragma once
// An off-screen DC: a control draws its whole face into it and shows it with
// one blit when it ends, so nothing flickers.
#include "platform_gui/gdi/CDC.h"

namespace PrettyUI::Helpers {

class CMemDC : public CDC {
public:
    // A memory DC compatible with `target` holding a bitmap of the
    // rectangle's size. It draws in the target's coordinates while its bitmap
    // covers (0, 0) to the rectangle's size, so `rect` is a client rectangle
    // (top-left (0, 0)). Without a target it has no DC and draws nothing.
    CMemDC(CDC* target, const CRect& rect, bool copyBack);
    // With the flag, copies the rectangle to the target; then lets go of the
    // bitmap and font the memory DC had, so its own bitmap can be deleted.
    ~CMemDC() override;

private:
    CBitmap m_bitmap;
    HGDIOBJ m_hOldBitmap = nullptr;
    CDC* m_pTarget;
    CRect m_rect;
    HGDIOBJ m_hOldFont = nullptr;
    bool m_bCopyBack;
};

}  // namespace PrettyUI::Helpers
