/*
 * Expands printf-style format text into UTF-16 from a typed FormatArg list. formatString copies
 * plain units and turns "%%" into '%'. It lets parseSpec read flags, width, precision (either may
 * come from a '*' argument) and a size modifier. convert then picks a routine by conversion letter
 * and argument kind, and an argument of another kind than the letter asks for falls back to
 * natural, its plain form. Every result is padded by pad.
 */
#include "platform/text/Formatter.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "platform/text/Utf.h"

namespace platform {
namespace {

// One parsed specifier. An unset width or precision means none was written, which differs from an
// explicit 0 for integers and strings.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    std::optional<int> width;
    std::optional<int> precision;
    int size = 0;  // forced integer byte width; 0 = the argument's own
    char16_t conversion = 0;
};

// Hands out arguments in order and returns null once they run out. Copying it lets a specifier
// consume '*' arguments tentatively.
class ArgReader {
public:
    explicit ArgReader(std::span<const FormatArg> args) : args_(args) {}
    const FormatArg* next() { return index_ < args_.size() ? &args_[index_++] : nullptr; }

private:
    std::span<const FormatArg> args_;
    size_t index_ = 0;
};

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// Reads the stored bits as a signed integer of the given byte width: bits 0xFF give -1 at width 1
// but 255 at width 4.
int64_t signedAt(const FormatArg& a, int width) {
    const uint64_t v = a.bits();
    switch (width) {
        case 1: return static_cast<int8_t>(v);
        case 2: return static_cast<int16_t>(v);
        case 4: return static_cast<int32_t>(v);
        default: return static_cast<int64_t>(v);
    }
}

// A signed argument is sign-extended at its own width and then masked, so int -1 read at width 2
// gives 0xFFFF.
uint64_t unsignedAt(const FormatArg& a, int width) {
    const uint64_t v = a.isSigned() ? static_cast<uint64_t>(signedAt(a, a.width())) : a.bits();
    return width >= 8 ? v : v & ((uint64_t{1} << (8 * width)) - 1);
}

// The width an integer is read at: "%hd" narrows, "%I64d" widens, everything
// else keeps the argument's own width.
int effectiveWidth(const Spec& s, const FormatArg& a) {
    // Chars and pointers are stored zero-extended and are read at all 8 bytes, so any size
    // modifier is ignored for them.
    if (a.kind() != FormatArg::Kind::Integer) return 8;
    return s.size != 0 ? s.size : a.width();
}

// Never truncates. With "-42", width 6, the zero flag and prefix length 1, the zeros go after the
// sign: "-00042". The '-' flag pads with trailing spaces instead.
std::u16string pad(std::u16string body, const Spec& s, size_t prefixLen, bool numeric) {
    const size_t width = s.width.value_or(0);
    if (body.size() >= width) return body;
    const size_t fill = width - body.size();
    if (s.left) return body + std::u16string(fill, u' ');
    if (numeric && s.zero) return body.insert(prefixLen, fill, u'0');
    return std::u16string(fill, u' ') + body;
}

std::u16string formatInteger(const Spec& s, const FormatArg& a) {
    const int width = effectiveWidth(s, a);
    const char16_t conv = s.conversion;
    std::string digits;
    std::string_view prefix;
    char buf[32];
    if (conv == u'd' || conv == u'i') {
        const int64_t v = signedAt(a, width);
        // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude does not fit in
        // int64_t.
        uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        digits.assign(buf, std::to_chars(buf, buf + sizeof buf, magnitude).ptr);
        prefix = v < 0 ? "-" : s.plus ? "+" : s.space ? " " : "";
    } else {
        const uint64_t v = unsignedAt(a, width);
        const int base = (conv == u'o') ? 8 : (conv == u'u') ? 10 : 16;
        digits.assign(buf, std::to_chars(buf, buf + sizeof buf, v, base).ptr);
        if (conv == u'X')
            for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The 0x prefix needs a nonzero value. Octal gets a 0 only when its digits lack one, so
        // %#o of 0 prints "0".
        if (s.alt && v != 0 && base == 16) prefix = conv == u'X' ? "0X" : "0x";
        if (s.alt && base == 8 && digits[0] != '0') prefix = "0";
    }
    // Precision is a minimum digit count, so %.4d of 7 gives "0007", and precision 0 prints
    // nothing for the value 0.
    if (s.precision) {
        if (*s.precision == 0 && digits == "0") digits.clear();
        if (digits.size() < static_cast<size_t>(*s.precision))
            digits.insert(0, *s.precision - digits.size(), '0');
    }
    Spec padSpec = s;
    // An explicit precision cancels zero fill, so %08.3d of 5 gives five spaces and then "005".
    padSpec.zero = s.zero && !s.precision;
    std::string text(prefix);
    text += digits;
    return pad(ascii(text), padSpec, prefix.size(), true);
}

std::u16string formatDouble(const Spec& s, double v) {
    const char16_t conv = s.conversion;
    const bool upper = conv == u'E' || conv == u'G' || conv == u'F' || conv == u'A';
    std::chars_format fmt = std::chars_format::fixed;
    if (conv == u'e' || conv == u'E') fmt = std::chars_format::scientific;
    if (conv == u'g' || conv == u'G') fmt = std::chars_format::general;
    if (conv == u'a' || conv == u'A') fmt = std::chars_format::hex;
    char buf[400];
    std::to_chars_result r;
    // Hex without a precision uses the shortest exact form. The other forms default to precision
    // 6, and %g raises 0 to 1.
    if (fmt == std::chars_format::hex && !s.precision) {
        r = std::to_chars(buf, buf + sizeof buf, v, fmt);
    } else {
        int precision = s.precision.value_or(6);
        if (fmt == std::chars_format::general && precision == 0) precision = 1;
        r = std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
    }
    // A failed conversion leaves the text empty rather than partial.
    std::string text(buf, r.ec == std::errc() ? r.ptr : buf);
    std::string prefix;
    if (!text.empty() && text[0] == '-') {
        prefix.push_back('-');
        text.erase(0, 1);
    } else if (s.plus || s.space) {
        prefix.push_back(s.plus ? '+' : ' ');
    }
    // Hex output from to_chars has no radix prefix, so one is added after the sign.
    if (fmt == std::chars_format::hex) prefix += "0x";
    if (upper)
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Uppercasing covers only the digits, so the prefix's x is replaced here to make 0X.
    if (upper && fmt == std::chars_format::hex) prefix.back() = 'X';
    // Text containing n or i is inf or nan, which pads with spaces even under the zero flag.
    const bool finite = text.find_first_of("ni") == std::string::npos && text.find_first_of("NI") == std::string::npos;
    Spec padSpec = s;
    padSpec.zero = s.zero && finite;
    return pad(ascii(prefix + text), padSpec, prefix.size(), true);
}

std::u16string stringOf(const FormatArg& a) {
    return a.kind() == FormatArg::Kind::Narrow ? utf8ToUtf16(a.narrow()) : std::u16string(a.wide());
}

std::u16string formatString(const Spec& s, const FormatArg& a) {
    std::u16string text = stringOf(a);
    if (s.precision && text.size() > static_cast<size_t>(*s.precision)) text.resize(*s.precision);
    return pad(std::move(text), s, 0, false);
}

// Below 0x10000 the code becomes one unit as given, and above 0x10FFFF it becomes U+FFFD.
// Otherwise it becomes a surrogate pair, so 0x1F600 gives D83D DE00.
std::u16string charText(uint64_t code) {
    if (code < 0x10000) return std::u16string(1, static_cast<char16_t>(code));
    if (code > 0x10FFFF) return u"\uFFFD";
    const uint64_t v = code - 0x10000;
    return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
}

std::u16string shortestDouble(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return ascii(std::string_view(buf, r.ec == std::errc() ? r.ptr : buf));
}

// The form an argument takes when the format asked for another kind.
std::u16string natural(const Spec& s, const FormatArg& a) {
    // Only the '-' flag and the width carry over from the written specifier.
    Spec n;
    n.left = s.left;
    n.width = s.width;
    switch (a.kind()) {
        case FormatArg::Kind::Integer: n.conversion = a.isSigned() ? u'd' : u'u'; return formatInteger(n, a);
        case FormatArg::Kind::Double: return pad(shortestDouble(a.asDouble()), n, 0, false);
        case FormatArg::Kind::Char: return pad(charText(a.bits()), n, 0, false);
        // Pointers print as uppercase hex with two zero-padded digits per byte of their width.
        case FormatArg::Kind::Pointer:
            n.conversion = u'X';
            n.precision = 2 * a.width();
            return formatInteger(n, a);
        default: return formatString(n, a);
    }
}

std::u16string convert(const Spec& s, const FormatArg& a) {
    switch (s.conversion) {
        case u'd': case u'i': case u'u': case u'o': case u'x': case u'X':
            return a.isNumeric() ? formatInteger(s, a) : natural(s, a);
        case u'c': case u'C':
            return a.isNumeric() ? pad(charText(a.bits() & 0xFFFFFFFF), s, 0, false) : natural(s, a);
        case u's': case u'S':
            return (a.kind() == FormatArg::Kind::Narrow || a.kind() == FormatArg::Kind::Wide) ? formatString(s, a)
                                                                                                : natural(s, a);
        case u'p':
            // A numeric %p prints as uppercase hex read at 8 bytes, with two digits per pointer
            // byte. With 8-byte pointers, 255 prints as 00000000000000FF.
            if (a.isNumeric()) {
                Spec p = s;
                p.conversion = u'X';
                p.precision = 2 * static_cast<int>(sizeof(void*));
                p.size = 8;
                return formatInteger(p, a);
            }
            return natural(s, a);
        default:
            // Every remaining letter is a floating conversion, so only a double is formatted
            // directly.
            return a.kind() == FormatArg::Kind::Double ? formatDouble(s, a.asDouble()) : natural(s, a);
    }
}

bool isConversion(char16_t c) { return std::u16string_view(u"diuoxXcCsSfFeEgGaAp").find(c) != std::u16string_view::npos; }

// Reads "*" or digits; a "*" takes the next argument when it is an integer.
std::optional<int> readNumber(std::u16string_view f, size_t& i, ArgReader& args, bool& negative) {
    negative = false;
    // Values are capped at 4096 so long digit runs or large '*' arguments cannot overflow. A '*'
    // still uses up its argument when that argument is not an integer, and it then gives no value.
    if (i < f.size() && f[i] == u'*') {
        ++i;
        const FormatArg* a = args.next();
        if (!a || a->kind() != FormatArg::Kind::Integer) return std::nullopt;
        const int64_t v = signedAt(*a, a->width());
        negative = v < 0;
        return static_cast<int>(std::min<int64_t>(v < 0 ? -v : v, 4096));
    }
    if (i >= f.size() || !isDigit(f[i])) return std::nullopt;
    int v = 0;
    while (i < f.size() && isDigit(f[i])) v = std::min(v * 10 + (f[i++] - u'0'), 4096);
    return v;
}

size_t readSize(std::u16string_view f, size_t i, int& size) {
    const auto rest = f.substr(i);
    struct Modifier { std::u16string_view text; int size; };
    // Longer modifiers come before their prefixes, so "I64" wins over "I" and "ll" over "l". A
    // size of 0 keeps the argument's width, 8 widens, and 1 and 2 narrow.
    static constexpr Modifier modifiers[] = {{u"I64", 8}, {u"I32", 0}, {u"hh", 1}, {u"ll", 8}, {u"h", 2},
                                             {u"l", 0},   {u"L", 0},   {u"w", 0},  {u"I", 8},  {u"z", 8},
                                             {u"j", 8},   {u"t", 8}};
    for (const auto& m : modifiers) {
        if (rest.starts_with(m.text)) {
            size = m.size;
            return i + m.text.size();
        }
    }
    return i;
}

// Parses the specifier after the '%' at `start`; returns the index past it, or
// 0 when the text there is not a complete specifier.
size_t parseSpec(std::u16string_view f, size_t start, ArgReader& args, Spec& s) {
    size_t i = start + 1;
    for (; i < f.size(); ++i) {
        const char16_t c = f[i];
        if (c == u'-') s.left = true;
        else if (c == u'+') s.plus = true;
        else if (c == u' ') s.space = true;
        else if (c == u'#') s.alt = true;
        else if (c == u'0') s.zero = true;
        else break;
    }
    bool negative;
    s.width = readNumber(f, i, args, negative);
    // A negative '*' width left-justifies the field with its magnitude.
    if (negative) s.left = true;
    if (i < f.size() && f[i] == u'.') {
        ++i;
        s.precision = readNumber(f, i, args, negative);
        // A negative '*' precision counts as none, while a '.' with no number after it counts as
        // 0.
        if (negative) s.precision.reset();
        else if (!s.precision) s.precision = 0;
    }
    i = readSize(f, i, s.size);
    // A missing or unknown conversion letter rejects the whole specifier.
    if (i >= f.size() || !isConversion(f[i])) return 0;
    s.conversion = f[i];
    return i + 1;
}

}  // namespace

std::u16string formatString(std::u16string_view f, std::span<const FormatArg> argList) {
    ArgReader args(argList);
    std::u16string out;
    out.reserve(f.size() + 16);
    for (size_t i = 0; i < f.size();) {
        if (f[i] != u'%') {
            out += f[i++];
            continue;
        }
        if (i + 1 < f.size() && f[i + 1] == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        Spec s;
        // Parsing uses a copy of the reader, so '*' arguments count as used only if the specifier
        // is complete. Otherwise the '%' is copied and scanning resumes after it.
        ArgReader afterSpec = args;
        const size_t end = parseSpec(f, i, afterSpec, s);
        if (end == 0) {
            out += f[i++];  // not a specifier: the '%' stays as written
            continue;
        }
        args = afterSpec;
        // A specifier with no argument left expands to nothing.
        if (const FormatArg* a = args.next()) out += convert(s, *a);
        i = end;
    }
    return out;
}

}  // namespace platform
