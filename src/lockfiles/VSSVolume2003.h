#pragma once
// One snapshotted volume through the Windows Server 2003 edition of the
// snapshot interface (used on every later Windows too). Copies share the
// backup components (a reference each).
#include "VSSWrapperBase.h"

namespace LockFiles {

class VSSVolume2003 {
public:
    VSSVolume2003() = default;
    virtual ~VSSVolume2003() = default;

    // Makes a non-persistent snapshot set without writers holding the volume;
    // false (with a trace) when any step fails. Throws std::exception for a
    // null wrapper.
    bool Create(const CString& name, VSSWrapperBase* pVSSWrapper);
    // Deletes the snapshot set, if one was started; the outcome is ignored.
    void CleanUp();
    CString GetDevicePath() const { return devicePath_; }
    const CString& GetName() const { return name_; }

private:
    bool InitVSS(VSSWrapperBase* wrapper);
    bool WaitForAsync(IVssAsync* async);
    bool Attach(const CString& name, const VSS_ID& snapshotId);

    CString name_;
    CString devicePath_;
    VSS_ID snapshotSetId_;
    VSS_ID snapshotId_;
    CComPtr<IVssBackupComponents> components_;
};

}  // namespace LockFiles
