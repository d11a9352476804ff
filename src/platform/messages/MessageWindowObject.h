#pragma once
// A message-only window's entry in the handle table: the thread that owns it
// and the object that handles its messages, reached only on that thread.
#include "platform/process/Handles.h"

namespace platform {

class CMessageWindowImpl;

class MessageWindowObject : public HandleObject {
public:
    MessageWindowObject(DWORD thread, CMessageWindowImpl* impl) : threadId(thread), window(impl) {}
    const DWORD threadId;
    CMessageWindowImpl* const window;
};

}  // namespace platform
