// Menu handles and MFC's CMenu.
#include "CMenu.h"

#include "MenuObject.h"
#include "WindowObject.h"
#include "platform/errors/LastError.h"

namespace platform::gui {
namespace {
constexpr DWORD kErrorInvalidMenuHandle = 1401;  // ERROR_INVALID_MENU_HANDLE
}  // namespace

std::shared_ptr<MenuObject> menuObject(HMENU menu) {
    // The caller's last error is saved and put back when the lookup succeeds; a failed lookup sets
    // the invalid-menu-handle error instead.
    const DWORD error = GetLastError();
    auto object = platform::handleObjectAs<MenuObject>(reinterpret_cast<HANDLE>(menu));
    SetLastError(object ? error : kErrorInvalidMenuHandle);
    return object;
}

}  // namespace platform::gui

using namespace platform::gui;

HMENU CreatePopupMenu() {
    return reinterpret_cast<HMENU>(platform::registerHandle(std::make_shared<MenuObject>()));
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR item) {
    const auto object = menuObject(menu);
    if (!object) return FALSE;
    MenuItem added{flags, id, {}, 0};
    // An owner-drawn item keeps the pointer value itself as its data; a separator or a null item
    // keeps the empty text it starts with.
    if (flags & MF_OWNERDRAW) {
        added.data = reinterpret_cast<uintptr_t>(item);
    } else if (!(flags & MF_SEPARATOR) && item) {
        added.text = CString(item);
    }
    object->items.push_back(std::move(added));
    return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
    const auto object = menuObject(menu);
    if (!object) return FALSE;
    // Clears the owning CMenu's m_hMenu so that its destructor does not destroy the menu a second
    // time.
    if (object->object) object->object->m_hMenu = nullptr;
    return platform::unregisterHandle<MenuObject>(reinterpret_cast<HANDLE>(menu));
}

BOOL IsMenu(HMENU menu) {
    return menuObject(menu) ? TRUE : FALSE;
}

int GetMenuItemCount(HMENU menu) {
    const auto object = menuObject(menu);
    return object ? static_cast<int>(object->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    const auto object = menuObject(menu);
    // Negative or past-the-end positions give -1 as UINT, for example position 3 in a menu of 3
    // items.
    if (!object || position < 0 || static_cast<size_t>(position) >= object->items.size()) return static_cast<UINT>(-1);
    return static_cast<UINT>(object->items[static_cast<size_t>(position)].id);
}

CMenu::~CMenu() {
    DestroyMenu();
}

CMenu* CMenu::FromHandlePermanent(HMENU menu) {
    // A null handle is turned away without a lookup, so it leaves the last error as it was.
    const auto object = menu ? menuObject(menu) : nullptr;
    return object ? object->object : nullptr;
}

BOOL CMenu::CreatePopupMenu() {
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::Attach(HMENU menu) {
    const auto object = menuObject(menu);
    // Fails when this object already holds a menu, the handle is no menu, or another CMenu has
    // claimed it, so each menu has at most one CMenu.
    if (m_hMenu || !object || object->object) return FALSE;
    object->object = this;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach() {
    if (const auto object = m_hMenu ? menuObject(m_hMenu) : nullptr) object->object = nullptr;
    return std::exchange(m_hMenu, nullptr);
}

BOOL CMenu::DestroyMenu() {
    return m_hMenu ? ::DestroyMenu(m_hMenu) : FALSE;
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
    text.Empty();
    const auto object = m_hMenu ? menuObject(m_hMenu) : nullptr;
    if (!object) return 0;
    for (size_t i = 0; i < object->items.size(); ++i) {
        const MenuItem& entry = object->items[i];
        // By position, item 2 is the third entry; by id the first entry with that id wins, and a
        // separator or owner-drawn entry gives 0 because its text is empty.
        const bool match = (flags & MF_BYPOSITION) ? i == item : entry.id == item;
        if (!match) continue;
        text = entry.text;
        return text.GetLength();
    }
    return 0;
}
