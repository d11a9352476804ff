// The Nautilus module: it adapts the extension library to the file manager.
// Nautilus loads it through a link in its extension folder, so it looks for
// the library in its own real folder, and only uses one of its own version.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <string>

// Before GLib, which defines TRUE and FALSE as macros.
#include "platform/BrimvelVersion.h"
#include "platform/shell/ShellIconOverlay.h"
#include "shellext/ShellExtensionIds.h"

#include <gio/gio.h>
#include <glib-object.h>

// The header declares the module functions without C linkage for C++.
extern "C" {
#include <nautilus-extension.h>
}

#include "InfoProvider.h"
#include "MenuProvider.h"

#define BRIMEXT_NAUTILUS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using VersionFunction = uint64_t (*)();
using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadFunction = HRESULT (*)();

void* extensionLibrary = nullptr;
GType extensionTypes[1] = {};
int extensionTypeCount = 0;

// The two overlay identifiers, stored first; the emblem names are the icon
// names registration installed without their "emblem-" prefix, which
// Nautilus adds.
struct Overlay {
    const CLSID* clsid;
    const char* emblem;
    IShellIconOverlayIdentifier* identifier = nullptr;
};
// Queries on worker threads hold it shared; shutdown takes it alone to let
// the identifiers go, so no query runs into a released identifier or an
// unloaded library, and queries that start later find none.
std::shared_mutex overlaysMutex;
Overlay overlays[] = {{&shellext::CLSID_ShellOverlayIconHandler, "brimvel-stored"},
                      {&shellext::CLSID_ShellOverlayIconHandler2, "brimvel-changed"}};
GDBusConnection* sessionBus = nullptr;
unsigned itemStatesSubscription = 0;

std::string realFolderOfThisModule() {
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&realFolderOfThisModule), &info) || !info.dli_fname) return {};
    char* real = ::realpath(info.dli_fname, nullptr);
    if (!real) return {};
    std::string folder(real);
    std::free(real);
    return folder.substr(0, folder.rfind('/'));
}

// The library beside the adapter's real file, when it is of our version.
void* loadExtensionLibrary() {
    const std::string folder = realFolderOfThisModule();
    if (folder.empty()) return nullptr;
    const std::string path = folder + "/libbrimext.so";
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        g_warning("Brimvel: cannot load %s: %s", path.c_str(), ::dlerror());
        return nullptr;
    }
    const auto version = reinterpret_cast<VersionFunction>(::dlsym(library, "brimvel_module_version"));
    if (!version || version() != kBrimvelFileVersion) {
        g_warning("Brimvel: %s is not of this version", path.c_str());
        ::dlclose(library);
        return nullptr;
    }
    return library;
}

IShellIconOverlayIdentifier* makeIdentifier(GetClassObjectFunction getClassObject, const CLSID& clsid) {
    IClassFactory* factory = nullptr;
    if (getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK || !factory)
        return nullptr;
    IShellIconOverlayIdentifier* identifier = nullptr;
    if (factory->CreateInstance(nullptr, IID_IShellIconOverlayIdentifier, reinterpret_cast<void**>(&identifier)) !=
        S_OK)
        identifier = nullptr;
    factory->Release();
    return identifier;
}

// Attributes as the program reads them: directory, and read-only when
// nobody may write.
DWORD attributesOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode)) attributes |= 0x10;
    if ((info.st_mode & 0222) == 0) attributes |= 0x01;
    return attributes;
}

// On a worker thread: the emblem of the first identifier that claims the
// item. A name that is not UTF-8 cannot be in the backup list.
std::string emblemOf(const std::string& path) {
    glong length = 0;
    gunichar2* utf16 = g_utf8_to_utf16(path.c_str(), -1, nullptr, &length, nullptr);
    if (!utf16) return {};
    const std::u16string name(reinterpret_cast<const char16_t*>(utf16), static_cast<size_t>(length));
    g_free(utf16);
    const DWORD attributes = attributesOf(path);
    std::shared_lock lock(overlaysMutex);
    for (const Overlay& overlay : overlays)
        if (overlay.identifier && overlay.identifier->IsMemberOf(name.c_str(), attributes) == S_OK)
            return overlay.emblem;
    return {};
}

void startEmblems(void* library) {
    const auto getClassObject = reinterpret_cast<GetClassObjectFunction>(::dlsym(library, "DllGetClassObject"));
    if (!getClassObject) return;
    {
        std::lock_guard lock(overlaysMutex);
        for (Overlay& overlay : overlays) overlay.identifier = makeIdentifier(getClassObject, *overlay.clsid);
    }
    brimnautilus::setEmblemQuery(emblemOf);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address) return;
    sessionBus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (sessionBus) itemStatesSubscription = brimnautilus::subscribeItemStates(sessionBus);
}

void stopEmblems() {
    if (sessionBus) {
        g_dbus_connection_signal_unsubscribe(sessionBus, itemStatesSubscription);
        // Closing must not wait for a bus that may hang.
        g_dbus_connection_close(sessionBus, nullptr, nullptr, nullptr);
        g_object_unref(sessionBus);
    }
    sessionBus = nullptr;
    itemStatesSubscription = 0;
    brimnautilus::setEmblemQuery(nullptr);
    std::lock_guard lock(overlaysMutex);
    for (Overlay& overlay : overlays) {
        if (overlay.identifier) overlay.identifier->Release();
        overlay.identifier = nullptr;
    }
}

void startMenu(void* library) {
    brimnautilus::setMenuClassSource(reinterpret_cast<GetClassObjectFunction>(::dlsym(library, "DllGetClassObject")));
}

// Menu items Nautilus still holds keep objects of the library: it stays
// loaded for them.
bool libraryUnused(void* library) {
    const auto canUnload = reinterpret_cast<CanUnloadFunction>(::dlsym(library, "DllCanUnloadNow"));
    return canUnload && canUnload() == S_OK;
}

void classInit(gpointer, gpointer) {}

void infoProviderInit(gpointer iface, gpointer) {
    brimnautilus::initInfoProvider(static_cast<NautilusInfoProviderInterface*>(iface));
}

void menuProviderInit(gpointer iface, gpointer) {
    brimnautilus::initMenuProvider(static_cast<NautilusMenuProviderInterface*>(iface));
}

void classFinalize(gpointer, gpointer) {}

void instanceInit(GTypeInstance*, gpointer) {}

// The extension object Nautilus makes from the listed type; the providers
// it implements join it as they are built.
GType registerExtensionType(GTypeModule* module) {
    const GTypeInfo info{sizeof(GObjectClass), nullptr, nullptr,      classInit, classFinalize, nullptr,
                         sizeof(GObject),      0,       instanceInit, nullptr};
    const GType type = g_type_module_register_type(module, G_TYPE_OBJECT, "BrimvelNautilusExtension", &info,
                                                   static_cast<GTypeFlags>(0));
    const GInterfaceInfo infoProvider{infoProviderInit, nullptr, nullptr};
    g_type_module_add_interface(module, type, NAUTILUS_TYPE_INFO_PROVIDER, &infoProvider);
    const GInterfaceInfo menuProvider{menuProviderInit, nullptr, nullptr};
    g_type_module_add_interface(module, type, NAUTILUS_TYPE_MENU_PROVIDER, &menuProvider);
    return type;
}

}  // namespace

BRIMEXT_NAUTILUS_EXPORT void nautilus_module_initialize(GTypeModule* module) {
    extensionLibrary = loadExtensionLibrary();
    if (!extensionLibrary) return;
    extensionTypes[0] = registerExtensionType(module);
    extensionTypeCount = 1;
    startEmblems(extensionLibrary);
    startMenu(extensionLibrary);
}

BRIMEXT_NAUTILUS_EXPORT void nautilus_module_list_types(const GType** types, int* count) {
    *types = extensionTypes;
    *count = extensionTypeCount;
}

BRIMEXT_NAUTILUS_EXPORT void nautilus_module_shutdown(void) {
    extensionTypeCount = 0;
    brimnautilus::setMenuClassSource(nullptr);
    stopEmblems();
    // Unloading the library ends its worker first.
    if (extensionLibrary && libraryUnused(extensionLibrary)) ::dlclose(extensionLibrary);
    extensionLibrary = nullptr;
}
