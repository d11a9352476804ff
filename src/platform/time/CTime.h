#pragma once
// A point in time in whole seconds, read and written as local time.
#include <compare>
#include <ctime>

#include "platform/text/CString.h"

class CTime {
public:
    CTime() = default;
    explicit CTime(time_t t) : t_(t) {}
    // A local wall-clock time (see platform::makeLocalTime for the hours that
    // daylight-saving changes skip or repeat); -1 when it cannot be
    // represented.
    CTime(int year, int month, int day, int hour, int minute, int second);

    static CTime GetCurrentTime();

    time_t GetTime() const { return t_; }
    int GetYear() const { return local().tm_year + 1900; }
    int GetMonth() const { return local().tm_mon + 1; }
    int GetDay() const { return local().tm_mday; }
    int GetHour() const { return local().tm_hour; }
    int GetMinute() const { return local().tm_min; }
    int GetSecond() const { return local().tm_sec; }
    // 1 = Sunday ... 7 = Saturday.
    int GetDayOfWeek() const { return local().tm_wday + 1; }

    // strftime conversions in the C locale, so texts do not change with the
    // user's language settings.
    CString Format(const CString& format) const;

    friend auto operator<=>(const CTime&, const CTime&) = default;

private:
    std::tm local() const;

    time_t t_ = 0;
};
