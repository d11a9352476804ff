/*
 * Gives a CMessageWindowImpl an entry in the handle table that records the creating thread and the
 * object, which lets ThreadMessages route posts to that thread's queue and dispatch them to the
 * object. Create and DestroyWindow both work only on the owning thread.
 */
#include "platform/messages/MessageWindow.h"

#include <memory>

#include "platform/errors/LastError.h"
#include "platform/messages/MessageWindowObject.h"
#include "platform/process/Thread.h"

namespace platform {

CMessageWindowImpl::~CMessageWindowImpl() {
    if (m_hWnd) DestroyWindow();
}

HWND CMessageWindowImpl::Create(HWND parent) {
    if (parent != HWND_MESSAGE || m_hWnd) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The queue exists before the handle is registered, so a post made right after Create finds
    // it.
    ensureThreadQueue();
    // The handle is the table id of the entry, not the object's address.
    m_hWnd = reinterpret_cast<HWND>(registerHandle(std::make_shared<MessageWindowObject>(GetCurrentThreadId(), this)));
    return m_hWnd;
}

BOOL CMessageWindowImpl::DestroyWindow() {
    auto object = handleObjectAs<MessageWindowObject>(reinterpret_cast<HANDLE>(m_hWnd));
    if (!object) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (object->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return FALSE;
    }
    // Clearing m_hWnd lets Create be called again and stops the destructor from destroying twice.
    unregisterHandle<MessageWindowObject>(reinterpret_cast<HANDLE>(m_hWnd));
    m_hWnd = nullptr;
    return TRUE;
}

LRESULT CMessageWindowImpl::DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }

}  // namespace platform
