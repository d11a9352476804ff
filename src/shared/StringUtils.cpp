/*
 * Text helpers built on CString views. Number parsing goes through readDecimal, which each integer
 * width calls with its own limits. The two splitters differ only in how they treat empty parts at
 * the ends.
 */
#include "StringUtils.h"

#include <bit>
#include <limits>

#include "platform/text/LocaleTexts.h"

namespace {

// Space plus the control characters tab through carriage return, the set the C runtime treats as
// white space.
bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// What wcstoll would read, clamped to [low, high].
int64_t readDecimal(const CString& text, int64_t low, int64_t high) {
    const std::u16string_view s = text.view();
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
    // The largest magnitude allowed: for a negative int it is 0 - (uint64)INT_MIN = 2147483648,
    // one more than the positive limit.
    const uint64_t limit = negative ? uint64_t(0) - static_cast<uint64_t>(low) : static_cast<uint64_t>(high);
    uint64_t value = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        const auto digit = static_cast<uint64_t>(s[i] - u'0');
        // The test is value*10 + digit > limit rearranged so it cannot overflow. For int,
        // "2147483648" meets value 214748364 and digit 8; (2147483647 - 8) / 10 = 214748363 is
        // smaller, so the result clamps to the high limit.
        if (value > (limit - digit) / 10) return negative ? low : high;
        value = value * 10 + digit;
    }
    // Negation is done in unsigned arithmetic, so the magnitude of the lowest value converts back
    // without a signed overflow.
    return negative ? static_cast<int64_t>(uint64_t(0) - value) : static_cast<int64_t>(value);
}

}  // namespace

CString int64ToString(int64_t value) { return FormatString(u"%I64i", value); }

int64_t toInt64(const CString& text) {
    return readDecimal(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

int toInt(const CString& text) {
    return static_cast<int>(readDecimal(text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// bit_cast copies the eight bytes unchanged, with no numeric conversion.
int64_t doubleToInt64Bits(double value) { return std::bit_cast<int64_t>(value); }

double int64BitsToDouble(int64_t bits) { return std::bit_cast<double>(bits); }

bool startsWith(const CString& text, const CString& prefix) { return text.view().starts_with(prefix.view()); }

bool endsWith(const CString& text, const CString& suffix) { return text.view().ends_with(suffix.view()); }

void tokenize(const CString& text, char16_t separator, std::vector<CString>& out) {
    const int length = text.GetLength();
    for (int pos = 0; pos < length;) {
        const int next = text.Find(separator, pos);
        if (next < 0) {
            out.push_back(text.Mid(pos));
            return;
        }
        // Skips the empty part in front of a leading separator; any later empty part is kept.
        if (pos > 0 || next > 0) out.push_back(text.Mid(pos, next - pos));
        // A separator as the last character ends the loop with a final empty part: "a|" gives a
        // and "".
        if (next == length - 1) {
            out.emplace_back();
            return;
        }
        pos = next + 1;
    }
}

// Every separator ends a part, empty ones included: "|" gives "" and "".
void splitString(const CString& text, char16_t separator, std::vector<CString>* out) {
    for (int pos = 0;;) {
        const int next = text.Find(separator, pos);
        if (next < 0) {
            out->push_back(text.Mid(pos));
            return;
        }
        out->push_back(text.Mid(pos, next - pos));
        pos = next + 1;
    }
}

CString formatByteSize(int64_t size, bool lowerBound) {
    return CString(platform::texts::byteSize(size, lowerBound));
}
