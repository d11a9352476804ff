/*
 * Wraps a time_t and converts to and from local calendar fields through platform::localTime and
 * makeLocalTime.
 */
#include "platform/time/CTime.h"

#include <clocale>
#include <locale.h>
#include <vector>

#include "platform/time/LocalTime.h"

CTime::CTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm wall{};
    wall.tm_year = year - 1900;
    wall.tm_mon = month - 1;
    wall.tm_mday = day;
    wall.tm_hour = hour;
    wall.tm_min = minute;
    wall.tm_sec = second;
    t_ = platform::makeLocalTime(wall).value_or(time_t(-1));
}

CTime CTime::GetCurrentTime() { return CTime(std::time(nullptr)); }

// A failed conversion gives a zeroed tm, so the getters then report year 1900, month 1 and day 0.
std::tm CTime::local() const { return platform::localTime(t_).value_or(std::tm{}); }

CString CTime::Format(const CString& format) const {
    // Created once on first use and shared by every call.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string fmt = format.toUtf8();
    if (fmt.empty()) return {};
    const std::tm tm = local();
    // strftime gives 0 both for "too small" and for an empty result; the
    // limit ends the loop for the latter.
    for (size_t size = 256; size <= 65536; size *= 4) {
        std::vector<char> buffer(size);
        const size_t n = strftime_l(buffer.data(), buffer.size(), fmt.c_str(), &tm, cLocale);
        if (n > 0) return CString::fromUtf8(std::string_view(buffer.data(), n));
    }
    return {};
}
