#pragma once
// A whole drive watched with one fanotify group (only as root). Where
// the file system can name what changed (file handles), the group marks the
// whole file system and reports names created, deleted, moved and written;
// elsewhere it marks the mount and reports written files only. Either way the
// kernel reports more than the drive, so everything outside the drive's root
// (and inside the folders it passes by) is dropped here.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

struct fanotify_event_metadata;

namespace platform {

enum class FolderChange;

class FanotifyWatch {
public:
    // What was seen: a change and the name below the root ("/" between the
    // parts; empty with an overflow).
    using Sink = std::function<void(FolderChange change, const std::string& name)>;

    // Null with the last error set when the root cannot be watched this way
    // (not root, no fanotify, a file system it cannot mark).
    // `passedBy` holds folders below the root, relative to it.
    static std::unique_ptr<FanotifyWatch> open(const std::string& root, std::set<std::string> passedBy);
    ~FanotifyWatch();
    FanotifyWatch(const FanotifyWatch&) = delete;
    FanotifyWatch& operator=(const FanotifyWatch&) = delete;

    // Readable when events are queued.
    int descriptor() const { return group_; }
    // Whether names are reported (created, deleted, moved), not only writes.
    bool reportsNames() const { return names_; }
    // Hands everything queued to `sink`, in order.
    void read(const Sink& sink);

private:
    FanotifyWatch(int group, int mountFd, bool names, std::string root, std::set<std::string> passedBy);

    // `info` to `end`: the event's information records.
    void handleNamed(const ::fanotify_event_metadata& event, const char* info, const char* end, const Sink& sink,
                     std::map<std::string, std::string>& folders);
    void handleWritten(const ::fanotify_event_metadata& event, const Sink& sink);
    // The name below the root of a path, false when it lies outside or in a
    // folder passed by.
    bool relativeName(const std::string& path, std::string& name) const;
    void reportTree(const std::string& folder, const Sink& sink) const;

    int group_;
    int mountFd_;
    bool names_;
    std::string root_;
    std::set<std::string> passedBy_;
};

// The process may watch drives with fanotify: it runs as root and the kernel
// has fanotify.
bool fanotifyAvailable();

}  // namespace platform
