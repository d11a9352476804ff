#pragma once
// One snapshotted volume through the Windows XP edition of the snapshot
// interface. Copies share the backup components (a reference each).
#include "VSSWrapperBase.h"

namespace LockFiles {

class VSSVolume {
public:
    VSSVolume() = default;
    virtual ~VSSVolume() = default;

    // Makes a snapshot set holding the volume; false (with a trace) when any
    // step fails. Throws std::exception for a null wrapper.
    bool Create(const CString& name, VSSWrapperBase* pVSSWrapper);
    // Deletes the snapshot set, if one was started; the outcome is ignored.
    void CleanUp();
    // The snapshot device path while the snapshot is in the created state.
    CString GetDevicePath() const;
    const CString& GetName() const { return name_; }

private:
    bool InitVSS(VSSWrapperBase* wrapper);
    bool WaitForAsync(IVssAsync* async);
    bool Attach(const CString& name, const VSS_ID& snapshotId);

    CString name_;
    VSS_SNAPSHOT_PROP properties_;
    VSS_ID snapshotSetId_;
    VSS_ID snapshotId_;
    CComPtr<IVssBackupComponentsXP> components_;
};

}  // namespace LockFiles
