#include "InstanceCloser.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/process/Accounts.h"
#include "platform/process/Event.h"
#include "platform/process/ProcessHandle.h"
#include "platform/process/ProcessList.h"
#include "platform/time/Clock.h"

namespace assist {
namespace {

constexpr DWORD kDefaultCloseWaitMs = 60'000;
constexpr DWORD kPollMs = 100;
constexpr DWORD kProcessWaitMs = 5000;

struct OpenExitEvent {
    CString name;
    HANDLE handle = nullptr;
};

CString ownAccountName() {
    char16_t buffer[256] = {};
    DWORD size = 256;
    return GetUserNameW(buffer, &size) ? CString(buffer) : CString();
}

// A setup program runs as root while the hidden instance runs as the desktop
// user, whose exit event is that user's own object: root names it through
// the account of every process that runs the program.
std::vector<CString> exitEventNames(const AssistStrings& strings) {
    std::vector<CString> names{strings.exitEventName};
    if (!IsUserAnAdmin()) return names;
    const auto processes = platform::runningProcesses();
    if (!processes) return names;
    const CString self = ownAccountName();
    const auto accounts = platform::accountSource()->all();
    for (const platform::RunningProcess& process : *processes) {
        if (process.name.CompareNoCase(strings.processName) != 0) continue;
        const auto account = std::find_if(accounts.begin(), accounts.end(),
                                          [&](const platform::Account& a) { return a.uid == process.owner; });
        if (account == accounts.end() || account->name == self) continue;
        const CString name = u"Session\\" + account->name + u"\\" + strings.exitEventName;
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

// Open, never create: an event that does not exist means no instance runs.
std::vector<OpenExitEvent> setExitEvents(const std::vector<CString>& names) {
    std::vector<OpenExitEvent> set;
    for (const CString& name : names) {
        HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
        if (!event) continue;
        if (SetEvent(event))
            set.push_back({name, event});
        else
            CloseHandle(event);
    }
    return set;
}

// An exit event exists while its instance holds it, so once our own handle is
// closed it fails to open again when that instance has ended.
void waitUntilGone(std::vector<OpenExitEvent> events, DWORD boundMs) {
    platform::Clock& clock = platform::clock();
    const uint64_t start = clock.ticks();
    while (!events.empty() && clock.ticks() - start < boundMs) {
        clock.sleep(kPollMs);
        std::vector<OpenExitEvent> still;
        for (OpenExitEvent& event : events) {
            CloseHandle(event.handle);
            if (HANDLE again = OpenEventW(EVENT_ALL_ACCESS, FALSE, event.name)) still.push_back({event.name, again});
        }
        events = std::move(still);
    }
    for (const OpenExitEvent& event : events) CloseHandle(event.handle);
}

}  // namespace

DWORD closeWaitBound() {
    const char* text = std::getenv("BRIMVEL_ASSIST_CLOSE_WAIT_MS");
    if (!text || !*text) return kDefaultCloseWaitMs;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    return *end == '\0' && text[0] != '-' && value <= 0xFFFFFFFEul ? static_cast<DWORD>(value) : kDefaultCloseWaitMs;
}

void SignalCloseInvisible(const AssistStrings& strings, DWORD boundMs) {
    const std::vector<OpenExitEvent> set = setExitEvents(exitEventNames(strings));
    if (set.empty()) return;
    waitUntilGone(set, boundMs);
    WaitForProcessExit(kProcessWaitMs, strings.processName);
}

void WaitForProcessExit(DWORD milliseconds, const CString& name) {
    const auto processes = platform::runningProcesses();
    if (!processes) {
        platform::clock().sleep(milliseconds);
        return;
    }
    const auto first = std::find_if(processes->begin(), processes->end(),
                                    [&](const platform::RunningProcess& p) { return p.name.CompareNoCase(name) == 0; });
    if (first == processes->end()) return;
    // A process that ended since it was listed cannot be opened: it has ended.
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, first->pid)) {
        WaitForSingleObject(process, milliseconds);
        CloseHandle(process);
    }
}

}  // namespace assist
