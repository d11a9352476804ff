#pragma once
// Whether a device's medium is there, which storage format it holds and
// whether the profile has a storage on it. Run synchronously inside other
// operations (the format check, the storage-information cache) through
// query; it is also the program's device query of StorageServices.h.
#include "AbstractOperation.h"
#include "OperationType.h"
#include "StorageServices.h"

namespace backup {

class GetDeviceInfoOperation : public AbstractOperation {
public:
    struct DeviceInfo {
        std::shared_ptr<Device> device;
        CString user;
        bool mediaPresent = false;
        bool hasUserStorage = false;
        int storageFormat = NotDetected;
    };

    GetDeviceInfoOperation(std::shared_ptr<Device> device, const CString& profile, bool closeAfter);

    void execute() override;
    int getOperationType() override { return OperationDeviceInfo; }
    // An any holding a copy of the DeviceInfo.
    std::any getResult() override;

    // Runs the query on the calling thread with the sink and silent flag
    // given; the device stays open.
    static DeviceInfo query(std::shared_ptr<Device> device, const CString& user, IBackupHandlerEvents* sink,
                            int silent);

private:
    bool closeAfter;
    DeviceInfo info;
};

// The program's device query: GetDeviceInfoOperation::query, silently.
class DeviceInfoQuery : public StorageDeviceQuery {
public:
    StorageDeviceInfo queryDevice(const std::shared_ptr<Device>& device, const CString& profile,
                                  IBackupHandlerEvents* sink) override;
};

}  // namespace backup
