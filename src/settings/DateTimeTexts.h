#pragma once
// Times as the current user reads them: the "Date and time format" chosen
// on the language page and the program's language (platform/text/LocaleTexts.h).
#include "platform/text/CString.h"
#include "platform/time/CTime.h"

// The local time of a time in the current user's format.
CString formatTime(const CTime& time);

// The current user's "Date and time format" as it is stored; the language's
// own (0) while no user's profile is current.
int dateTimeFormat();
