/*
 * Reduces a drive table to one entry per letter (the volume's key, its event flags, whether it is
 * usable) and diffs two such snapshots into volume events. Because entries are compared by key, a
 * letter whose volume changes yields a removal and an arrival, even when both are present.
 */
#include "platform/devices/DriveSnapshot.h"

namespace platform {

DriveSnapshot DriveSnapshot::take(const std::vector<drives::Drive>& table, const MediumProbe& mediumLoaded) {
    DriveSnapshot snapshot;
    for (const drives::Drive& drive : table) {
        // Letters outside D to Z, C among them, never take part in events.
        if (drive.letter < u'D' || drive.letter > u'Z') continue;
        const drives::Volume& volume = drive.volume;
        Entry entry;
        entry.key = volume.key();
        // A volume with a mount point is present; an optical drive without one is present only if
        // the probe, when set, finds a medium.
        entry.present = !volume.mountPoint.IsEmpty();
        if (volume.kind == DRIVE_REMOTE) {
            entry.flags = DBTF_NET;
        } else if (volume.kind == DRIVE_CDROM) {
            entry.flags = DBTF_MEDIA;
            if (!entry.present && mediumLoaded) entry.present = mediumLoaded(volume);
        }
        snapshot.entries_[drive.letter] = std::move(entry);
    }
    return snapshot;
}

std::vector<VolumeEvent> DriveSnapshot::changesTo(const DriveSnapshot& after) const {
    // A letter missing on either side is never the same volume.
    const auto sameVolume = [](const Entry* a, const Entry* b) { return a && b && a->key == b->key; };
    const auto find = [](const std::map<char16_t, Entry>& entries, char16_t letter) -> const Entry* {
        const auto it = entries.find(letter);
        return it == entries.end() ? nullptr : &it->second;
    };
    std::vector<VolumeEvent> removals, arrivals;
    for (const auto& [letter, was] : entries_) {
        const Entry* now = find(after.entries_, letter);
        // E held UUID=a and now holds UUID=b, both present: E is removed here and arrives again
        // below with the new entry's flags.
        const bool stays = sameVolume(&was, now) && now->present;
        if (was.present && !stays) removals.push_back({VolumeEvent::Kind::RemoveComplete, letter, 0});
    }
    for (const auto& [letter, now] : after.entries_) {
        const Entry* was = find(entries_, letter);
        const bool wasThere = sameVolume(was, &now) && was->present;
        if (now.present && !wasThere) arrivals.push_back({VolumeEvent::Kind::Arrival, letter, now.flags});
    }
    // Every removal comes before every arrival, each group in letter order from the map.
    removals.insert(removals.end(), arrivals.begin(), arrivals.end());
    return removals;
}

}  // namespace platform
