#pragma once
// MFC's DCs of a window: CPaintDC brackets WM_PAINT handling (BeginPaint and
// EndPaint), CClientDC draws on the client area, CWindowDC on the whole
// window. Each lets go of its DC when destroyed.
#include "CWnd.h"
#include "Window.h"
#include "platform_gui/gdi/CDC.h"

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window) : m_hWnd(window->m_hWnd) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
    ~CPaintDC() override {
        Detach();
        ::EndPaint(m_hWnd, &m_ps);
    }
    PAINTSTRUCT m_ps;

protected:
    HWND m_hWnd;
};

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
    ~CClientDC() override { ::ReleaseDC(m_hWnd, Detach()); }

protected:
    HWND m_hWnd;
};

class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr) {
        Attach(m_hWnd ? ::GetWindowDC(m_hWnd) : ::GetDC(nullptr));
    }
    ~CWindowDC() override { ::ReleaseDC(m_hWnd, Detach()); }

protected:
    HWND m_hWnd;
};
