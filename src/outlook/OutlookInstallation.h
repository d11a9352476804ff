#pragma once
// What the machine has of Outlook, read from Outlook's own registry keys.
// Probing opens keys for reading only: an empty key left behind would make
// MAPI or a later probe take Outlook for configured. An installed mail
// environment (tests) answers the version first.
#include "platform/text/CString.h"

// The major version of the installed outlook.exe; 0 when none is found.
// std::runtime_error when that file carries no version.
int GetOutlookMajorVersion();
// True when the installed Outlook's major version is above 7.
bool IsOutlookInstalled();
// True when that major version is 8.
bool IsOutlook97Installed();
// The registered automation server's version ("11.0"); empty when there is
// none.
CString GetOutlookVersionString();
// Makes Outlook let go of a store file as soon as it leaves the profile:
// "PSTDisconnectDelay" becomes 0 unless it holds 0 or 1 already.
void DisablePSTDisconnectDelay();
// The path of the Outlook 97 profile's store; std::runtime_error "could not
// find pst for outlook 97".
CString FindOutlook97PstPath();
// Whether Outlook runs. No OUTLOOK.EXE exists here: the emulated Outlook's
// running state answers.
bool IsOutlookRunning();
