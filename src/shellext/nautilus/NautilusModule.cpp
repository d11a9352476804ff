// The Nautilus module: it adapts the extension library to the file manager.
// Nautilus loads it through a link in its extension folder, so it looks for
// the library in its own real folder, and only uses one of its own version.
#include <dlfcn.h>
#include <glib-object.h>

// The header declares the module functions without C linkage for C++.
extern "C" {
#include <nautilus-extension.h>
}

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/BrimvelVersion.h"

#define BRIMEXT_NAUTILUS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using VersionFunction = uint64_t (*)();

void* extensionLibrary = nullptr;
GType extensionTypes[1] = {};
int extensionTypeCount = 0;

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

void classInit(gpointer, gpointer) {}

void classFinalize(gpointer, gpointer) {}

void instanceInit(GTypeInstance*, gpointer) {}

// The extension object Nautilus makes from the listed type; the providers
// it implements join it as they are built.
GType registerExtensionType(GTypeModule* module) {
    const GTypeInfo info{sizeof(GObjectClass), nullptr, nullptr,      classInit, classFinalize, nullptr,
                         sizeof(GObject),      0,       instanceInit, nullptr};
    return g_type_module_register_type(module, G_TYPE_OBJECT, "BrimvelNautilusExtension", &info,
                                       static_cast<GTypeFlags>(0));
}

}  // namespace

BRIMEXT_NAUTILUS_EXPORT void nautilus_module_initialize(GTypeModule* module) {
    extensionLibrary = loadExtensionLibrary();
    if (!extensionLibrary) return;
    extensionTypes[0] = registerExtensionType(module);
    extensionTypeCount = 1;
}

BRIMEXT_NAUTILUS_EXPORT void nautilus_module_list_types(const GType** types, int* count) {
    *types = extensionTypes;
    *count = extensionTypeCount;
}

BRIMEXT_NAUTILUS_EXPORT void nautilus_module_shutdown(void) {
    extensionTypeCount = 0;
    // Unloading the library ends its worker first.
    if (extensionLibrary) ::dlclose(extensionLibrary);
    extensionLibrary = nullptr;
}
