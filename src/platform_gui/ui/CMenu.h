#pragma once
// Popup menus: Win32's menu handles and MFC's CMenu.
//
// TrackPopupMenu shows the menu at a screen point (moved so that it stays on
// the screen) as a popup owned by the window given, and runs a nested event
// loop until an item is chosen (a click, or Up/Down and Return) or the menu
// is dismissed (Escape, a press outside it, its owner destroyed). Before the
// popup first paints, every owner-drawn item is measured with WM_MEASUREITEM
// (ODT_MENU, itemID the command id) sent to the owner; items are drawn with
// WM_DRAWITEM (ODT_MENU, hwndItem the menu handle) sent to the owner, whole
// (ODA_DRAWENTIRE) and when the pointer or the keys move the selection
// (ODA_SELECT, ODS_SELECTED for the selected item). A CWnd hands both to the
// CMenu of the menu. String items and separators draw the classic look.
// TrackPopupMenu always answers as with TPM_RETURNCMD | TPM_NONOTIFY: the
// chosen command id as given (-1 included), 0 when dismissed; it sends no
// other notification.
#include "CWnd.h"

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_OWNERDRAW = 0x0100;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_BYPOSITION = 0x0400;

inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

HMENU CreatePopupMenu();
// With MF_OWNERDRAW `item` is the item's data, handed on as itemData; with
// MF_STRING its text.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR item);
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// -1 for a handle that is no menu.
int GetMenuItemCount(HMENU menu);
// The command id of the item at `position`; -1 (as UINT) when there is none.
UINT GetMenuItemID(HMENU menu, int position);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
// Dismisses every menu TrackPopupMenu is showing, as Escape would; their
// loops return as the UI thread unwinds. FALSE when none is shown.
BOOL EndMenu();

class CMenu {
public:
    CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    // Destroys the menu it still holds.
    virtual ~CMenu();

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    // The CMenu that made or attached the menu; null when none.
    static CMenu* FromHandlePermanent(HMENU menu);

    BOOL CreatePopupMenu();
    BOOL Attach(HMENU menu);
    HMENU Detach();
    BOOL DestroyMenu();
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCWSTR item = nullptr) {
        return ::AppendMenuW(m_hMenu, flags, id, item);
    }
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
    // The string item's text by position (MF_BYPOSITION) or by command id;
    // its length, 0 when there is no such item.
    int GetMenuString(UINT item, CString& text, UINT flags) const;
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr) {
        return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
    }

    // An owner-drawn item's size and drawing; the defaults leave the item as
    // measured and draw nothing.
    virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
};
