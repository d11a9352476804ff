#pragma once
// Gathers what the realtime monitors report between two backups and says when
// it has settled: the list is handed on once nothing has changed for 3 s, or
// at the latest 30 minutes after the first change still pending, so changes
// that never settle are still backed up every 30 minutes.
//
// File and folder items come from the UI thread (addItem, flush); Outlook and
// mail folders may come from any thread. A change added while a flush runs is
// either in that flush's list or stays pending with its time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "platform/text/CString.h"
#include "shared/OEFolderPath.h"

class RealtimeChangeCollector {
public:
    // Milliseconds of a monotonic count; only differences matter.
    using Clock = std::function<uint64_t()>;

    static constexpr uint64_t kQuietMs = 3000;
    static constexpr uint64_t kLongestWaitMs = 1800000;

    // On the program's clock (platform::clock) unless a test gives another.
    explicit RealtimeChangeCollector(Clock clock = {});
    RealtimeChangeCollector(const RealtimeChangeCollector&) = delete;
    RealtimeChangeCollector& operator=(const RealtimeChangeCollector&) = delete;

    // A changed file or folder item (a system path, compared exactly). UI
    // thread only.
    void addItem(const CString& path);
    // A changed Outlook folder, by name (compared exactly). Any thread.
    void addOutlookChange(const CString& folderName);
    // A changed Outlook Express / Windows Mail folder. Any thread.
    void addOEFolderChange(const OutlookX::OEFolderPath& folder);

    // When the changes have settled, fills `list` with the changed items (at
    // most one Outlook and one mail item path among them), forgets them and
    // answers true; otherwise `list` is empty and the changes stay pending.
    // True only with a non-empty list. UI thread only.
    bool flush(std::vector<CString>& list);

private:
    struct PathLess {
        bool operator()(const CString& a, const CString& b) const;
    };
    static constexpr uint64_t kNothingPending = UINT64_MAX;

    void recordChange();
    bool settled(uint64_t now) const;
    void takeOutlookFolders(std::vector<CString>& list);
    void takeMailFolders(std::vector<CString>& list);

    Clock clock_;
    std::set<CString, PathLess> items_;
    // When the first change since the last flush came (kNothingPending when
    // none is pending) and when the latest came.
    std::atomic<uint64_t> firstChange_{kNothingPending};
    std::atomic<uint64_t> lastChange_{0};
    std::mutex outlookMutex_;
    std::set<CString> outlookFolders_;
    std::mutex mailMutex_;
    std::set<OutlookX::OEFolderPath> mailFolders_;
};
