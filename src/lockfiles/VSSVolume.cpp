/*
 * Makes and tears down a snapshot of one volume through the XP edition of the backup components.
 * Create builds the components once in InitVSS, starts a set, checks the volume is supported, adds
 * it, runs DoSnapshotSet and waits for it, and only then lets Attach record the snapshot's id,
 * name and properties. GetDevicePath reads from those stored properties, and CleanUp deletes the
 * whole set through the set id, so the two ids and components_ are the state these calls share.
 */
#include "VSSVolume.h"

#include <stdexcept>

#include "shared/Trace.h"

namespace LockFiles {

bool VSSVolume::InitVSS(VSSWrapperBase* wrapper) {
    // Components are made once per object; a later call returns true on the existing ones without
    // asking the wrapper again.
    if (!components_ && wrapper->IsAvailable()) {
        IVssBackupComponents* created = nullptr;
        const HRESULT hr = wrapper->CreateComponents(&created);
        if (FAILED(hr) || !created) {
            trace(u"[ VSSVolume::InitVSS ] <error> CreateVssBackupComponents failed: 0x%08X", hr);
            return false;
        }
        // The XP edition of the same object.
        IVssBackupComponentsXP* xp = dynamic_cast<IVssBackupComponentsXP*>(created);
        // The created object is not held by components_ yet, so its reference is given back here
        // before failing.
        if (!xp) {
            created->Release();
            return false;
        }
        // Attach takes over the reference CreateComponents handed out without adding one, so the
        // smart pointer releases it exactly once.
        components_.Attach(xp);
        const HRESULT init = components_->InitializeForBackup();
        // A failed InitializeForBackup is only traced: components_ is already set, so InitVSS
        // still returns true.
        if (FAILED(init)) trace(u"[ VSSVolume::InitVSS ] <error> InitializeForBackup failed: 0x%08X", init);
    }
    return components_ != nullptr;
}

bool VSSVolume::WaitForAsync(IVssAsync* async) {
    HRESULT hr = async->Wait();
    if (FAILED(hr)) {
        trace(u"[ VSSVolume::WaitForAsync ] <error> Wait failed: 0x%08X", hr);
        return false;
    }
    HRESULT status = S_OK;
    hr = async->QueryStatus(&status, nullptr);
    // Wait returning success is not enough; any status but VSS_S_ASYNC_FINISHED, pending or
    // failed, counts as a failure.
    if (FAILED(hr) || status != VSS_S_ASYNC_FINISHED) {
        trace(u"[ VSSVolume::WaitForAsync ] <error> QueryStatus: 0x%08X, status: 0x%08X", hr, status);
        return false;
    }
    return true;
}

bool VSSVolume::Create(const CString& name, VSSWrapperBase* pVSSWrapper) {
    if (!pVSSWrapper) throw std::runtime_error("[ VSSVolume::Create ] pVSSWrapper pointer is NULL");
    if (name.IsEmpty() || !InitVSS(pVSSWrapper)) return false;
    // The set id is stored first, so CleanUp can delete a set even when a later step here fails.
    HRESULT hr = components_->StartSnapshotSet(&snapshotSetId_);
    if (FAILED(hr)) {
        trace(u"[ VSSVolume::Create ] <error> StartSnapshotSet failed: 0x%08X", hr);
        return false;
    }
    BOOL supported = FALSE;
    // GUID_NULL asks whether any provider supports the volume.
    hr = components_->IsVolumeSupported(GUID_NULL, name, &supported);
    if (FAILED(hr)) {
        trace(u"[ VSSVolume::Create ] <error> IsVolumeSupported failed: 0x%08X", hr);
        return false;
    }
    if (!supported) {
        trace(u"[ VSSVolume::Create ] Volume: %S not support Shadow Copies :(\n", name);
        return false;
    }
    VSS_ID snapshotId;
    hr = components_->AddToSnapshotSet(name, GUID_NULL, &snapshotId);
    if (FAILED(hr)) {
        trace(u"[ VSSVolume::Create ] <error> AddToSnapshotSet failed: 0x%08X", hr);
        return false;
    }
    CComPtr<IVssAsync> async;
    hr = components_->DoSnapshotSet(&async);
    if (FAILED(hr) || !async) {
        trace(u"[ VSSVolume::Create ] <error> DoSnapshotSet failed: 0x%08X", hr);
        return false;
    }
    // Attach runs only after the snapshot has finished; when either fails, the started set remains
    // until CleanUp.
    return WaitForAsync(async) && Attach(name, snapshotId);
}

bool VSSVolume::Attach(const CString& name, const VSS_ID& snapshotId) {
    // An empty name or a null snapshot id fails before any call to the components.
    if (snapshotId == GUID_NULL || name.IsEmpty()) return false;
    VSS_SNAPSHOT_PROP properties;
    const HRESULT hr = components_->GetSnapshotProperties(snapshotId, &properties);
    if (FAILED(hr)) {
        trace(u"[ VSSVolume::Attach ] <error> GetSnapshotProperties failed: 0x%08X", hr);
        return false;
    }
    snapshotId_ = snapshotId;
    name_ = name;
    // Members change only after the properties were read, so a failed Attach leaves the earlier
    // snapshot's values in place.
    properties_ = properties;
    return true;
}

CString VSSVolume::GetDevicePath() const {
    // Any other status gives an empty path, which callers take as no snapshot.
    return properties_.m_eStatus == VSS_SS_CREATED_XP ? properties_.m_pwszSnapshotDeviceObject : CString();
}

void VSSVolume::CleanUp() {
    // Before a set was started or components exist there is nothing to delete.
    if (snapshotSetId_ == GUID_NULL || !components_) return;
    LONG deleted = 0;
    VSS_ID nondeleted;
    const HRESULT hr =
        components_->DeleteSnapshots(snapshotSetId_, VSS_OBJECT_SNAPSHOT_SET, TRUE, &deleted, &nondeleted);
    trace(u"[ VSSVolume::CleanUp ] <trace> DeleteSnapshots: 0x%08X, deleted: %d", hr, deleted);
}

}  // namespace LockFiles
