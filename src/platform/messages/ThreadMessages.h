#pragma once
// Message queues of threads that run their own loop, never the Qt UI thread
// (whose queue is the Qt layer's). A thread gets its queue on its first
// GetMessageW or PeekMessageW, or when it creates a message-only window
// (MessageWindow.h), and loses it when it ends; thread ids are
// GetCurrentThreadId's.
#include "platform/messages/WindowMessages.h"

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Queues a message with no window for the thread. FALSE with
// ERROR_INVALID_THREAD_ID when the thread has no queue (yet, or any more).
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Queues WM_QUIT with `exitCode` for the calling thread.
void PostQuitMessage(int exitCode);

// Waits for the next message of the calling thread whose window is `window`
// (null: any) and whose number is in [first, last] (both 0: any). 0 for
// WM_QUIT, -1 for a null `msg`, else nonzero.
BOOL GetMessageW(MSG* msg, HWND window, UINT first, UINT last);
// Like GetMessageW without waiting: FALSE when no such message is queued.
// PM_REMOVE takes the message off the queue.
BOOL PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT removeFlags);
// Hands a message to its message-only window's ProcessWindowMessage on the
// window's own thread; 0 for a window that is gone.
LRESULT DispatchMessageW(const MSG* msg);

namespace platform {

// Queues a message for a message-only window on its thread's queue. FALSE
// with ERROR_INVALID_WINDOW_HANDLE when the window does not exist (any more).
BOOL postToMessageWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Whether `window` is a message-only window that still exists.
bool isMessageWindow(HWND window);

// The calling thread's queue is made now if it has none.
void ensureThreadQueue();

}  // namespace platform
