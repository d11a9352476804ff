/*
 * Turns SYSTEMTIME values into text through pictures and reads dates back with them, behind
 * GetDateFormatW and GetTimeFormatW. The short-date picture comes from a test override when one is
 * set, otherwise from the D_FMT of the user's LC_TIME locale translated into picture letters, with
 * the C pattern as fallback. formatDateTime walks a picture in runs of one letter and asks field
 * for each run; parseDate walks it the same way to match text. The exported functions check flags
 * and pick a picture, then leave the time check and buffer rules to format and writeOut.
 */
#include "platform/text/LocaleDates.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/errors/LastError.h"
#include "platform/text/Utf.h"
#include "platform/time/FileTime.h"

namespace platform {
namespace {

// Guards patternOverride only; the locale pattern is read without it.
std::mutex patternMutex;
std::optional<std::u16string> patternOverride;

// The picture for C and POSIX, and for any locale whose date format lacks a day, month or year.
constexpr const char16_t* kCPattern = u"M/d/yyyy";

// The user's LC_TIME locale name as the C library would choose it.
std::string userTimeLocale() {
    // The first variable that is set and non-empty wins; none set means the C locale.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return "C";
}

bool isCLocale(const std::string& name) {
    // Also matches names such as "C.UTF-8".
    return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// strftime's date format as a picture: %d dd, %e d, %m MM, %y and %Y yyyy.
std::u16string pictureOf(const char* format) {
    std::u16string picture;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            picture += static_cast<char16_t>(static_cast<unsigned char>(*p));
            continue;
        }
        // Conversions other than the listed ones are dropped, and a "%" at the very end stops the
        // picture. "%d.%m.%Y" gives "dd.MM.yyyy"; "%y" also gives yyyy, so the year always has
        // four digits.
        switch (*++p) {
            case 'd':
                picture += u"dd";
                break;
            case 'e':
                picture += u"d";
                break;
            case 'm':
                picture += u"MM";
                break;
            case 'y':
            case 'Y':
                picture += u"yyyy";
                break;
            case 'D':
                picture += u"MM/dd/yyyy";
                break;
            case 'F':
                picture += u"yyyy-MM-dd";
                break;
            case '\0':
                return picture;
            default:
                break;
        }
    }
    return picture;
}

std::u16string localePattern() {
    const std::string name = userTimeLocale();
    if (isCLocale(name)) return kCPattern;
    // A private locale object leaves the process's global locale untouched; it is freed right
    // after D_FMT is read.
    const locale_t locale = newlocale(LC_TIME_MASK, name.c_str(), locale_t{});
    if (!locale) return kCPattern;
    const std::u16string picture = pictureOf(nl_langinfo_l(D_FMT, locale));
    freelocale(locale);
    // A format missing any of day, month or year, for example one made only of unmapped
    // conversions, gives the C pattern.
    const bool whole = picture.find(u'd') != std::u16string::npos && picture.find(u'M') != std::u16string::npos &&
                       picture.find(u'y') != std::u16string::npos;
    return whole ? picture : kCPattern;
}

// Decimal digits padded with zeros to at least `width` and never cut: number(7, 2) is "07" and
// number(2026, 2) is "2026".
std::u16string number(unsigned value, size_t width) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), u'0');
    return digits;
}

// Length of the run of equal characters starting at `at`; always at least 1.
size_t runOf(std::u16string_view picture, size_t at) {
    size_t n = 1;
    while (at + n < picture.size() && picture[at + n] == picture[at]) ++n;
    return n;
}

// The field a picture letter names, or nothing for a literal.
std::optional<std::u16string> field(const SYSTEMTIME& t, char16_t letter, size_t run, std::u16string_view am,
                                    std::u16string_view pm) {
    // Midnight and noon read as 12, so hour 0 gives 12 and hour 13 gives 1.
    const unsigned hour12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
    switch (letter) {
        case u'd':
            return number(t.wDay, run >= 2 ? 2 : 1);
        case u'M':
            return number(t.wMonth, run >= 2 ? 2 : 1);
        case u'y':
            // Three or more y give the full year, fewer the last two digits: 2026 is "26" under yy
            // and 2005 is "5" under y.
            return run >= 3 ? number(t.wYear, 4) : number(t.wYear % 100, run >= 2 ? 2 : 1);
        case u'h':
            return number(hour12, run >= 2 ? 2 : 1);
        case u'H':
            return number(t.wHour, run >= 2 ? 2 : 1);
        case u'm':
            return number(t.wMinute, run >= 2 ? 2 : 1);
        case u's':
            return number(t.wSecond, run >= 2 ? 2 : 1);
        case u't': {
            const std::u16string_view marker = t.wHour < 12 ? am : pm;
            // A single t keeps only the marker's first character.
            return std::u16string(run >= 2 ? marker : marker.substr(0, 1));
        }
        default:
            return std::nullopt;
    }
}

bool validTime(const SYSTEMTIME& t) {
    DATE date = 0;
    // The date must convert to a DATE, and hours, minutes and seconds must be within their ranges.
    return SystemTimeToVariantTime(&t, &date) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60;
}

int writeOut(const std::u16string& text, LPWSTR out, int size) {
    const int needed = static_cast<int>(text.size()) + 1;
    // A size of 0 asks only for the length, terminator included: "1/2/2026" needs 9.
    if (size == 0) return needed;
    if (!out || size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text.c_str(), sizeof(char16_t) * static_cast<size_t>(needed));
    return needed;
}

SYSTEMTIME localNow() {
    SYSTEMTIME now;
    FILETIME utc;
    GetSystemTimeAsFileTime(&utc);
    FILETIME local;
    // UTC is shifted to local time before it is split into fields.
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, &now);
    return now;
}

int format(const SYSTEMTIME* time, const std::u16string& picture, LPWSTR out, int size) {
    const SYSTEMTIME t = time ? *time : localNow();
    if (!validTime(t) || size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return writeOut(formatDateTime(t, picture), out, size);
}

}  // namespace

std::u16string shortDatePattern() {
    {
        std::lock_guard lock(patternMutex);
        // The lock covers only the override; the locale pattern is worked out again on every call.
        if (patternOverride) return *patternOverride;
    }
    return localePattern();
}

void setShortDatePattern(std::optional<std::u16string> pattern) {
    std::lock_guard lock(patternMutex);
    patternOverride = std::move(pattern);
}

std::u16string formatDateTime(const SYSTEMTIME& time, std::u16string_view picture, std::u16string_view am,
                              std::u16string_view pm) {
    std::u16string text;
    for (size_t i = 0; i < picture.size();) {
        // Quoted text is copied without its quotes; a quote with no partner takes the rest of the
        // picture, and two quotes in a row add nothing.
        if (picture[i] == u'\'') {
            const size_t end = picture.find(u'\'', i + 1);
            text += picture.substr(i + 1, (end == std::u16string_view::npos ? picture.size() : end) - i - 1);
            i = end == std::u16string_view::npos ? picture.size() : end + 1;
            continue;
        }
        // Runs that field does not know, and any other character, are copied as the whole run.
        // "dd.MM.yyyy" on 5 March 2026 gives "05.03.2026".
        const size_t run = runOf(picture, i);
        if (const auto value = field(time, picture[i], run, am, pm))
            text += *value;
        else
            text.append(picture.substr(i, run));
        i += run;
    }
    return text;
}

std::optional<SYSTEMTIME> parseDate(std::u16string_view text, std::u16string_view picture, size_t& used) {
    SYSTEMTIME t{};
    size_t at = 0;
    for (size_t i = 0; i < picture.size();) {
        const char16_t letter = picture[i];
        const size_t run = runOf(picture, i);
        i += run;
        // Every other character, letters included, must appear in the text once per repetition;
        // quotes have no special meaning here.
        if (letter != u'd' && letter != u'M' && letter != u'y') {
            for (size_t k = 0; k < run; ++k, ++at)
                if (at >= text.size() || text[at] != letter) return std::nullopt;
            continue;
        }
        // Day and month take one or two digits whatever the picture pads;
        // the year as many as the picture writes.
        const size_t most = letter == u'y' ? (run >= 3 ? 4 : 2) : 2;
        const size_t least = letter == u'y' ? most : 1;
        unsigned value = 0;
        size_t digits = 0;
        while (digits < most && at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            value = value * 10 + (text[at++] - u'0');
            ++digits;
        }
        if (digits < least) return std::nullopt;
        if (letter == u'd') t.wDay = static_cast<WORD>(value);
        if (letter == u'M') t.wMonth = static_cast<WORD>(value);
        // A two-digit year is 2000 plus its value: "5/3/26" under "d/M/yy" gives 5 March 2026 with
        // `used` set to 6.
        if (letter == u'y') t.wYear = static_cast<WORD>(run >= 3 ? value : 2000 + value);
    }
    DATE check = 0;
    // Rejects days that do not exist; `used` is left alone on every failure, and text after the
    // match is not looked at.
    if (!SystemTimeToVariantTime(&t, &check)) return std::nullopt;
    used = at;
    return t;
}

}  // namespace platform

int GetDateFormatW(LCID, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out, int size) {
    // An explicit picture takes no flags; without one only 0 or DATE_SHORTDATE is accepted, both
    // meaning the short date. The LCID is not used.
    if ((picture && flags) || (!picture && flags != DATE_SHORTDATE && flags != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return platform::format(time, picture ? std::u16string(picture) : platform::shortDatePattern(), out, size);
}

int GetTimeFormatW(LCID, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR out, int size) {
    if (flags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Without a picture, a 12-hour clock with seconds and the default AM and PM markers.
    return platform::format(time, picture ? std::u16string(picture) : std::u16string(u"h:mm:ss tt"), out, size);
}
