#pragma once
// A tray for tests: it records every Shell_NotifyIconW call and keeps the
// icons as a tray would, or answers FALSE to everything as a desktop without
// a tray does. Changes can be refused one by one.
#include <map>
#include <utility>
#include <vector>

#include "platform/text/CString.h"
#include "platform_gui/shell/NotifyIcon.h"

namespace testsupport {

class RecordingTray final : public platform::gui::NotifyIconService {
public:
    struct Call {
        DWORD message = 0;
        HWND window = nullptr;
        UINT id = 0;
        UINT flags = 0;
        UINT callback = 0;
        HICON icon = nullptr;
        CString tip;
    };
    struct Icon {
        UINT callback = 0;
        HICON icon = nullptr;
        CString tip;
    };

    // Installs itself; the destructor goes back to the desktop's tray.
    explicit RecordingTray(bool available = true);
    ~RecordingTray() override;
    RecordingTray(const RecordingTray&) = delete;
    RecordingTray& operator=(const RecordingTray&) = delete;

    BOOL notify(DWORD message, const NOTIFYICONDATAW& data) override;

    // The next `count` changes (NIM_MODIFY) are refused.
    void refuseChanges(int count) { refusals_ = count; }
    const std::vector<Call>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // The icon shown for the window, else null.
    const Icon* shown(HWND window, UINT id = 0) const;

private:
    bool available_;
    int refusals_ = 0;
    std::vector<Call> calls_;
    std::map<std::pair<HWND, UINT>, Icon> icons_;
};

}  // namespace testsupport
