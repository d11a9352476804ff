#pragma once
// The class factory of one class of the object map. Factories are free-
// threaded: the file manager asks for objects from any thread.
#include <atomic>

#include "platform/com/Com.h"

namespace shellext {

class CShellClassFactory final : public IClassFactory {
public:
    // The factory of the map's class at `index`, with one reference.
    explicit CShellClassFactory(size_t index) : index_(index) {}

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override;

    // CLASS_E_NOAGGREGATION with an outer object; CLASS_E_CLASSNOTAVAILABLE
    // while the class has no creator; E_OUTOFMEMORY when memory runs out.
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT LockServer(BOOL lock) override;

private:
    ~CShellClassFactory() override = default;

    size_t index_;
    std::atomic<ULONG> references_{1};
};

}  // namespace shellext
