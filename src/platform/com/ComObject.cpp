/*
 * Counts live emulated objects and supplies the reference release and thread check that ComImpl's
 * interface methods call.
 */
#include "platform/com/ComObject.h"

namespace platform::com {
namespace {
std::atomic<size_t> live{0};
}  // namespace

size_t liveObjects() {
    return live.load();
}

ComObject::ComObject(Threading threading)
    : owner_(std::this_thread::get_id()), freeThreaded_(threading == Threading::Free) {
    ++live;
}

ComObject::~ComObject() {
    --live;
}

ULONG ComObject::releaseReference() {
    const ULONG left = --references_;
    // Deletion runs the virtual destructor, which lowers the live count.
    if (left == 0) delete this;
    return left;
}

HRESULT ComObject::checkThread() const {
    return freeThreaded_ || std::this_thread::get_id() == owner_ ? S_OK : RPC_E_WRONG_THREAD;
}

}  // namespace platform::com
