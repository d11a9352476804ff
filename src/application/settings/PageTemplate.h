#pragma once
// The layouts of the settings and wizard pages: the styles their items
// share, a label set level with an entry, and the registration of a page's
// template, made once for each page.
#include <initializer_list>

#include "platform_gui/ui/CComboBox.h"
#include "platform_gui/ui/Controls.h"
#include "platform_gui/ui/DialogTemplate.h"

namespace dialogs {

// A label or frame, an owner-drawn check box or radio, a push button, the
// host window of a skinned entry, and a drop-down list of skinned items.
inline constexpr DWORD kPageStatic = WS_VISIBLE;
inline constexpr DWORD kPageOwnerDrawn = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
inline constexpr DWORD kPageButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
inline constexpr DWORD kPageEntry = WS_VISIBLE | WS_TABSTOP;
inline constexpr DWORD kPageDropList = WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;

// A one-line label whose text sits level with that of an entry at `top`.
platform::gui::DialogItem PageLabel(UINT id, int left, int top, int right, const char16_t* text = u"");

// Registers the template of the child page `id`: `size` pixels, made of
// `items` in creation and tab order. Only the first call for an id
// registers, so every page object may ask.
void RegisterPageTemplate(UINT id, SIZE size, std::initializer_list<platform::gui::DialogItem> items);

}  // namespace dialogs
