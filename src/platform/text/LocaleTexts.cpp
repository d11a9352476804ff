/*
 * Builds the program's display texts for dates, times, counts and byte sizes from one shared
 * Conventions value. Writers and readers copy that value whole under one mutex, and each text
 * function works on its own copy. For the language's choice, the locale's short date and time
 * patterns are split by piecesOf into letter runs and literal pieces, then rebuilt by languageDate
 * and languageTime into pictures for formatDateTime; the fixed choices do not use the locale.
 * count and byteSize use the group separator, decimal point and unit names.
 */
#include "platform/text/LocaleTexts.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/text/CString.h"
#include "platform/text/LocaleDates.h"

namespace platform::texts {
namespace {

std::mutex conventionsMutex;
Conventions current;

// A picture as runs of one pattern letter and the literal texts between them.
struct Piece {
    // A letter piece carries its letter and run length; a literal piece carries its text.
    char16_t letter = 0;  // 0: literal
    size_t run = 0;
    std::u16string text;
};

bool isLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

std::vector<Piece> piecesOf(std::u16string_view picture) {
    std::vector<Piece> pieces;
    const auto literal = [&pieces](std::u16string_view text) {
        // Adjacent literal texts, quoted or not, merge into one piece.
        if (pieces.empty() || pieces.back().letter != 0) pieces.push_back(Piece{});
        pieces.back().text += text;
    };
    for (size_t i = 0; i < picture.size();) {
        if (picture[i] == u'\'') {
            const size_t end = picture.find(u'\'', i + 1);
            literal(picture.substr(i + 1, (end == std::u16string_view::npos ? picture.size() : end) - i - 1));
            i = end == std::u16string_view::npos ? picture.size() : end + 1;
            continue;
        }
        size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == picture[i]) ++run;
        // Only ASCII letters are fields; a run of anything else is literal. "HH:mm a" becomes H
        // run 2, ":", m run 2, " ", a run 1.
        if (isLetter(picture[i]))
            pieces.push_back(Piece{picture[i], run, {}});
        else
            literal(picture.substr(i, run));
        i += run;
    }
    return pieces;
}

// Literal text goes back in quotes, so that no letter of it reads as a field.
std::u16string quoted(const std::u16string& text) {
    bool letters = false;
    for (const char16_t c : text) letters = letters || isLetter(c);
    // Separators such as "." or " " stay bare, while "h" becomes "'h'".
    return letters ? u"'" + text + u"'" : text;
}

std::u16string trimmed(std::u16string text) {
    while (!text.empty() && text.front() == u' ') text.erase(0, 1);
    while (!text.empty() && text.back() == u' ') text.pop_back();
    return text;
}

// Numbers only, days and months padded: lists line their dates up. A year
// that opens the date keeps four digits, so that it never reads as a day.
std::u16string languageDate(std::u16string_view shortDate) {
    std::vector<Piece> pieces;
    for (Piece& piece : piecesOf(shortDate))
        if (piece.letter == 0 || piece.letter == u'd' || piece.letter == u'M' || piece.letter == u'y')
            pieces.push_back(std::move(piece));
    // Literals before the first field or after the last are dropped below, and the last field
    // decides the year's width.
    size_t lastField = 0;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].letter) lastField = i;
    std::u16string picture;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if (piece.letter == u'd') picture += u"dd";
        if (piece.letter == u'M') picture += u"MM";
        // "d.M.yyyy" becomes "dd.MM.yy"; "yyyy-MM-dd" keeps four year digits because the day ends
        // it.
        if (piece.letter == u'y') picture += i == lastField ? u"yy" : u"yyyy";
        if (piece.letter == 0 && i > 0 && i < lastField) picture += quoted(piece.text);
    }
    const bool whole = picture.find(u'd') != std::u16string::npos && picture.find(u'M') != std::u16string::npos &&
                       picture.find(u'y') != std::u16string::npos;
    // A pattern missing day, month or year gets the program's English default.
    return whole ? picture : u"MM/dd/yy";
}

// The language's clock with the seconds after the minutes, written with the
// separator that comes before the minutes. A 12-hour clock without its
// AM/PM mark would be ambiguous and counts 24 hours instead.
std::u16string languageTime(std::u16string_view shortTime, bool seconds) {
    std::vector<Piece> pieces;
    bool marked = false;
    for (Piece& piece : piecesOf(shortTime)) {
        const char16_t l = piece.letter;
        // Any a or A anywhere means a 12-hour clock, and the hour letter is kept.
        if (l == u'A' || l == u'a') marked = true;
        if (l == 0 || l == u'H' || l == u'h' || l == u'm' || l == u's' || l == u'A' || l == u'a')
            pieces.push_back(std::move(piece));
    }
    std::u16string picture;
    std::u16string beforeMinutes = u":";
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        switch (piece.letter) {
            case u'H':
            case u'h':
                // Hours keep at most two letters; without a mark, h becomes H.
                picture += std::u16string(std::min<size_t>(piece.run, 2), marked ? piece.letter : u'H');
                break;
            case u'm':
                // The separator before the minutes is reused for added seconds: "HH.mm" with
                // seconds gives "HH.mm.ss".
                if (i > 0 && pieces[i - 1].letter == 0) beforeMinutes = pieces[i - 1].text;
                picture += u"mm";
                if (seconds &&
                    !std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.letter == u's'; }))
                    picture += quoted(beforeMinutes) + u"ss";
                break;
            case u's':
                if (seconds) picture += u"ss";
                break;
            case u'A':
            case u'a':
                picture += u"tt";
                break;
            default: {
                // The separator before a left-out second goes with it.
                const bool beforeSeconds = i + 1 < pieces.size() && pieces[i + 1].letter == u's';
                // Without seconds, "H:mm:ss" loses its second ":" along with ss and gives "H:mm".
                if (!(beforeSeconds && !seconds)) picture += quoted(piece.text);
            }
        }
    }
    // Removes spaces left at either end, such as one that stood next to a left-out letter.
    picture = trimmed(picture);
    const bool whole = picture.find(u'H') != std::u16string::npos || picture.find(u'h') != std::u16string::npos;
    // A pattern without an hour falls back to a 24-hour clock.
    if (!whole) return seconds ? u"HH:mm:ss" : u"HH:mm";
    return picture;
}

// One stored choice's fixed pictures.
const char16_t* fixedDate(int choice) {
    switch (choice) {
        case kDayMonthYear:
            return u"dd/MM/yy";
        case kYearMonthDay:
            return u"yy/MM/dd";
        case kMonthDayYear:
            return u"MM/dd/yy";
        default:
            // The language's own choice and every unknown number.
            return nullptr;
    }
}

}  // namespace

void setConventions(const Conventions& conventions) {
    std::lock_guard lock(conventionsMutex);
    current = conventions;
}

Conventions conventions() {
    std::lock_guard lock(conventionsMutex);
    return current;
}

std::u16string datePicture(int choice) {
    if (const char16_t* fixed = fixedDate(choice)) return fixed;
    return languageDate(conventions().shortDate);
}

std::u16string timePicture(int choice, bool seconds) {
    // Fixed choices always use a two-digit 24-hour clock.
    if (fixedDate(choice)) return seconds ? u"HH:mm:ss" : u"HH:mm";
    return languageTime(conventions().shortTime, seconds);
}

std::u16string dateTime(const SYSTEMTIME& local, int choice) {
    const Conventions c = conventions();
    // The date and time pictures read the conventions again, while the AM and PM markers come from
    // this copy.
    return formatDateTime(local, datePicture(choice) + u" " + timePicture(choice, true), c.am, c.pm);
}

std::u16string timeOfDay(int hour, int minute, int choice) {
    // The date is fixed because the time picture has no date letters and no seconds; only the hour
    // and minute reach the text.
    SYSTEMTIME time;
    time.wYear = 2000;
    time.wMonth = 1;
    time.wDay = 1;
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    const Conventions c = conventions();
    return formatDateTime(time, timePicture(choice, false), c.am, c.pm);
}

std::u16string count(int64_t value) {
    const std::u16string separator = conventions().groupSeparator;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the lowest int64_t exact: its magnitude 2^63 fits in
    // uint64_t.
    uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::u16string text;
    int digits = 0;
    do {
        // A separator goes in before every third digit from the right: 1204 gives "1,204".
        if (digits > 0 && digits % 3 == 0) text.insert(0, separator);
        text.insert(text.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
        magnitude /= 10;
        ++digits;
    } while (magnitude);
    return negative ? u"-" + text : text;
}

std::u16string byteSize(int64_t size, bool lowerBound) {
    const Conventions c = conventions();
    if (size == 0) return lowerBound ? u"n/a" : u"0 " + c.byteUnits[0];
    static constexpr int64_t units[] = {1, 1'000, 1'000'000, 1'000'000'000, 1'000'000'000'000, 1'000'000'000'000'000};
    size_t unit = 0;
    // Searches from the largest unit down for the first the size fills at least once:
    // 6,200,000,000 picks index 3 and gives "6.2 GB", while 999 stays in bytes as "999.0 B".
    for (size_t i = std::size(units); i-- > 0;) {
        if (size / units[i] > 0) {
            unit = i;
            break;
        }
    }
    const double value = static_cast<double>(size) / static_cast<double>(units[unit]);
    // The formatter writes "." whatever the process's C locale says.
    const CString digits = FormatString(u"%01.1f", value);
    std::u16string number;
    for (const char16_t digit : digits.view()) {
        // Only the point is swapped for the language's decimal point; digits pass through.
        if (digit == u'.')
            number += c.decimalPoint;
        else
            number += digit;
    }
    // A lower bound reads "6.2+ GB".
    return number + (lowerBound ? u"+" : u"") + u" " + c.byteUnits[unit];
}

}  // namespace platform::texts
