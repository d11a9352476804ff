#pragma once
// The process-wide watch on the chosen Outlook Express / Windows Mail
// folders: the application gives it the folders and its change collector and
// starts and stops it as the user's realtime settings say. Mail stores exist
// only where one is configured; this monitor keeps what it is told and
// reports no change, so with no store nothing is ever watched. Tests put a
// double in its place.
#include <vector>

#include "shared/OEFolderPath.h"

class RealtimeChangeCollector;

namespace OutlookX {

class OEChangeMonitor {
public:
    OEChangeMonitor() = default;
    virtual ~OEChangeMonitor() = default;
    OEChangeMonitor(const OEChangeMonitor&) = delete;
    OEChangeMonitor& operator=(const OEChangeMonitor&) = delete;

    // The installed monitor, else the process's own.
    static OEChangeMonitor& Instance();
    // The monitor must outlive its installation; null puts the process's
    // own back.
    static void Install(OEChangeMonitor* monitor);

    // The folders to watch from the next Start on.
    virtual void SetFolders(const std::vector<OEFolderPath>& folders);
    virtual void Start();
    virtual void Stop();
    // Where changes go; null: nowhere.
    virtual void SetCollector(RealtimeChangeCollector* collector);
    // Stops for good at the program's end and forgets the collector.
    virtual void Shutdown();

    const std::vector<OEFolderPath>& folders() const { return folders_; }
    bool started() const { return started_; }
    RealtimeChangeCollector* collector() const { return collector_; }

private:
    std::vector<OEFolderPath> folders_;
    RealtimeChangeCollector* collector_ = nullptr;
    bool started_ = false;
};

}  // namespace OutlookX
