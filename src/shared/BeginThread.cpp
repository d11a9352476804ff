#include "BeginThread.h"

// Thread objects are reachable only inside this process, so there are no
// access rights to grant to others.
std::unique_ptr<CWinThread> beginThread(AFX_THREADPROC proc, void* param, int priority, UINT stackSize,
                                        DWORD createFlags) {
    return AfxBeginThread(proc, param, priority, stackSize, createFlags);
}
