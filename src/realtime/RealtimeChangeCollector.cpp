/*
 * Collects changed items into three sets: file items without a lock, and Outlook and mail folders
 * each under their own mutex. Each add stamps the first and the latest change times atomically.
 * flush hands everything over once settled, folding the Outlook set and the mail set into one item
 * path each.
 */
#include "RealtimeChangeCollector.h"

#include <utility>

#include "platform/time/Clock.h"
#include "shared/OutlookItemPath.h"
#include "shared/Paths.h"

// Orders and deduplicates items_ by Util::ComparePaths.
bool RealtimeChangeCollector::PathLess::operator()(const CString& a, const CString& b) const {
    return Util::ComparePaths(a, b) < 0;
}

// An empty clock falls back to the platform clock.
RealtimeChangeCollector::RealtimeChangeCollector(Clock clock) : clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return platform::clock().ticks(); };
}

void RealtimeChangeCollector::addItem(const CString& path) {
    items_.insert(path);
    recordChange();
}

void RealtimeChangeCollector::addOutlookChange(const CString& folderName) {
    {
        std::lock_guard guard(outlookMutex_);
        outlookFolders_.insert(folderName);
    }
    recordChange();
}

void RealtimeChangeCollector::addOEFolderChange(const OutlookX::OEFolderPath& folder) {
    {
        std::lock_guard guard(mailMutex_);
        mailFolders_.insert(folder);
    }
    recordChange();
}

// Always after the change is in its set: a flush that resets the times
// before it takes the sets then either takes the change or leaves it with a
// time recorded again.
void RealtimeChangeCollector::recordChange() {
    const uint64_t now = clock_();
    // Moves lastChange_ only forward. A failed exchange reloads last, and the loop ends once last
    // is at least now, so an older reading from another thread never moves it back.
    for (uint64_t last = lastChange_.load(); last < now && !lastChange_.compare_exchange_weak(last, now);) {
    }
    // Sets the first change only when nothing was pending.
    uint64_t none = kNothingPending;
    firstChange_.compare_exchange_strong(none, now);
}

// For example, first=1000, last=5000 and now=8500 give a quiet time of 3500, which is over 3000,
// so the changes have settled. A clock behind a stamp counts as zero.
bool RealtimeChangeCollector::settled(uint64_t now) const {
    const uint64_t first = firstChange_.load();
    if (first == kNothingPending) return false;
    const uint64_t last = lastChange_.load();
    const uint64_t quiet = now > last ? now - last : 0;
    const uint64_t waited = now > first ? now - first : 0;
    return quiet > kQuietMs || waited > kLongestWaitMs;
}

// Can answer false even when settled, if every set turns out to be empty.
bool RealtimeChangeCollector::flush(std::vector<CString>& list) {
    list.clear();
    if (!settled(clock_())) return false;
    firstChange_.store(kNothingPending);
    list.assign(items_.begin(), items_.end());
    items_.clear();
    takeOutlookFolders(list);
    takeMailFolders(list);
    return !list.empty();
}

void RealtimeChangeCollector::takeOutlookFolders(std::vector<CString>& list) {
    std::set<CString> folders;
    {
        std::lock_guard guard(outlookMutex_);
        folders.swap(outlookFolders_);
    }
    if (!folders.empty()) list.push_back(MakeOutlookItemPath({folders.begin(), folders.end()}));
}

void RealtimeChangeCollector::takeMailFolders(std::vector<CString>& list) {
    std::set<OutlookX::OEFolderPath> folders;
    {
        std::lock_guard guard(mailMutex_);
        folders.swap(mailFolders_);
    }
    if (!folders.empty()) list.push_back(u"///E/" + OutlookX::JoinOEFolderPaths({folders.begin(), folders.end()}));
}
