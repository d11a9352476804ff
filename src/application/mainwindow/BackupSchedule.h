#pragma once
// The times the reminder and the scheduled backup compare. Every instant is
// seconds since 1970 from the program's one clock (platform::clock), and
// wall-clock reasoning goes through the platform's local time, so the
// daylight-saving rules of docs/architecture.md apply.
#include <cstdint>
#include <ctime>

namespace dialogs::schedule {

inline constexpr int64_t kDay = 86400;

// Now, from the program's clock.
time_t Now();

// The reminder's interval in seconds: the whole days of `days` and the whole
// hours of its fraction.
int64_t ReminderInterval(float days);
// What a postponement of the reminder (1, 2 or 3) waits: 30 minutes, an hour
// or a day; 0 for none.
int64_t Postponement(int state);

// The local minute of the day of an instant; -1 when it has no local time.
int LocalMinuteOfDay(time_t t);
// Whether the local day of `t` is one the schedule type backs up on: 0 every
// day, 1 Monday to Friday, 2 the month's last day, 3-9 Monday to Sunday.
bool IsScheduledDay(int type, time_t t);
// The midnight against which a missed scheduled backup is judged at `now`:
// yesterday's (type 0, and type 1 on a working day), the last Friday's (type
// 1 at the weekend), that of the previous month's last day (type 2), that of
// the most recent scheduled weekday, today included (types 3-9). -1 for
// another type or a time without a local form.
time_t MissedScheduleReference(int type, time_t now);

}  // namespace dialogs::schedule
