// The library's exports, as the file manager's adapter and the registration
// program call them.
#include "BrimvelCopyHook.h"
#include "Registration.h"
#include "ShellExtensionModule.h"
#include "ShellOverlayIconHandler.h"
#include "ShlMenu.h"
#include "platform/com/ModuleVersion.h"

BRIMVEL_EXPORT_MODULE_VERSION()

#define BRIMEXT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The classes are known before the file manager asks for their factories.
const bool classesInstalled = (shellext::InstallOverlayIconHandlers(), shellext::InstallShlMenu(),
                               shellext::InstallBrimvelCopyHook(), true);
}  // namespace

BRIMEXT_EXPORT HRESULT DllCanUnloadNow() {
    return shellext::CShellExtensionModule::instance().CanUnloadNow();
}

BRIMEXT_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return shellext::CShellExtensionModule::instance().GetClassObject(clsid, iid, object);
}

BRIMEXT_EXPORT HRESULT DllRegisterServer() {
    try {
        return shellext::RegisterServer(shellext::defaultRegistrationPlaces());
    } catch (...) {
        return E_FAIL;
    }
}

BRIMEXT_EXPORT HRESULT DllUnregisterServer() {
    try {
        return shellext::UnregisterServer(shellext::defaultRegistrationPlaces());
    } catch (...) {
        return E_FAIL;
    }
}
