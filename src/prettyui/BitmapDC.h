#pragma once
// A memory DC that holds a bitmap for as long as it lives, so that the
// bitmap is let go before its owner deletes it.
#include "platform_gui/gdi/CDC.h"

namespace PrettyUI {

class BitmapDC {
public:
    // Compatible with `dc` (null: the screen).
    BitmapDC(HDC dc, HBITMAP bitmap) {
        if (m_dc.Attach(::CreateCompatibleDC(dc))) m_hOld = ::SelectObject(m_dc, bitmap);
    }
    ~BitmapDC() {
        if (m_hOld) ::SelectObject(m_dc, m_hOld);
    }
    BitmapDC(const BitmapDC&) = delete;
    BitmapDC& operator=(const BitmapDC&) = delete;

    // False when no DC could be made or it would not take the bitmap.
    bool IsValid() const { return m_hOld != nullptr; }
    CDC* GetDC() { return &m_dc; }

private:
    CDC m_dc;
    HGDIOBJ m_hOld = nullptr;
};

}  // namespace PrettyUI
