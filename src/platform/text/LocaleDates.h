#pragma once
// Dates and times as text in the user's locale: GetDateFormatW and
// GetTimeFormatW over our own pictures.
//
// The short date (DATE_SHORTDATE) follows the day, month and year order of the
// user's LC_TIME locale (LC_ALL, LC_TIME, then LANG; read with newlocale, never
// through the process's global locale) with two-digit days and months where
// the locale pads them and always a four-digit year: "dd.MM.yyyy" for de_DE.
// The C and POSIX locales give "M/d/yyyy". Tests may set the pattern.
//
// Pictures: d dd (day), M MM (month), yy yyyy (year), h hh (12-hour), H HH
// (24-hour), m mm (minute), s ss (second), t tt (A/P, AM/PM), text in single
// quotes as it stands; any other character as it stands.
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/OleDate.h"

using LCID = DWORD;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x800;
inline constexpr DWORD DATE_SHORTDATE = 0x1;

// The characters written with the terminator (the size needed when `size` is
// 0); 0 with the last error ERROR_INSUFFICIENT_BUFFER for a short buffer or
// ERROR_INVALID_PARAMETER for a bad time or flag. A null time is now (local).
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out, int size);
int GetTimeFormatW(LCID locale, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out, int size);

namespace platform {

// The user's short-date picture, or the one a test set.
std::u16string shortDatePattern();
// Nothing goes back to the user's locale.
void setShortDatePattern(std::optional<std::u16string> pattern);

// "t" and "tt" write the first letter or the whole of `am` or `pm`.
std::u16string formatDateTime(const SYSTEMTIME& time, std::u16string_view picture, std::u16string_view am = u"AM",
                              std::u16string_view pm = u"PM");
// A date written with a date picture (day, month and year only); the number of
// characters read comes back in `used`. Nothing when the text does not match
// or names no real day.
std::optional<SYSTEMTIME> parseDate(std::u16string_view text, std::u16string_view picture, size_t& used);

}  // namespace platform
