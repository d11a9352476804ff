/*
 * Opens the device and, when it is a disc drive reporting no writable media types, closes it and
 * throws "ErrReadOnlyDrive". A null device, one that fails to open, or any non-disc device returns
 * quietly so the pack goes on.
 */
#include "CheckTargetIsWritableOperation.h"

#include "platform/time/FileTime.h"
#include "shared/Assertion.h"
#include "shared/EasyException.h"

namespace backup {

CheckTargetIsWritableOperation::CheckTargetIsWritableOperation(std::shared_ptr<Device> device, const CString& profile)
    : AbstractOperation(std::move(device), profile, platform::systemTimeTicks()) {}

void CheckTargetIsWritableOperation::execute() {
    if (!device || !openDevice(device)) return;
    MediaTypeList writable;
    device->getMediaTypes(writable);
    // Only disc drives are judged by their media list; an empty list on another device still
    // passes.
    if (isDiscDevice(*device) && writable.empty()) {
        device->close(nullptr, true, false);
        throw CEasyException(u"ErrReadOnlyDrive", true);
    }
}

int CheckTargetIsWritableOperation::getOperationType() {
    CheckAssertion(0, "[ CheckTargetIsWritableOperation::getOperationType ] you can't call this function directly :(",
                   __LINE__);
    ExitProcess(static_cast<UINT>(-1));
}

}  // namespace backup
