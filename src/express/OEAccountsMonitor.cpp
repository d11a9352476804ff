/*
 * Watches the identity's account manager key with its whole subtree and tells subscribers only
 * when a byte snapshot of everything below the key differs from the one kept last. Start chooses
 * the key, keeps a snapshot, starts the registry watch and then subscribes. Pause only
 * unsubscribes, so the watch goes on. Resume keeps a fresh snapshot before subscribing again, so
 * what was written meanwhile is never reported. The snapshot is compared and replaced under
 * contentLock_.
 */
#include "OEAccountsMonitor.h"

#include <vector>

#include "AccountLocations.h"
#include "MailIdentities.h"
#include "OpenedKey.h"
#include "shared/Trace.h"

namespace OutlookX {
namespace {

constexpr DWORD kMaxNameChars = 16384;

// Writes the unit count as the raw bytes of a DWORD, then the UTF-16 units without a terminator;
// the prefix keeps names apart, so "ab" then "c" never matches "a" then "bc".
void appendText(std::string& out, const char16_t* text, DWORD chars) {
    out.append(reinterpret_cast<const char*>(&chars), sizeof chars);
    out.append(reinterpret_cast<const char*>(text), chars * sizeof(char16_t));
}

// Appends the values of `key` (name, type, bytes) and then, in the same way,
// each subkey under its name; false when any part cannot be read.
bool appendContent(std::string& out, HKEY key) {
    std::vector<char16_t> name(kMaxNameChars);
    std::vector<BYTE> data;
    for (DWORD index = 0;; ++index) {
        DWORD nameChars = kMaxNameChars, type = 0, size = 0;
        // With a null data buffer this call only fills in the type and the data size.
        LONG result = RegEnumValueW(key, index, name.data(), &nameChars, nullptr, &type, nullptr, &size);
        if (result == ERROR_NO_MORE_ITEMS) break;
        data.resize(size);
        // The first call replaced nameChars with the name's length; without the reset the second
        // call would get a buffer too short for the name and its terminator and fail.
        nameChars = kMaxNameChars;
        if (result == ERROR_SUCCESS)
            result = RegEnumValueW(key, index, name.data(), &nameChars, nullptr, &type, data.data(), &size);
        // A value that grew between the two calls makes the second one fail, and with it the whole
        // snapshot.
        if (result != ERROR_SUCCESS) return false;
        appendText(out, name.data(), nameChars);
        out.append(reinterpret_cast<const char*>(&type), sizeof type);
        out.append(reinterpret_cast<const char*>(&size), sizeof size);
        out.append(reinterpret_cast<const char*>(data.data()), size);
    }
    for (DWORD index = 0;; ++index) {
        DWORD nameChars = kMaxNameChars;
        const LONG result = RegEnumKeyExW(key, index, name.data(), &nameChars, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) return true;
        if (result != ERROR_SUCCESS) return false;
        appendText(out, name.data(), nameChars);
        // Each subkey is opened by its name relative to `key` and appended depth first, right
        // after its name.
        const OpenedKey subkey(key, CString(name.data(), static_cast<int>(nameChars)), KEY_READ);
        if (!subkey.get() || !appendContent(out, subkey.get())) return false;
    }
}

}  // namespace

OEAccountsMonitor::~OEAccountsMonitor() {
    Stop();
}

bool OEAccountsMonitor::Start() {
    Stop();
    registry_.SetKeyInfo(keyToWatch());
    // Kept before the watch starts, so the first notice is compared with the accounts as they were
    // at Start.
    keep(currentContent());
    // On failure running_ stays false, as Stop left it, and nothing is subscribed.
    if (!registry_.Start()) return false;
    running_ = true;
    paused_ = false;
    registry_.Subscribe(this);
    return true;
}

void OEAccountsMonitor::Stop() {
    if (!running_) return;
    running_ = false;
    registry_.Unsubscribe(this);
    registry_.Stop();
}

bool OEAccountsMonitor::Pause() {
    if (!running_) return false;
    registry_.Unsubscribe(this);
    paused_ = true;
    return true;
}

bool OEAccountsMonitor::Resume() {
    if (!running_) return false;
    if (!paused_) return true;
    paused_ = false;
    // What was written while paused is what the accounts are now; its
    // notices, late or not, find nothing new.
    if (std::optional<std::string> now = currentContent()) {
        keep(std::move(now));
        if (registry_.SubscribeIfWatching(this)) return true;
    }
    // The key went away during the pause, and its watch ends or ended with
    // it: only a new watch, of a key made anew, reports again.
    if (Start()) return true;
    trace(u"[OEAccountsMonitor::Resume] <error> The accounts key %s can no longer be watched",
          registry_.GetKeyInfo().subkey);
    return false;
}

void OEAccountsMonitor::OnRegistryChange(const RealtimeBackup::RegistryKeyInfo&) {
    // An unreadable key makes keep return true, so it is reported.
    if (keep(currentContent())) NotifySubscribers();
}

std::optional<std::string> OEAccountsMonitor::currentContent() const {
    const RealtimeBackup::RegistryKeyInfo key = registry_.GetKeyInfo();
    const OpenedKey opened(key.root, key.subkey, KEY_READ);
    std::string content;
    if (!opened.get() || !appendContent(content, opened.get())) return std::nullopt;
    return content;
}

bool OEAccountsMonitor::keep(std::optional<std::string> content) {
    std::lock_guard guard(contentLock_);
    // Equal only when both snapshots exist and hold the same bytes; two unreadable ones in a row
    // still count as a change.
    if (content && content_ && *content == *content_) return false;
    content_ = std::move(content);
    return true;
}

RealtimeBackup::RegistryKeyInfo OEAccountsMonitor::keyToWatch() const {
    CString defaultId, userName;
    const bool isDefault = !GetDefaultIdentity(defaultId, userName) || defaultId == identity_;
    RealtimeBackup::RegistryKeyInfo key;
    key.root = HKEY_CURRENT_USER;
    key.subkey = GetAccountsKeyPath(identity_, isDefault);
    // With the subtree watched, this filter brings notices for values added, changed or deleted
    // anywhere below the key, not for a subkey made or removed alone.
    key.watchSubtree = true;
    key.notifyFilter = REG_NOTIFY_CHANGE_LAST_SET;
    return key;
}

}  // namespace OutlookX
