/*
 * Makes and tears down a snapshot of one volume through the Server 2003 edition of the backup
 * components. Create builds the components once, sets a non-persistent context without writers,
 * starts a set, checks support, adds the volume, runs DoSnapshotSet and waits, and then Attach
 * stores the snapshot's device path as a string. GetDevicePath returns that stored path and
 * CleanUp deletes the set by the id kept at its start, so the ids, the path and components_ are
 * shared across these calls in that order.
 */
#include "VSSVolume2003.h"

#include <stdexcept>

#include "shared/Trace.h"

namespace LockFiles {

bool VSSVolume2003::InitVSS(VSSWrapperBase* wrapper) {
    // Components are made once; later calls reuse them whatever the wrapper reports now.
    if (!components_ && wrapper->IsAvailable()) {
        IVssBackupComponents* created = nullptr;
        const HRESULT hr = wrapper->CreateComponents(&created);
        if (FAILED(hr) || !created) {
            trace(u"[ VSSVolume2003::InitVSS ] <error> CreateVssBackupComponents failed: 0x%08X", hr);
            return false;
        }
        // The reference from CreateComponents is taken over without an extra AddRef, so it is
        // released once.
        components_.Attach(created);
        const HRESULT init = components_->InitializeForBackup();
        // Only traced: components_ is set, so InitVSS still reports success.
        if (FAILED(init)) trace(u"[ VSSVolume2003::InitVSS ] <error> InitializeForBackup failed: 0x%08X", init);
    }
    return components_ != nullptr;
}

bool VSSVolume2003::WaitForAsync(IVssAsync* async) {
    // INFINITE blocks until the snapshot operation ends, however long it takes.
    HRESULT hr = async->Wait(INFINITE);
    if (FAILED(hr)) {
        trace(u"[ VSSVolume2003::WaitForAsync ] <error> Wait failed: 0x%08X", hr);
        return false;
    }
    HRESULT status = S_OK;
    hr = async->QueryStatus(&status, nullptr);
    // Success needs the finished status; a pending or failed one returns false.
    if (FAILED(hr) || status != VSS_S_ASYNC_FINISHED) {
        trace(u"[ VSSVolume2003::WaitForAsync ] <error> QueryStatus: 0x%08X, status: 0x%08X", hr, status);
        return false;
    }
    return true;
}

bool VSSVolume2003::Create(const CString& name, VSSWrapperBase* pVSSWrapper) {
    if (!pVSSWrapper) throw std::runtime_error("[ VSSVolume::VSSVolume2003 ] pVSSWrapper pointer is NULL");
    if (name.IsEmpty() || !InitVSS(pVSSWrapper)) return false;
    // A non-persistent snapshot without writers.
    HRESULT hr = components_->SetContext(VSS_CTX_FILE_SHARE_BACKUP);
    if (FAILED(hr)) {
        trace(u"[ VSSVolume2003::Create ] <error> SetContext failed: 0x%08X", hr);
        return false;
    }
    // Stored before later steps can fail, so CleanUp can still find and delete the set.
    hr = components_->StartSnapshotSet(&snapshotSetId_);
    if (FAILED(hr)) {
        trace(u"[ VSSVolume2003::Create ] <error> StartSnapshotSet failed: 0x%08X", hr);
        return false;
    }
    BOOL supported = FALSE;
    // GUID_NULL lets any provider answer for the volume.
    hr = components_->IsVolumeSupported(GUID_NULL, name, &supported);
    if (FAILED(hr)) {
        trace(u"[ VSSVolume2003::Create ] <error> IsVolumeSupported failed: 0x%08X", hr);
        return false;
    }
    if (!supported) {
        trace(u"[ VSSVolume2003::Create ] Volume: %s not support Shadow Copies :(\n", name);
        return false;
    }
    VSS_ID snapshotId;
    hr = components_->AddToSnapshotSet(name, GUID_NULL, &snapshotId);
    if (FAILED(hr)) {
        trace(u"[ VSSVolume2003::Create ] <error> AddToSnapshotSet failed: 0x%08X", hr);
        return false;
    }
    CComPtr<IVssAsync> async;
    hr = components_->DoSnapshotSet(&async);
    if (FAILED(hr) || !async) {
        trace(u"[ VSSVolume2003::Create ] <error> DoSnapshotSet failed: 0x%08X", hr);
        return false;
    }
    // The device path exists only after the set finished, hence Attach last.
    return WaitForAsync(async) && Attach(name, snapshotId);
}

bool VSSVolume2003::Attach(const CString& name, const VSS_ID& snapshotId) {
    // A null snapshot id or an empty name fails without touching the stored values.
    if (snapshotId == GUID_NULL || name.IsEmpty()) return false;
    VSS_SNAPSHOT_PROP properties;
    const HRESULT hr = components_->GetSnapshotProperties(snapshotId, &properties);
    if (FAILED(hr)) {
        trace(u"[ VSSVolume2003::Attach ] <error> GetSnapshotProperties failed: 0x%08X", hr);
        return false;
    }
    snapshotId_ = snapshotId;
    name_ = name;
    // Only the device path is kept, copied into a string, so nothing is read from the properties
    // later.
    devicePath_ = properties.m_pwszSnapshotDeviceObject;
    return true;
}

void VSSVolume2003::CleanUp() {
    // Nothing to delete until a set was started with components present.
    if (snapshotSetId_ == GUID_NULL || !components_) return;
    LONG deleted = 0;
    VSS_ID nondeleted;
    const HRESULT hr =
        components_->DeleteSnapshots(snapshotSetId_, VSS_OBJECT_SNAPSHOT_SET, TRUE, &deleted, &nondeleted);
    // The outcome is only traced, since callers ignore it.
    trace(u"[ VSSVolume2003::CleanUp ] <trace> DeleteSnapshots: 0x%08X, deleted: %d", hr, deleted);
}

}  // namespace LockFiles
