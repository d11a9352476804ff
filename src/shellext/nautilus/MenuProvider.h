#pragma once
// The context menu: Nautilus's menu provider asks, for the selected files,
// which items to show. Each menu is a fresh menu object of the library; its
// items keep it until Nautilus frees them, and activating one runs its
// command on that same object. Everything runs on Nautilus's main thread,
// which the library's bounded calls hold for a limited time only.
#include "platform/shell/ShellContextMenu.h"

// After the platform headers: GLib defines TRUE and FALSE as macros.
#include <glib-object.h>

extern "C" {
#include <nautilus-extension.h>
}

namespace brimnautilus {

// The library's class-object export; null: no menu.
using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
void setMenuClassSource(GetClassObjectFunction getClassObject);

// Fills a provider's interface: items for selected files, none for a
// folder's background.
void initMenuProvider(NautilusMenuProviderInterface* iface);

GList* getFileItems(NautilusMenuProvider* provider, GList* files);

}  // namespace brimnautilus
