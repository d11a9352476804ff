/*
 * Owns an unnamed event from CreateEventW and closes it on destruction when creation succeeded;
 * Wait also counts WAIT_ABANDONED as set.
 */
#include "EventHandle.h"

EventHandle::EventHandle(bool manualReset, bool initialState)
    : event_(CreateEventW(nullptr, manualReset, initialState, nullptr)) {}

EventHandle::~EventHandle() {
    if (event_) CloseHandle(event_);
}

bool EventHandle::Set() { return SetEvent(event_) != FALSE; }

bool EventHandle::Wait(DWORD milliseconds) {
    const DWORD result = WaitForSingleObject(event_, milliseconds);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}
