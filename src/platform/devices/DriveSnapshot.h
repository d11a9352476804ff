#pragma once
// What the drive table showed at one moment, as far as volume events go:
// which volume holds each letter and whether it can be used. Two snapshots
// give the events that lead from one to the other.
#include <functional>
#include <map>
#include <vector>

#include "platform/devices/DeviceArrivalSource.h"
#include "platform/devices/Drives.h"

namespace platform {

class DriveSnapshot {
public:
    // Whether an optical drive without a mounted disc holds a medium (a
    // blank disc, or one not mounted yet).
    using MediumProbe = std::function<bool(const drives::Volume& drive)>;

    DriveSnapshot() = default;
    // C is the home folder, never a volume that comes or goes.
    static DriveSnapshot take(const std::vector<drives::Drive>& table, const MediumProbe& mediumLoaded);

    // The removals (in letter order), then the arrivals (in letter order)
    // that lead from this snapshot to `after`: a network volume arrives with
    // DBTF_NET, a medium in an optical drive with DBTF_MEDIA, any other
    // volume with no flags; a letter that passes to another volume is a
    // removal and an arrival.
    std::vector<VolumeEvent> changesTo(const DriveSnapshot& after) const;

private:
    struct Entry {
        CString key;
        WORD flags = 0;
        // A volume is there; an optical drive is there only with a medium.
        bool present = false;
    };
    std::map<char16_t, Entry> entries_;
};

}  // namespace platform
