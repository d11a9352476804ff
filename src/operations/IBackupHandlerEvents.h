#pragma once
// How a running operation talks to the window that watches it. Every call
// comes from the worker thread; the window carries it over to the UI thread.
#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

class AbstractOperation;
class Functor;

class IBackupHandlerEvents {
public:
    // "%TOTAL%" as text: the position of the whole operation; any other text
    // names the item being processed, and done/total are then that item's.
    virtual void onProgress(const CString& text, ULONGLONG done, ULONGLONG total) = 0;
    virtual void onStatus(const CString& text) = 0;
    // The operation has ended; its result can be read during the call only.
    virtual void onFinished(AbstractOperation* operation) = 0;
    // Runs the functor on the UI thread and returns once it has run.
    virtual void runSync(Functor* functor) = 0;

protected:
    // Sinks are never deleted through this interface.
    ~IBackupHandlerEvents() = default;
};
