#pragma once
// Local wall-clock time through the C library's time zone (TZ).
#include <ctime>
#include <optional>

namespace platform {

std::optional<std::tm> localTime(time_t t);

// The instant a local wall-clock time names. The daylight-saving flag of
// `wall` is ignored; the zone decides:
// - a time that falls into the spring-forward gap does not exist and is read
//   with the offset in force before the gap, so 02:30 in a 02:00->03:00 gap
//   becomes 03:30 of the new offset;
// - a time that occurs twice in the autumn overlap names its first occurrence
//   (still on daylight-saving time).
// Fields out of range normalise as mktime does. Empty when unrepresentable.
std::optional<time_t> makeLocalTime(const std::tm& wall);

}  // namespace platform
