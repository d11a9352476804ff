/*
 * Installs itself as the notify-icon service for its lifetime. notify records every call first;
 * when available, it then keeps icons keyed by window and id, rejecting adds of existing icons and
 * changes or deletes of missing ones.
 */
#include "RecordingTray.h"

namespace testsupport {

RecordingTray::RecordingTray(bool available) : available_(available) {
    platform::gui::setNotifyIconService(this);
}

RecordingTray::~RecordingTray() {
    platform::gui::setNotifyIconService(nullptr);
}

BOOL RecordingTray::notify(DWORD message, const NOTIFYICONDATAW& data) {
    calls_.push_back(
        Call{message, data.hWnd, data.uID, data.uFlags, data.uCallbackMessage, data.hIcon, CString(data.szTip)});
    // The call is recorded before this check, so an unavailable tray still shows what was
    // attempted.
    if (!available_) return FALSE;
    const auto key = std::make_pair(data.hWnd, data.uID);
    const auto found = icons_.find(key);
    switch (message) {
        case NIM_ADD:
            // A duplicate add fails and leaves the shown icon unchanged.
            if (found != icons_.end()) return FALSE;
            icons_[key] = Icon{data.uCallbackMessage, data.hIcon, CString(data.szTip)};
            return TRUE;
        case NIM_MODIFY:
            if (found == icons_.end()) return FALSE;
            // Only modifies of known icons consume a refusal; a modify of a missing icon fails
            // without using one.
            if (refusals_ > 0) {
                --refusals_;
                return FALSE;
            }
            // Only the flagged fields change; the callback message stays as the add set it.
            if (data.uFlags & NIF_ICON) found->second.icon = data.hIcon;
            if (data.uFlags & NIF_TIP) found->second.tip = CString(data.szTip);
            return TRUE;
        case NIM_DELETE:
            if (found == icons_.end()) return FALSE;
            icons_.erase(found);
            return TRUE;
        // Any other message, such as NIM_SETVERSION, is answered FALSE.
        default:
            return FALSE;
    }
}

const RecordingTray::Icon* RecordingTray::shown(HWND window, UINT id) const {
    const auto found = icons_.find(std::make_pair(window, id));
    return found == icons_.end() ? nullptr : &found->second;
}

}  // namespace testsupport
