#include "WrapForwardReadSource.h"

#include "shared/Assertion.h"

namespace backup {

bool WrapForwardReadSource::read(BYTE*, uint64_t, uint64_t) {
    if (!CheckAssertion(0, "[ WrapForwardReadSource::read ] <error> logic error, call unavailable function", __LINE__))
        ExitProcess(static_cast<UINT>(-1));
    return false;
}

bool WrapForwardReadSource::readNext(BYTE* buffer, uint64_t maximum, uint64_t& count) {
    count = 0;
    if (inner_->isSequential()) {
        if (!inner_->readNext(buffer, maximum, count)) return false;
        offset_ += count;
        return true;
    }
    if (remaining_ == 0) return false;
    const uint64_t length = maximum >= remaining_ ? remaining_ : maximum;
    // The window was sized before it is read: bytes missing now mean the
    // file was cut while it was read, and a stored prefix would match
    // neither its old nor its new state.
    if (!inner_->read(buffer, length, offset_)) throw Exception::shrank(inner_->getName());
    remaining_ -= length;
    offset_ += length;
    count = length;
    return true;
}

}  // namespace backup
