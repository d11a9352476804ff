/*
 * Keeps the one module of the process, a function-local static made on first use. It holds the
 * object map, an atomic lock count, the creators that each class hands in, and one factory per
 * class, made on first request under a mutex. The module keeps each factory's first reference for
 * its own life and drops it when destroyed. Callers get their own reference through
 * QueryInterface.
 */
#include "ShellExtensionModule.h"

#include <new>

#include "ShellClassFactory.h"
#include "ShellExtensionIds.h"

namespace shellext {

namespace {

// The second overlay's id keeps its lower-case "409f" wherever it is written.
constexpr std::array<ObjectMapEntry, CShellExtensionModule::kClassCount> kObjectMap{{
    {CLSID_ShlMenu, u"{B75087FC-8B83-410C-8F17-B23EB196C565}", "CShlMenu"},
    {CLSID_ShellOverlayIconHandler, u"{1D477666-2023-442C-BCE8-FEAAB1D6FC20}", "CShellOverlayIconHandler"},
    {CLSID_ShellOverlayIconHandler2, u"{F251050B-FCD3-409f-9729-E76618297632}", "CShellOverlayIconHandler2"},
    {CLSID_BrimvelCopyHook, u"{CFF5A1C1-18DA-4832-9D63-5B844BB45872}", "CBrimvelCopyHook"},
}};

// A linear search over the four entries; it gives -1 for a class id that is not in the map.
int indexOf(REFCLSID clsid) {
    for (size_t i = 0; i < kObjectMap.size(); ++i)
        if (kObjectMap[i].clsid == clsid) return static_cast<int>(i);
    return -1;
}

}  // namespace

CShellExtensionModule& CShellExtensionModule::instance() {
    static CShellExtensionModule module;
    return module;
}

CShellExtensionModule::~CShellExtensionModule() {
    for (IClassFactory*& factory : factories_) {
        if (factory) factory->Release();
        factory = nullptr;
    }
}

LONG CShellExtensionModule::Lock() {
    return ++lockCount_;
}

LONG CShellExtensionModule::Unlock() {
    return --lockCount_;
}

const std::array<ObjectMapEntry, CShellExtensionModule::kClassCount>& CShellExtensionModule::objectMap() {
    return kObjectMap;
}

HRESULT CShellExtensionModule::GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    const int index = indexOf(clsid);
    if (index < 0) return CLASS_E_CLASSNOTAVAILABLE;
    std::lock_guard lock(factoriesMutex_);
    IClassFactory*& factory = factories_[static_cast<size_t>(index)];
    // The factory is made once under the lock, so concurrent first requests share one factory, and
    // its single reference stays in factories_.
    if (!factory) factory = new (std::nothrow) CShellClassFactory(static_cast<size_t>(index));
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(iid, object);
}

void CShellExtensionModule::setClassCreator(REFCLSID clsid, ClassCreator creator) {
    const int index = indexOf(clsid);
    // A class id not in the map is ignored.
    if (index >= 0) creators_[static_cast<size_t>(index)].store(creator);
}

}  // namespace shellext
