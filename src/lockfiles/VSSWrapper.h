#pragma once
// The one process-wide snapshot service of the program over VSSAPI.DLL, the
// same code over either edition's volume class.
#include <exception>

#include "VSSWrapperBase.h"
#include "VolumeSet.h"
#include "platform/com/Modules.h"
#include "platform/devices/Drives.h"
#include "platform/errors/LastError.h"
#include "shared/Paths.h"
#include "shared/Trace.h"

namespace LockFiles {

template <class Volume>
class VSSWrapper : public VSSWrapperBase {
public:
    using CreateFunction = HRESULT (*)(IVssBackupComponents**);

    bool IsAvailable() const override { return available_; }

    HRESULT CreateComponents(IVssBackupComponents** components) const override {
        return createComponents_ ? createComponents_(components) : E_FAIL;
    }

    // Loads VSSAPI.DLL and probes it once; a failure is not tried again.
    void LoadVSS() {
        module_ = LoadLibraryW(u"VSSAPI.DLL");
        if (!module_) {
            trace(u"[ VSSWrapper::LoadVSS ] <warning> VSSAPI.DLL not loaded: %d", GetLastError());
            return;
        }
        createComponents_ = reinterpret_cast<CreateFunction>(
            GetProcAddress(module_, "?CreateVssBackupComponents@@YGJPAPAVIVssBackupComponents@@@Z"));
        if (!createComponents_) {
            trace(u"[ VSSWrapper::LoadVSS ] <warning> CreateVssBackupComponents not found");
            FreeLibrary(module_);
            module_ = nullptr;
            return;
        }
        IVssBackupComponents* probe = nullptr;
        const HRESULT hr = createComponents_(&probe);
        available_ = SUCCEEDED(hr) && probe;
        if (probe) probe->Release();
        if (!available_) trace(u"[ VSSWrapper::LoadVSS ] <warning> CreateVssBackupComponents failed: 0x%08X", hr);
    }

    // The path of the same file inside its volume's snapshot; empty when
    // there is none. The volume is the mount point holding the path, looked
    // up on the plain path, so a path of any length gets its snapshot.
    CString GetShadowFilePath(const CString& path) override {
        try {
            const CString system = Util::ToSystemPath(path);
            std::u16string volume(kMaxPath, u'\0');
            if (!GetVolumePathNameW(system, volume.data(), kMaxPath)) return CString();
            volume.resize(volume.find(u'\0'));
            const CString name(volume);
            const CString devicePath = volumes_.GetShadowVolumePath(name, this);
            if (devicePath.IsEmpty()) return CString();
            const CString shadow = devicePath + u"/" + system.Mid(name.GetLength());
            if (static_cast<DWORD>(shadow.GetLength()) >= kMaxPath) return CString();
            return shadow;
        } catch (const std::exception& e) {
            trace(u"[ VSSWrapper::GetShadowFilePath ] <error> %S", e.what());
            return CString();
        }
    }

    void CleanUpVolumes() override { volumes_.CleanUp(); }

    // Deletes the temporary snapshots the service lists: this program's sets
    // that no running process holds.
    void DeleteOrphanSnapshots() override {
        if (!createComponents_) return;
        IVssBackupComponents* created = nullptr;
        if (FAILED(createComponents_(&created)) || !created) return;
        CComPtr<IVssBackupComponents> components;
        components.Attach(created);
        if (FAILED(components->InitializeForBackup())) return;
        CComPtr<IVssEnumObject> enumerator;
        if (FAILED(components->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_SNAPSHOT, &enumerator))) return;
        for (;;) {
            VSS_OBJECT_PROP object;
            ULONG fetched = 0;
            if (enumerator->Next(1, &object, &fetched) != S_OK || fetched != 1) return;
            const VSS_SNAPSHOT_PROP& snapshot = object.Obj.Snap;
            if (snapshot.m_lSnapshotAttributes & (VSS_VOLSNAP_ATTR_PERSISTENT | VSS_VOLSNAP_ATTR_NO_AUTO_RELEASE))
                continue;
            LONG deleted = 0;
            VSS_ID nondeleted;
            const HRESULT hr = components->DeleteSnapshots(snapshot.m_SnapshotSetId, VSS_OBJECT_SNAPSHOT_SET, TRUE,
                                                           &deleted, &nondeleted);
            trace(u"[ VSSWrapper::DeleteOrphanSnapshots ] <trace> DeleteSnapshots: 0x%08X", hr);
            // A set of several snapshots is listed once for each; it went with the first.
            if (FAILED(hr) && hr != VSS_E_OBJECT_NOT_FOUND) return;
        }
    }

private:
    static constexpr DWORD kMaxPath = 32767;

    bool available_ = false;
    VolumeSet<Volume> volumes_;
    HMODULE module_ = nullptr;
    CreateFunction createComponents_ = nullptr;
};

}  // namespace LockFiles
