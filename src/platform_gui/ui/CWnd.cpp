/*
 * Links CWnd objects to the layer's window objects and routes their messages. A window object's
 * object field names the CWnd that handles its messages, and its temporary field holds a wrapper
 * FromHandle makes for windows that no object handles. WindowProc first offers a child's
 * notification to that child's own object, which by default handles it again as WM_REFLECT_BASE +
 * message. It then dispatches commands, notifications and owner-draw messages through OnWndMsg to
 * virtual handlers, falling back to DefWindowProc.
 */
#include "CWnd.h"

#include <map>
#include <mutex>
#include <vector>

#include "CMenu.h"
#include "MenuObject.h"
#include "WindowObject.h"

namespace platform::gui {

void CWndAccess::attach(CWnd& object, WindowObject& window) {
    object.m_hWnd = window.handle;
    // Messages reach the object once it has prepared itself.
    object.PreSubclassWindow();
    // If PreSubclassWindow changed m_hWnd, or destruction began meanwhile, the object stays
    // unlinked, which SubclassWindow then reports as FALSE.
    if (object.m_hWnd != window.handle || window.destroying) return;
    window.object = &object;
    if (window.native) window.native->subclassed();
}

void CWndAccess::ended(CWnd& object) {
    // The handle is cleared before PostNcDestroy, so that hook already sees the object without a
    // window.
    object.m_hWnd = nullptr;
    object.PostNcDestroy();
}

std::unique_ptr<CWnd> CWndAccess::wrapper(HWND window) {
    return std::unique_ptr<CWnd>(new CWnd(window));
}

bool CWndAccess::childNotify(CWnd& object, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return object.OnChildNotify(message, wParam, lParam, result) != FALSE;
}

namespace {

// The child a reflectable message came from (null when it is not one).
HWND sourceChild(HWND parent, UINT message, LPARAM lParam) {
    // WM_COMMAND from a menu or accelerator has lParam 0, so it yields null and is never
    // reflected.
    switch (message) {
        case WM_COMMAND:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_HSCROLL:
        case WM_VSCROLL:
            return reinterpret_cast<HWND>(lParam);
        case WM_NOTIFY:
            return lParam ? reinterpret_cast<const NMHDR*>(lParam)->hwndFrom : nullptr;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            // For a menu item hwndItem holds a menu handle, not a window, so menus are left out.
            return item && item->CtlType != ODT_MENU ? item->hwndItem : nullptr;
        }
        case WM_MEASUREITEM: {
            const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
            // WM_MEASUREITEM names no window, so the child is found by its control id under the
            // parent.
            return item && item->CtlType != ODT_MENU ? GetDlgItem(parent, static_cast<int>(item->CtlID)) : nullptr;
        }
        default:
            return nullptr;
    }
}

// A WM_MEASUREITEM or WM_DRAWITEM of an owner-drawn menu item handed to the
// CMenu of the menu (for a measure, which names no menu, the one being
// tracked); false when it is not one or the menu has no CMenu.
bool menuItemMessage(UINT message, LPARAM lParam) {
    if (!lParam) return false;
    if (message == WM_MEASUREITEM) {
        auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        CMenu* menu = item->CtlType == ODT_MENU ? CMenu::FromHandlePermanent(trackedMenu()) : nullptr;
        if (menu) menu->MeasureItem(item);
        // False lets the message go on to DefWindowProc.
        return menu != nullptr;
    }
    auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    CMenu* menu =
        item->CtlType == ODT_MENU ? CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(item->hwndItem)) : nullptr;
    if (menu) menu->DrawItem(item);
    return menu != nullptr;
}

// Wrappers of fonts the program did not make; they never delete the font.
CFont* borrowedFont(HFONT font) {
    struct Borrowed {
        void operator()(CFont* wrapper) const {
            wrapper->Detach();
            delete wrapper;
        }
    };
    // One wrapper per font handle lives in a static map for the rest of the program, so the
    // pointer GetFont returns stays valid; the mutex guards the map across threads.
    static std::mutex mutex;
    static std::map<HFONT, std::unique_ptr<CFont, Borrowed>> wrappers;
    std::lock_guard lock(mutex);
    auto& wrapper = wrappers[font];
    if (!wrapper) {
        wrapper.reset(new CFont);
        wrapper->m_hObject = font;
    }
    return wrapper.get();
}

}  // namespace
}  // namespace platform::gui

using namespace platform::gui;

// Objects holding the special z-order handles, passed to SetWindowPos as insertAfter.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::~CWnd() {
    const auto window = anyWindowObject(m_hWnd);
    // Only the handling object destroys its window, and only on the UI thread; unlinking first
    // keeps the destruction's messages from reaching an object whose derived parts are already
    // gone.
    if (!window || window->object != this || !onUiThread()) return;
    // The window outlives no object that handles its messages.
    window->object = nullptr;
    ::DestroyWindow(std::exchange(m_hWnd, nullptr));
}

CWnd* CWnd::FromHandle(HWND window) {
    const auto object = windowObject(window);
    if (!object) return nullptr;
    if (object->object) return object->object;
    // The wrapper is made once per window and owned by the window object, so repeated calls return
    // the same pointer.
    if (!object->temporary) object->temporary = CWndAccess::wrapper(window);
    return object->temporary.get();
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
    const auto object = windowObject(window);
    return object ? object->object : nullptr;
}

BOOL CWnd::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void* context) {
    return CreateEx(0, className, windowName, style, rect, parent, id, context);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, void* param) {
    if (m_hWnd) return FALSE;
    return createWindow(exStyle, className, windowName, style, x, y, width, height, parent, idOrMenu, nullptr, param,
                        this)
               ? TRUE
               : FALSE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, void* param) {
    // The rectangle becomes position and size: {10, 20, 110, 70} gives x 10, y 20, width 100,
    // height 50; the id travels as the HMENU, as child ids do.
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), param);
}

BOOL CWnd::DestroyWindow() {
    return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::Attach(HWND window) {
    // Unlike SubclassWindow, only the handle is recorded: the window's messages still do not reach
    // this object.
    if (m_hWnd || !IsWindow(window)) return FALSE;
    m_hWnd = window;
    return TRUE;
}

HWND CWnd::Detach() {
    // Unlinks only when this is the handling object, so detaching a plain wrapper leaves another
    // object's link intact.
    if (const auto window = anyWindowObject(m_hWnd); window && window->object == this) window->object = nullptr;
    return std::exchange(m_hWnd, nullptr);
}

BOOL CWnd::SubclassWindow(HWND window) {
    const auto object = windowObject(window);
    // Refused when this already holds a window, the handle is unknown, another object handles it,
    // or it is being destroyed.
    if (m_hWnd || !object || object->object || object->destroying) return FALSE;
    CWndAccess::attach(*this, *object);
    return object->object == this ? TRUE : FALSE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    return parent ? SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id))) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    return Detach();
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Reflection comes first, so a child's own object can answer its notification before the
    // parent's handlers see it.
    if (reflectToChild(message, wParam, lParam, &result)) return result;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    const MSG* current = GetCurrentMessage();
    return current ? DefWindowProc(current->message, current->wParam, current->lParam) : 0;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_COMMAND:
            if (!OnCommand(wParam, lParam)) return FALSE;
            *result = 0;
            return TRUE;
        case WM_NOTIFY:
            return OnNotify(wParam, lParam, result);
        case WM_MEASUREITEM:
        case WM_DRAWITEM:
            // As MFC does: an owner-drawn menu item is measured and drawn by
            // the CMenu of its menu.
            return menuItemMessage(message, lParam) ? (*result = TRUE, TRUE) : FALSE;
        default:
            return FALSE;
    }
}

BOOL CWnd::OnCommand(WPARAM, LPARAM) {
    return FALSE;
}
BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return ReflectChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    return OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, result);
}

BOOL CWnd::reflectToChild(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const HWND source = sourceChild(m_hWnd, message, lParam);
    // Only a descendant other than this window itself reflects; a child with no handling object
    // leaves the message to the parent.
    if (!source || source == m_hWnd || !IsChild(m_hWnd, source)) return FALSE;
    CWnd* child = FromHandlePermanent(source);
    return child ? child->OnChildNotify(message, wParam, lParam, result) : FALSE;
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : HWND_TOP, x, y, cx, cy, flags);
}

void CWnd::ClientToScreen(LPRECT rect) const {
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(rect), 2);
}
void CWnd::ScreenToClient(LPRECT rect) const {
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(rect), 2);
}

void CWnd::GetWindowText(CString& text) const {
    // One extra element for the terminator; the string is then cut to the length actually copied.
    std::vector<char16_t> buffer(static_cast<size_t>(GetWindowTextLength()) + 1);
    const int length = ::GetWindowTextW(m_hWnd, buffer.data(), static_cast<int>(buffer.size()));
    text = CString(std::u16string(buffer.data(), static_cast<size_t>(length)));
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? HFONT(*font) : nullptr), MAKELPARAM(redraw ? 1 : 0, 0));
}

CFont* CWnd::GetFont() const {
    const auto font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    // The wrapper is borrowed and shared; callers must not delete it.
    return font ? borrowedFont(font) : nullptr;
}

BOOL CWnd::GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask) const {
    if (!info) return FALSE;
    // fMask has to be set before the call, since it tells GetScrollInfo which fields to fill.
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, bar, info);
}

int CWnd::GetScrollLimit(int bar) const {
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    if (!::GetScrollInfo(m_hWnd, bar, &info)) return 0;
    int limit = info.nMax;
    // The last position a page can start at: nMax 99 with nPage 10 gives 90; a page of 0 or 1
    // leaves nMax.
    if (info.nPage > 1) limit -= static_cast<int>(info.nPage) - 1;
    return limit;
}

BOOL CWnd::modify(int index, DWORD remove, DWORD add, UINT flags) {
    const auto old = static_cast<DWORD>(::GetWindowLongW(m_hWnd, index));
    const DWORD next = (old & ~remove) | add;
    // An unchanged value returns FALSE without writing or repositioning.
    if (next == old) return FALSE;
    ::SetWindowLongW(m_hWnd, index, static_cast<LONG>(next));
    // Nonzero flags, such as SWP_FRAMECHANGED, apply the new style with SetWindowPos while keeping
    // position, size, z-order and activation.
    if (flags)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}
