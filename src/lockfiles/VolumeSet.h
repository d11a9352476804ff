#pragma once
// The volumes that have a snapshot, in the order they were added; at most 64.
// The same code serves either edition's volume class.
#include <exception>
#include <vector>

#include "VSSWrapperBase.h"
#include "shared/Trace.h"

namespace LockFiles {

template <class Volume>
class VolumeSet {
public:
    static constexpr size_t kMaxVolumes = 64;

    // The snapshot device path of the volume, making its snapshot on first
    // need; empty when there is none (not remembered, so the next file of the
    // volume tries again).
    CString GetShadowVolumePath(const CString& name, VSSWrapperBase* wrapper) {
        try {
            if (const Volume* volume = Find(name)) return volume->GetDevicePath();
            return AddVolume(name, wrapper);
        } catch (const std::exception& e) {
            trace(u"[ VolumeSet::GetShadowVolumePath ] <error> %S", e.what());
            return CString();
        }
    }

    const Volume* Find(const CString& name) const {
        for (const Volume& volume : volumes_)
            if (volume.GetName() == name) return &volume;
        return nullptr;
    }

    CString AddVolume(const CString& name, VSSWrapperBase* wrapper) {
        if (volumes_.size() >= kMaxVolumes) {
            trace(u"[ VolumeSet::AddVolume ] <warning> no more volumes than %d", static_cast<int>(kMaxVolumes));
            return CString();
        }
        Volume volume;
        if (!volume.Create(name, wrapper)) return CString();
        volumes_.push_back(volume);
        return volume.GetDevicePath();
    }

    void CleanUp() {
        for (Volume& volume : volumes_) volume.CleanUp();
        volumes_.clear();
    }

private:
    std::vector<Volume> volumes_;
};

}  // namespace LockFiles
