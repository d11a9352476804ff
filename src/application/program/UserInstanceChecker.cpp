#include "application/program/UserInstanceChecker.h"

#include "platform/errors/LastError.h"
#include "platform/process/Event.h"
#include "shared/SmartHandle.h"
#include "shared/Trace.h"
#include "shared/WindowsVersion.h"

namespace {

SmartHandle<HANDLE, CloseHandle>& userEvent() {
    static SmartHandle<HANDLE, CloseHandle> event;
    return event;
}

}  // namespace

CString UserInstanceChecker::makeEventName(const CString& userName) {
    CString name = isTerminalServicesPresent() ? CString(u"Global\\") : CString();
    name += u"Relumen_";
    name += userName;
    return name;
}

bool UserInstanceChecker::isInstanceUser(const CString& userName) {
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, makeEventName(userName));
    if (event) {
        CloseHandle(event);
        return true;
    }
    // An event that exists but cannot be opened by this caller still counts as taken.
    return GetLastError() == ERROR_ACCESS_DENIED;
}

bool UserInstanceChecker::setInstanceUser(const CString& userName) {
    if (isInstanceUser(userName)) {
        trace(u"[ UserInstanceChecker::setInstanceUser ] <error> instance for user: %s already exist ", userName);
        return false;
    }
    // Any earlier claim is closed first, so the process holds at most one user's event.
    userEvent().close();
    const CString name = makeEventName(userName);
    HANDLE event = CreateEventW(nullptr, FALSE, TRUE, name);
    // Another process may have claimed the user between the check and here:
    // the event then existed already and is not ours.
    const bool raced = event && GetLastError() == ERROR_ALREADY_EXISTS;
    if (raced) {
        CloseHandle(event);
        event = nullptr;
    }
    // After a failure or a race the holder is left empty.
    userEvent().reset(event);
    if (!event) {
        trace(u"[ UserInstanceChecker::setInstanceUser ] <error> can't create ( global ) event with name: %s", name);
        return false;
    }
    return true;
}

void UserInstanceChecker::release() {
    userEvent().close();
}
