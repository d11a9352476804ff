#pragma once
// MFC's static class: a window of the "Static" class.
#include "CWnd.h"
#include "Controls.h"

class CStatic : public CWnd {
public:
    BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
        return CWnd::Create(WC_STATIC, text, style, rect, parent, id);
    }
    using CWnd::Create;
};
