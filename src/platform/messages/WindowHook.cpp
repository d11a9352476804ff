/*
 * Answers window questions through the installed registry, held as an atomic pointer it does not
 * own; with no registry or a null handle, no window exists and the thread id is 0.
 */
#include "platform/messages/WindowHook.h"

#include <unistd.h>

#include <atomic>

namespace {

std::atomic<const platform::WindowRegistry*> installedRegistry{nullptr};

}  // namespace

namespace platform {

void setWindowRegistry(const WindowRegistry* registry) { installedRegistry.store(registry); }

}  // namespace platform

BOOL IsWindow(HWND window) {
    const auto* registry = installedRegistry.load();
    return registry && window && registry->isWindow(window) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
    const auto* registry = installedRegistry.load();
    const DWORD thread = registry && window ? registry->creatorThreadId(window) : 0;
    // Gets this process's pid only when a creator thread was found, else 0.
    if (processId) *processId = thread ? static_cast<DWORD>(getpid()) : 0;
    return thread;
}
