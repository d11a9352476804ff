#pragma once
// The base of the objects the layer emulates behind COM interfaces: a counted
// reference, a count of the objects alive (for leak checks in tests) and the
// apartment the object belongs to.
#include <atomic>
#include <cstddef>
#include <thread>

#include "platform/com/Com.h"

namespace platform::com {

// How many emulated objects exist now.
size_t liveObjects();

enum class Threading {
    // Calls are served only on the thread that made the object, as for an
    // object of a single-threaded apartment.
    Apartment,
    // Calls from any thread (MAPI's objects).
    Free,
};

class ComObject {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

protected:
    explicit ComObject(Threading threading = Threading::Apartment);
    virtual ~ComObject();

    ULONG addReference() { return ++references_; }
    // Deletes the object with the last reference.
    ULONG releaseReference();
    // What every call of an interface method asks first: S_OK on the
    // object's thread (or for a free-threaded object), RPC_E_WRONG_THREAD
    // from any other thread.
    HRESULT checkThread() const;

private:
    std::atomic<ULONG> references_{1};
    const std::thread::id owner_;
    const bool freeThreaded_;
};

// An emulated object speaking the listed interfaces (each with its
// InterfaceId) and IUnknown, which is the first interface's.
template <class First, class... Rest>
class ComImpl : public First, public Rest..., public ComObject {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == iidOf<First>())
            *object = static_cast<First*>(this);
        else
            (void)((iid == iidOf<Rest>() && (*object = static_cast<Rest*>(this))) || ...);
        if (!*object) return E_NOINTERFACE;
        addReference();
        return S_OK;
    }
    ULONG AddRef() override { return addReference(); }
    ULONG Release() override { return releaseReference(); }

protected:
    explicit ComImpl(Threading threading = Threading::Apartment) : ComObject(threading) {}
};

}  // namespace platform::com
