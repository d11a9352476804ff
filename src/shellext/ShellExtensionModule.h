#pragma once
// The library's module: the lock count that keeps it loaded and the object
// map of its four classes with their cached class factories.
#include <array>
#include <atomic>
#include <mutex>

#include "platform/com/Com.h"

namespace shellext {

// Makes one new object of a class, asked for `iid`.
using ClassCreator = HRESULT (*)(REFIID iid, void** object);

struct ObjectMapEntry {
    CLSID clsid;
    // The class id as the file manager's registry texts write it.
    const char16_t* clsidText;
    const char* className;
};

class CShellExtensionModule {
public:
    static constexpr size_t kClassCount = 4;

    // The one module of the process.
    static CShellExtensionModule& instance();

    LONG Lock();
    LONG Unlock();
    LONG GetLockCount() const { return lockCount_.load(); }

    static const std::array<ObjectMapEntry, kClassCount>& objectMap();

    // The class factory of a class of the map, asked for `iid`;
    // CLASS_E_CLASSNOTAVAILABLE for another class, E_OUTOFMEMORY when the
    // factory cannot be made.
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);
    // S_OK when nothing holds the module, else S_FALSE.
    HRESULT CanUnloadNow() const { return GetLockCount() == 0 ? S_OK : S_FALSE; }

    // Each class's own code hands in how its objects are made; until then
    // its factory makes none (CLASS_E_CLASSNOTAVAILABLE).
    void setClassCreator(REFCLSID clsid, ClassCreator creator);
    ClassCreator classCreator(size_t index) const { return creators_[index].load(); }

private:
    CShellExtensionModule() = default;
    ~CShellExtensionModule();

    std::atomic<LONG> lockCount_{0};
    std::array<std::atomic<ClassCreator>, kClassCount> creators_{};
    std::mutex factoriesMutex_;
    std::array<IClassFactory*, kClassCount> factories_{};
};

// A base of every object of the four classes: it holds the module while it
// lives.
class ModuleLock {
public:
    ModuleLock() { CShellExtensionModule::instance().Lock(); }
    ~ModuleLock() { CShellExtensionModule::instance().Unlock(); }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
};

}  // namespace shellext
