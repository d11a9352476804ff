/*
 * Hands out the class factory of one class of the object map. The creator is looked up in the
 * module on every CreateInstance, so a creator installed after the factory was made still takes
 * effect. Exceptions thrown while creating become HRESULTs, and LockServer moves the module's lock
 * count.
 */
#include "ShellClassFactory.h"

#include <new>

#include "ShellExtensionModule.h"

namespace shellext {

HRESULT CShellClassFactory::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
}

ULONG CShellClassFactory::Release() {
    // The count is atomic, so only the call that brings it to zero deletes the factory.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT CShellClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    const ClassCreator create = CShellExtensionModule::instance().classCreator(index_);
    if (!create) return CLASS_E_CLASSNOTAVAILABLE;
    try {
        return create(iid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CShellClassFactory::LockServer(BOOL lock) {
    CShellExtensionModule& module = CShellExtensionModule::instance();
    if (lock)
        module.Lock();
    else
        module.Unlock();
    return S_OK;
}

}  // namespace shellext
