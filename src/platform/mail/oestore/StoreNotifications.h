#pragma once
// Folder notifications of the emulated mail store, seen for the changes of
// every process: one inotify instance and one thread per process watch the
// directories of the registered folders. When a folder's message table is
// replaced, the thread diffs the table it saw last against the new one and
// posts each kind of change once (TableChanges.h) to every window registered
// for the folder, wParam = the folder's id, lParam 0. A folder removed posts
// kNotifyDeletedFolder and ends its registrations. When the kernel's queue
// overflows, every watched folder is read again and diffed.
//
// The thread starts with the first registration and ends only in
// shutdownNotifications, never in static destruction.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/messages/WindowMessages.h"

namespace platform::oestore {

// Registers a message-only window for the folder whose directory is
// `directory`. What the watcher was already told of goes to the windows
// registered before; then the folder's table becomes this window's starting
// point, so no change made before the call reaches it. A window registered
// twice for a folder is registered once. Throws StoreError: NotFound when
// the folder is gone, Damaged when its table does not read, Io when inotify
// or the thread cannot be had.
void registerNotification(const std::string& directory, uint32_t folder, HWND window);
// Once this returns, nothing more is posted to `window` for that folder.
// Nothing happens for a window that is not registered.
void unregisterNotification(const std::string& directory, HWND window);
// Stops and joins the watcher thread and ends every registration; a later
// registration starts a new thread. Nothing happens when none runs.
void shutdownNotifications();
// The watcher thread's id; 0 while none runs.
DWORD notificationThreadId();

// Called for every notification posted, on the watcher thread under its lock,
// with the message ids it reports (none for a removed folder).
using PostObserver =
    std::function<void(HWND window, UINT notification, uint32_t folder, const std::vector<uint32_t>& ids)>;
void setPostObserverForTesting(PostObserver observer);
// While held, the watcher thread leaves the kernel's queue alone (a
// registration still hands on what is queued).
void holdReadingForTesting(bool held);
// Drops every event the kernel has queued and handles the loss as a queue
// overflow, on the calling thread.
void injectOverflowForTesting();

}  // namespace platform::oestore
