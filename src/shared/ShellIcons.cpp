#include "ShellIcons.h"

#include <atomic>

#include "platform/process/Event.h"
#include "platform/shell/ShellNotifier.h"

namespace {

constexpr DWORD kFreezeWaitMs = 500;

// Opened once and kept for the life of the process. Two first calls at once
// each open a handle; one is kept, the other closed.
HANDLE freezeEvent() {
    static std::atomic<HANDLE> kept{nullptr};
    if (HANDLE event = kept.load()) return event;
    HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"BrimvelRefreshFreeze");
    if (!opened) return nullptr;
    HANDLE expected = nullptr;
    if (kept.compare_exchange_strong(expected, opened)) return opened;
    CloseHandle(opened);
    return expected;
}

}  // namespace

int refreshShellIcons() {
    HANDLE event = freezeEvent();
    if (!event || WaitForSingleObject(event, kFreezeWaitMs) != WAIT_OBJECT_0) return 0;
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    // There is no system image list to name an index from: -1 asks for
    // every image.
    const auto allImages = reinterpret_cast<const void*>(intptr_t(-1));
    SHChangeNotify(SHCNE_UPDATEIMAGE, SHCNF_DWORD, allImages, allImages);
    return 1;
}
