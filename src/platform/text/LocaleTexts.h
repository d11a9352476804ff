#pragma once
// Dates, times, counts and byte sizes as the program shows them: every text
// of that kind is made here, from the "Date and time format" the user chose
// and the conventions of the program's language.
//
// The conventions come from the UI layer, which reads them from the locale of
// the dictionary's language; until it sets them (and in programs without a
// UI) they are the program's English ones: "12/15/26 09:43:39", "1,204",
// "6.2 GB".
#include <array>
#include <cstdint>
#include <string>

#include "platform/time/OleDate.h"

namespace platform::texts {

struct Conventions {
    // The locale's short date and short time in the Unicode pattern letters
    // (d, M, y; H, h, m, s, AP or ap; other letters are left out).
    std::u16string shortDate = u"MM/dd/yy";
    std::u16string shortTime = u"HH:mm";
    std::u16string am = u"AM";
    std::u16string pm = u"PM";
    std::u16string decimalPoint = u".";
    std::u16string groupSeparator = u",";
    // Bytes, then the units of 1000, 1000², ... 1000⁵.
    std::array<std::u16string, 6> byteUnits{u"B", u"KB", u"MB", u"GB", u"TB", u"PB"};
};

// From any thread; a text made meanwhile uses the old or the new whole.
void setConventions(const Conventions& conventions);
Conventions conventions();

// The choices of the "Date and time format" setting, by the number it
// stores. Any other number is the language's own.
enum DateTimeChoice : int { kLanguageFormat = 0, kDayMonthYear = 1, kYearMonthDay = 2, kMonthDayYear = 3 };

// Pictures in the letters of platform::formatDateTime. The language's date
// gives days and months two digits and the year two where it ends the date
// and four where it opens it ("dd.MM.yy", "yyyy-MM-dd"); its time has
// seconds and keeps the language's clock (24 or 12 hours).
std::u16string datePicture(int choice);
std::u16string timePicture(int choice, bool seconds);

// A local date and time: the date, a space and the time with seconds.
std::u16string dateTime(const SYSTEMTIME& local, int choice);
// A time of day without seconds ("20:00", "8:00 PM").
std::u16string timeOfDay(int hour, int minute, int choice);

// A whole number with the language's group separator: "1,204", "1.204".
std::u16string count(int64_t value);
// "0 B" (or "n/a" for a lower bound), else the size in the largest decimal
// unit it fills at least once, with one decimal: "6.2 GB", "6,2 Go"; a lower
// bound gets "+" after the number.
std::u16string byteSize(int64_t size, bool lowerBound);

}  // namespace platform::texts
