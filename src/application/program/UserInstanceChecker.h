#pragma once
// One user's profile is active in at most one instance of the program: the
// instance that activates it holds the per-user named event "Relumen_" +
// user name ("Global\" in front where terminal services are present), whose
// existence alone tells the others.
#include "platform/text/CString.h"

class UserInstanceChecker {
public:
    static CString makeEventName(const CString& userName);
    // Whether some process holds the user's event.
    static bool isInstanceUser(const CString& userName);
    // Claims the user's event for this process, giving up the one held for
    // the previous user. False when another process holds it already.
    static bool setInstanceUser(const CString& userName);
    // Gives up the event held for the current user, once the instance ends.
    static void release();
};
