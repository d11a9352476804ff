#pragma once
// What a volume object asks of the wrapper that made it, whichever edition of
// the snapshot interface it speaks.
#include "platform/devices/Vss.h"

namespace LockFiles {

class VSSWrapperBase {
public:
    virtual ~VSSWrapperBase() = default;
    // VSSAPI.DLL was loaded and its probe call succeeded.
    virtual bool IsAvailable() const = 0;
    // CreateVssBackupComponents of the loaded module; E_FAIL when there is none.
    virtual HRESULT CreateComponents(IVssBackupComponents** components) const = 0;
    virtual CString GetShadowFilePath(const CString& path) = 0;
    // Deletes the snapshot sets of the volume set and empties it.
    virtual void CleanUpVolumes() = 0;
    virtual void DeleteOrphanSnapshots() = 0;
};

}  // namespace LockFiles
