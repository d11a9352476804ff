#include "platform/time/LocalTime.h"

#include <algorithm>

namespace platform {
namespace {

bool namesWallTime(time_t t, const std::tm& wall) {
    std::tm back{};
    if (!localtime_r(&t, &back)) return false;
    return back.tm_year == wall.tm_year && back.tm_mon == wall.tm_mon && back.tm_mday == wall.tm_mday &&
           back.tm_hour == wall.tm_hour && back.tm_min == wall.tm_min && back.tm_sec == wall.tm_sec;
}

// mktime with a fixed daylight-saving assumption.
std::optional<time_t> interpretAs(std::tm wall, int isdst) {
    wall.tm_isdst = isdst;
    const time_t t = std::mktime(&wall);
    if (t == time_t(-1)) return std::nullopt;
    return t;
}

}  // namespace

std::optional<std::tm> localTime(time_t t) {
    std::tm out{};
    if (!localtime_r(&t, &out)) return std::nullopt;
    return out;
}

std::optional<time_t> makeLocalTime(const std::tm& wall) {
    std::tm target = wall;
    target.tm_isdst = 0;
    timegm(&target);  // normalises the calendar fields without any zone
    const auto standard = interpretAs(target, 0);
    const auto daylight = interpretAs(target, 1);
    const bool standardExists = standard && namesWallTime(*standard, target);
    const bool daylightExists = daylight && namesWallTime(*daylight, target);
    if (standardExists && daylightExists) return std::min(*standard, *daylight);
    if (standardExists) return standard;
    if (daylightExists) return daylight;
    // In the gap: the later reading is the one made with the offset that was
    // in force before the change.
    if (standard && daylight) return std::max(*standard, *daylight);
    return standard ? standard : daylight;
}

}  // namespace platform
