#pragma once
// The snapshot service behind VSSAPI.DLL (platform/devices/Vss.h). A volume is the
// mount point holding a path (GetVolumePathNameW, with its trailing "/"); a
// snapshot set is a private directory below <appCache>/Snapshots named by its
// id, holding "set.lock" (an flock held by the creating process for as long
// as the set lives), "set.info" (one line per snapshot) and one device
// directory per snapshot, named by the snapshot id: its device path.
//
// Nothing is copied when a set is made. The first open of a file through a
// device path (CreateFileW calls prepareOpen) freezes that file into the
// snapshot: a reflink where the file system allows, else a copy whose size,
// modification and change times must be the same before and after, tried a
// few times and refused with ERROR_SHARING_VIOLATION while the file keeps
// changing. Every later open reads the frozen bytes. The freeze reads the
// file directly, so the share modes and byte-range locks of other handles do
// not stop it, as they do not stop a Windows snapshot.
//
// Supported volumes are local file systems; network and pseudo file systems
// are not. Sets go when they are deleted, and when the last reference to the
// components object that made them is released (non-persistent snapshots
// release themselves). Query lists this process's sets and the orphans of
// ended processes (their lock is free); it never lists, and DeleteSnapshots
// never deletes, anything else: a live set of another process, or a folder
// that is not a set.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/devices/Vss.h"
#include "platform/text/CString.h"

namespace platform::snapshots {

// What tests change about the service. Calls are named as in Vss.h
// ("CreateVssBackupComponents", "InitializeForBackup", "SetContext",
// "StartSnapshotSet", "IsVolumeSupported", "AddToSnapshotSet",
// "DoSnapshotSet", "Wait", "QueryStatus", "GetSnapshotProperties",
// "DeleteSnapshots", "Query").
struct Knobs {
    // Calls that fail with the given result.
    std::map<std::string, HRESULT> failingCalls;
    // The status QueryStatus reports for a finished DoSnapshotSet.
    HRESULT asyncStatus = VSS_S_ASYNC_FINISHED;
    // Mount points (with their trailing "/") that do not support snapshots.
    std::set<std::string> unsupportedVolumes;
    // Always copy, never reflink.
    bool noReflink = false;
    // How many times a copy is tried while the file changes under it.
    int freezeAttempts = 3;
    // Runs after each copy of a freeze, before the file is looked at again.
    std::function<void(const std::string& original)> afterCopy;
    // Extra attributes of the snapshots made from now on.
    LONG extraAttributes = 0;
};

void setKnobs(const Knobs& knobs);
void resetKnobs();

// The calls made so far, in order, with their main argument where it tells
// something ("SetContext(16)", "IsVolumeSupported(/home/)", "Wait(4294967295)").
std::vector<std::string> callLog();
void clearCallLog();

// <appCache>/Snapshots.
CString snapshotsFolder();

// Called by CreateFileW before it opens `native`: freezes a file below a
// device path of this process's snapshots. False with the last error when the
// freeze failed, or for an open that would write into a snapshot
// (ERROR_ACCESS_DENIED). True for every other path.
bool prepareOpen(const std::string& native, bool writing);

}  // namespace platform::snapshots
