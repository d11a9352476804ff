#pragma once
// Calendar times: OLE automation dates (DATE), SYSTEMTIME, and the turns
// between them, FILETIME and local time.
//
// A DATE counts days since 1899-12-30 00:00; its fraction is the time of day,
// also for negative dates (-1.25 is 1899-12-29 06:00). Unlike the system's
// functions, which drop milliseconds, the turns keep them, so FILETIME -> DATE
// -> FILETIME returns the same millisecond. Local times follow
// platform/time/LocalTime.h: the offset in force at the instant converted (not the
// one in force now), gap times read with the offset before the gap, overlap
// times as their first occurrence.
#include "platform/text/WinTypes.h"

using DATE = double;

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;
    WORD wDayOfWeek = 0;  // 0 is Sunday; ignored on input
    WORD wDay = 0;
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};

// Years 100 to 9999; FALSE for a field out of range.
INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date);
// Rounded to the millisecond; FALSE outside 0100-01-01 to 9999-12-31.
INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* time);
// FALSE (ERROR_INVALID_PARAMETER) for a FILETIME from 2^63 on; the 100 ns
// below a millisecond are dropped.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time);
// Years 1601 to 30827; FALSE (ERROR_INVALID_PARAMETER) for a field out of
// range.
BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);
