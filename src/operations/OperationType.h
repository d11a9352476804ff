#pragma once
// The number each operation class answers from getOperationType; the UI
// tells finished operations apart by it. 2 and 4 are not assigned.
enum OperationType : int {
    OperationBackup = 0,
    OperationRestore = 1,
    OperationReencrypt = 3,
    OperationStore = 5,
    OperationScan = 6,
    OperationStorageInfo = 7,
    OperationUpgradeStorage = 8,
    OperationDelete = 9,
    OperationUserList = 10,
    OperationCheckStorageCredentials = 11,
    OperationVersions = 12,
    OperationChangePassword = 13,
    OperationBackupSizeScan = 14,
    OperationDeleteStorage = 15,
    OperationDeviceInfo = 16,
    OperationCheckTargetIsWritable = 17,  // runs only inside a pack, never reported
    OperationCheckStorageFormat = 18,     // runs only inside a pack, never reported
    OperationStoredItemsList = 19,
    OperationNone = 20,  // nothing runs or waits
};
