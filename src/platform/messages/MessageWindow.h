#pragma once
// Message-only windows for worker threads: never shown, made, dispatched and
// destroyed on one thread that runs its own loop (ThreadMessages.h). A handle
// is a never-reused id of the handle table, so a message to a destroyed
// window is dropped, even when another window was made since.
#include "platform/messages/ThreadMessages.h"

namespace platform {

class CMessageWindowImpl {
public:
    CMessageWindowImpl() = default;
    CMessageWindowImpl(const CMessageWindowImpl&) = delete;
    CMessageWindowImpl& operator=(const CMessageWindowImpl&) = delete;
    // Destroys the window if it still exists.
    virtual ~CMessageWindowImpl();

    // Makes the window on the calling thread, giving the thread a queue.
    // Only HWND_MESSAGE is accepted as parent: null with
    // ERROR_INVALID_PARAMETER otherwise, and when the window already exists.
    HWND Create(HWND parent);
    // FALSE with ERROR_INVALID_WINDOW_HANDLE when there is no window, with
    // ERROR_WINDOW_OF_OTHER_THREAD when called from another thread.
    BOOL DestroyWindow();

    // Handles a message: TRUE with `result` set, or FALSE to let the default
    // procedure answer.
    virtual BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
    // The default answer to a message nobody handled.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;
};

}  // namespace platform
