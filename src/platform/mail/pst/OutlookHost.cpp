/*
 * Keeps the process's emulated Outlook state: whether it runs, and which PST files of the default
 * profile it holds open and header-locked. Running comes from a watched per-user registry DWORD or
 * from a count of automation attachments. Every state change funnels into refreshLocked under the
 * recursive mutex_, which opens newly wanted stores, cancels pending releases of stores that came
 * back, and schedules or performs releases of stores that left the profile. Registry notifications
 * and clock timers call back carrying the generation_ they were armed at, so shutdown, by bumping
 * generation_, turns every older callback into a no-op; followed_ lets other threads wait for a
 * followed change.
 */
#include "platform/mail/pst/OutlookHost.h"

#include <set>

#include "platform/files/FileApi.h"
#include "platform/mail/pst/MailProfile.h"
#include "platform/text/Utf.h"
#include "platform/time/Clock.h"

namespace platform::pst {
namespace {

// Outlook locks the header of every PST it has open.
constexpr DWORD kHeaderBytes = 512;

// Reads a value in two steps, first for its size and then into a buffer of that size. Nothing
// comes back when the key or value is missing or the second read fails; the key is closed on every
// path past the open.
std::optional<std::vector<BYTE>> queryValue(HKEY root, const char16_t* path, const char16_t* name, DWORD& type) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD size = 0;
    std::optional<std::vector<BYTE>> data;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        data.emplace(size);
        if (RegQueryValueExW(key, name, nullptr, &type, data->data(), &size) != ERROR_SUCCESS) data.reset();
    }
    RegCloseKey(key);
    return data;
}

std::optional<DWORD> queryDword(HKEY root, const char16_t* path, const char16_t* name) {
    DWORD type = 0;
    const auto data = queryValue(root, path, name, type);
    // Only a 4-byte REG_DWORD is taken, assembled little-endian: bytes 3C 00 00 00 give 60.
    if (!data || type != REG_DWORD || data->size() != 4) return std::nullopt;
    return (*data)[0] | (*data)[1] << 8 | (*data)[2] << 16 | static_cast<DWORD>((*data)[3]) << 24;
}

// The major version of the registered automation server ("Outlook.Application.12").
std::optional<int> registeredVersion() {
    DWORD type = 0;
    // The default value of CurVer, e.g. "Outlook.Application.16", gives 16. REG_SZ bytes are
    // joined pairwise into UTF-16 units, an odd last byte is skipped, and a stored terminator
    // becomes a zero unit that ends the digit scan below.
    const auto data = queryValue(HKEY_CLASSES_ROOT, u"Outlook.Application\\CurVer", nullptr, type);
    if (!data || type != REG_SZ) return std::nullopt;
    std::u16string text;
    for (size_t i = 0; i + 1 < data->size(); i += 2) text += static_cast<char16_t>((*data)[i] | (*data)[i + 1] << 8);
    constexpr std::u16string_view prefix = u"Outlook.Application.";
    if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    int version = 0;
    // Digits are read until the first non-digit or until the value reaches 1000, so
    // "...Application.12x" gives 12 and "...Application.12345" gives 1234; no digits, or only
    // zeros, give nothing.
    for (size_t i = prefix.size(); i < text.size() && text[i] >= u'0' && text[i] <= u'9' && version < 1000; ++i)
        version = version * 10 + (text[i] - u'0');
    return version > 0 ? std::optional<int>(version) : std::nullopt;
}

// The PSTs of the default profile.
std::set<CString> profileStores() {
    // Without a default profile the set is empty, so while Outlook runs every held file becomes a
    // candidate for delayed release.
    std::set<CString> paths;
    const auto profile = MailProfile::defaultProfile();
    if (!profile) return paths;
    for (const MailService& service : profile->services()) {
        // A service with both an ANSI (UTF-8) and a wide path contributes only the ANSI one, and a
        // service with neither adds nothing; the set drops duplicate paths.
        if (const auto it = service.properties.find(PR_PST_PATH_A); it != service.properties.end())
            paths.insert(CString(utf8ToUtf16(std::get<std::string>(it->second)).c_str()));
        else if (const auto wide = service.properties.find(PR_PST_PATH_W); wide != service.properties.end())
            paths.insert(CString(std::get<std::u16string>(wide->second).c_str()));
    }
    return paths;
}

}  // namespace

OutlookHost& OutlookHost::instance() {
    static OutlookHost host;
    return host;
}

bool OutlookHost::userStarted() const {
    // A missing key or value, or one that is not a 4-byte DWORD, counts as not started.
    return queryDword(HKEY_CURRENT_USER, kStateKey, kRunningValue).value_or(0) != 0;
}

bool OutlookHost::isRunning() {
    // No lock: a child forked while another thread held it can still ask.
    // The registry is read each time, since another process may have started
    // or quit Outlook.
    return automation_ > 0 || userStarted();
}

void OutlookHost::attachAutomation() {
    std::lock_guard lock(mutex_);
    ++automation_;
    refreshLocked();
}

void OutlookHost::detachAutomation() {
    std::lock_guard lock(mutex_);
    // Extra detaches stop at zero instead of wrapping the unsigned count.
    if (automation_ > 0) --automation_;
    refreshLocked();
}

void OutlookHost::refresh() {
    std::lock_guard lock(mutex_);
    refreshLocked();
}

void OutlookHost::refreshLocked() {
    // The watch is retried at every refresh, so a state key created after the first call is picked
    // up later.
    watchLocked();
    const bool running = automation_ > 0 || userStarted();
    // Only off-to-on transitions count: two attaches in a row raise starts_ once.
    if (running && !running_) ++starts_;
    running_ = running;
    // Quitting lets every file go at once, including those still waiting for their delay.
    if (!running) {
        releaseAllLocked();
        return;
    }
    const std::set<CString> wanted = profileStores();
    for (const CString& path : wanted) {
        if (const auto it = held_.find(path); it != held_.end()) {
            // Back in the profile before the delay ran out: kept.
            cancelRelease(it->second);
            continue;
        }
        const HANDLE file = CreateFileW(path.GetString(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        // A PST whose file is gone (a ghost) is not held.
        if (file == INVALID_HANDLE_VALUE) continue;
        LockFile(file, 0, 0, kHeaderBytes, 0);
        held_.emplace(path, Held{file, std::nullopt, nullptr});
    }
    // Read again at each refresh, in seconds; 0 means files that left the profile are released in
    // this same call.
    const DWORD delay = disconnectDelay();
    std::vector<CString> now;
    for (auto& [path, held] : held_) {
        // Files still in the profile, or already counting down, are left alone, so a repeated
        // refresh does not restart a running delay.
        if (wanted.count(path) || held.release) continue;
        // Paths are collected and released after the loop because releaseLocked erases from held_,
        // which would break the iteration.
        if (delay == 0) {
            now.push_back(path);
            continue;
        }
        // The current clock is remembered so cancelRelease can tell whether it is still the one in
        // use. A 60-second delay fires 60000 ticks from now.
        held.clock = &clock();
        held.release = held.clock->schedule(held.clock->ticks() + uint64_t{delay} * 1000,
                                            [this, path = path, generation = generation_] {
                                                std::lock_guard lock(mutex_);
                                                if (generation == generation_) releaseLocked(path);
                                            });
    }
    for (const CString& path : now) releaseLocked(path);
}

void OutlookHost::releaseLocked(const CString& path) {
    // An unknown path does nothing, so a late timer or a second release has no effect.
    const auto it = held_.find(path);
    if (it == held_.end()) return;
    cancelRelease(it->second);
    CloseHandle(it->second.file);
    held_.erase(it);
}

void OutlookHost::cancelRelease(Held& held) {
    // Only the clock that scheduled it knows the id; a test's clock may be gone.
    if (held.release && held.clock == &clock()) held.clock->cancel(*held.release);
    // The id and clock are cleared even when the clock changed, so the entry no longer counts as
    // waiting.
    held.release.reset();
    held.clock = nullptr;
}

void OutlookHost::releaseAllLocked() {
    while (!held_.empty()) releaseLocked(held_.begin()->first);
}

void OutlookHost::sharedLogoff() {
    std::lock_guard lock(mutex_);
    // Collected first because releasing erases from held_; only entries with a scheduled release
    // go, files still in the profile stay held.
    std::vector<CString> waiting;
    for (const auto& [path, held] : held_)
        if (held.release) waiting.push_back(path);
    for (const CString& path : waiting) releaseLocked(path);
}

void OutlookHost::shutdown() {
    std::lock_guard lock(mutex_);
    // Bumped first so every pending release timer and any watch callback still to come return
    // without acting.
    ++generation_;
    releaseAllLocked();
    if (watched_) {
        // Closing fires the watch once more, on this thread; its generation
        // is past, so it does nothing.
        const HKEY key = watched_;
        watched_ = nullptr;
        RegCloseKey(key);
    }
    // Counters reset too, so the next attach counts as a new start.
    automation_ = 0;
    running_ = false;
    starts_ = 0;
}

void OutlookHost::watchLocked() {
    if (watched_) return;
    HKEY key = nullptr;
    // Only an existing key is watched: a plain system gets no key.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kStateKey, 0, KEY_NOTIFY | KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    watched_ = key;
    armWatchLocked();
}

void OutlookHost::armWatchLocked() {
    RegNotifyChangeKeyValue(watched_, FALSE, REG_NOTIFY_CHANGE_LAST_SET,
                            [this, generation = generation_] { stateChanged(generation); });
}

void OutlookHost::stateChanged(uint64_t generation) {
    std::lock_guard lock(mutex_);
    // A stale generation, or a watch already closed, is ignored.
    if (generation != generation_ || !watched_) return;
    // Armed again first, so that a change made meanwhile is not missed.
    armWatchLocked();
    refreshLocked();
    {
        // The count has its own mutex so waiters never need mutex_; they are notified after that
        // lock is dropped.
        std::lock_guard followed(followedMutex_);
        ++followed_;
    }
    followedChanged_.notify_all();
}

uint64_t OutlookHost::followedChanges() {
    std::lock_guard lock(followedMutex_);
    return followed_;
}

bool OutlookHost::waitForChange(uint64_t seen, unsigned ms) {
    std::unique_lock lock(followedMutex_);
    // True once followed_ passes seen, false if ms elapse first. Callers read followedChanges,
    // change the registry elsewhere, then wait with that value.
    return followedChanged_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return followed_ > seen; });
}

DWORD OutlookHost::disconnectDelay() const {
    const auto version = registeredVersion();
    // Version 16 looks under "Software\Microsoft\Office\16.0\Outlook\PST"; no registered version,
    // or no DWORD there, gives the default.
    if (!version) return defaultDelay_;
    const std::u16string key =
        u"Software\\Microsoft\\Office\\" + utf8ToUtf16(std::to_string(*version)) + u".0\\Outlook\\PST";
    return queryDword(HKEY_CURRENT_USER, key.c_str(), u"PSTDisconnectDelay").value_or(defaultDelay_);
}

void OutlookHost::setDefaultDisconnectDelay(DWORD seconds) {
    std::lock_guard lock(mutex_);
    // Takes effect at the next refresh; releases already scheduled keep their time.
    defaultDelay_ = seconds;
}

size_t OutlookHost::heldFiles() {
    std::lock_guard lock(mutex_);
    return held_.size();
}

unsigned OutlookHost::starts() {
    std::lock_guard lock(mutex_);
    return starts_;
}

}  // namespace platform::pst
