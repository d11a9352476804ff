#pragma once
// The one way the program starts a worker thread. The returned object owns
// the thread and joins it when destroyed; its procedure installs the
// structured-exception translator first.
#include <memory>

#include "platform/process/Thread.h"

std::unique_ptr<CWinThread> beginThread(AFX_THREADPROC proc, void* param, int priority = THREAD_PRIORITY_NORMAL,
                                        UINT stackSize = 0, DWORD createFlags = 0);
