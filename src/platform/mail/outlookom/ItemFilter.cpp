/*
 * Parses the text of an item filter into a tree of conditions and then tests items against that
 * tree. Parser reads the text once, left to right, with one cursor. It builds Condition leaves for
 * each "[Property] op value" and Junction nodes for AND and OR. Each operand is turned into the
 * form it is compared in when the filter is parsed: folded text, whole local minutes, or a number.
 * Matching only reads values through the Reader it is given, so the tree holds no item state and
 * one tree can be tested against many items.
 */
#include "platform/mail/outlookom/ItemFilter.h"

#include <vector>

#include "platform/mail/pst/PropertyMap.h"
#include "platform/text/LocaleDates.h"

namespace platform::outlookom {
namespace {

using pst::PropValue;

// The results of compare(), -1, 0 or 1, are tested against these in holds().
enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// A value as the filter compares it: dates as whole local minutes, text A-Z
// folded, booleans as 0 and 1.
struct Operand {
    enum class Kind { Minutes, Text, Number } kind = Kind::Number;
    double number = 0;
    std::u16string text;
};

// Only ASCII a-z is folded, so non-ASCII letters must match case exactly.
char16_t foldAZ(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

std::u16string folded(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = foldAZ(c);
    return out;
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Whole minutes since the OLE epoch of a local wall time; seconds are dropped.
double minuteOf(const SYSTEMTIME& t) {
    // Builds a copy of the date at midnight so that the day count is whole, then adds hours and
    // minutes itself. This drops seconds and milliseconds. For example, 2:05 PM adds 14*60+5 = 845
    // minutes to date*1440.
    SYSTEMTIME day{t.wYear, t.wMonth, 0, t.wDay, 0, 0, 0, 0};
    DATE date = 0;
    SystemTimeToVariantTime(&day, &date);
    return date * 1440 + t.wHour * 60 + t.wMinute;
}

template <class T>
int compare(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

// order is compare()'s -1, 0 or 1. For example, Op::LessEqual holds for -1 and 0.
bool holds(Op op, int order) {
    switch (op) {
        case Op::Equal:
            return order == 0;
        case Op::NotEqual:
            return order != 0;
        case Op::Less:
            return order < 0;
        case Op::LessEqual:
            return order <= 0;
        case Op::Greater:
            return order > 0;
        case Op::GreaterEqual:
            return order >= 0;
    }
    return false;
}

class Condition final : public ItemFilter {
public:
    Condition(ULONG tag, Op op, Operand value) : tag_(tag), op_(op), value_(std::move(value)) {}

    // If the property is missing, or is not a string, a text condition compares it as the empty
    // string. The stored text is folded here, and the operand was already folded when it was
    // parsed, so "[Subject] = 'abc'" matches "ABC".
    bool matches(const Reader& read) const override {
        const std::optional<PropValue> stored = read(tag_);
        if (value_.kind == Operand::Kind::Text) {
            const std::u16string text =
                stored && std::holds_alternative<std::u16string>(*stored) ? std::get<std::u16string>(*stored) : u"";
            return holds(op_, compare(folded(text), value_.text));
        }
        return holds(op_, compare(numberOf(stored), value_.number));
    }

private:
    // Missing values and non-arithmetic values count as 0, and so does a date that cannot be
    // converted. Booleans become 0 or 1 through the arithmetic branch.
    double numberOf(const std::optional<PropValue>& stored) const {
        if (value_.kind == Operand::Kind::Minutes) {
            const DATE local = pst::localOleDate(stored ? std::optional(std::get<FILETIME>(*stored)) : std::nullopt);
            SYSTEMTIME t;
            return VariantTimeToSystemTime(local, &t) ? minuteOf(t) : 0;
        }
        if (!stored) return 0;
        return std::visit(
            [](const auto& v) -> double {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_arithmetic_v<T>)
                    return static_cast<double>(v);
                else
                    return 0;
            },
            *stored);
    }

    const ULONG tag_;
    const Op op_;
    const Operand value_;
};

// all_ true makes an AND node and false makes an OR node. The first part whose result differs from
// all_ decides the node: for AND, any false part gives false; for OR, any true part gives true. If
// no part differs, the result is all_.
class Junction final : public ItemFilter {
public:
    Junction(bool all, std::vector<std::shared_ptr<const ItemFilter>> parts) : all_(all), parts_(std::move(parts)) {}

    bool matches(const Reader& read) const override {
        for (const auto& part : parts_)
            if (part->matches(read) != all_) return !all_;
        return all_;
    }

private:
    const bool all_;
    const std::vector<std::shared_ptr<const ItemFilter>> parts_;
};

class Parser {
public:
    explicit Parser(std::u16string_view text) : text_(text), pattern_(shortDatePattern()) {}

    // The whole text must be used. Trailing characters other than spaces or tabs, such as a stray
    // ")", make the parse fail.
    bool parse(std::shared_ptr<const ItemFilter>& filter) {
        if (!expression(0, filter)) return false;
        skipSpace();
        return at_ == text_.size();
    }

private:
    using Node = std::shared_ptr<const ItemFilter>;

    bool expression(int depth, Node& out) { return junction(depth, true, out); }

    // OR of ANDs of factors.
    bool junction(int depth, bool isOr, Node& out) {
        std::vector<Node> parts(1);
        if (!(isOr ? junction(depth, false, parts[0]) : factor(depth, parts[0]))) return false;
        while (keyword(isOr ? u"OR" : u"AND")) {
            parts.emplace_back();
            if (!(isOr ? junction(depth, false, parts.back()) : factor(depth, parts.back()))) return false;
        }
        // !isOr turns an OR level into Junction(all=false) and an AND level into
        // Junction(all=true).
        out = parts.size() == 1 ? parts[0] : std::make_shared<Junction>(!isOr, std::move(parts));
        return true;
    }

    bool factor(int depth, Node& out) {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == u'(') {
            // depth counts only open parentheses. With kMaxDepth 32, 31 nested levels parse and
            // the 32nd fails.
            if (depth + 1 >= ItemFilter::kMaxDepth) return false;
            ++at_;
            if (!expression(depth + 1, out)) return false;
            skipSpace();
            if (at_ >= text_.size() || text_[at_] != u')') return false;
            ++at_;
            return true;
        }
        return condition(out);
    }

    bool condition(Node& out) {
        if (at_ >= text_.size() || text_[at_] != u'[') return false;
        // The property name is everything up to the first ']', so names cannot contain ']'. No
        // spaces are trimmed inside the brackets.
        const size_t close = text_.find(u']', at_);
        if (close == std::u16string_view::npos) return false;
        const pst::MappedProperty* property = pst::findProperty(text_.substr(at_ + 1, close - at_ - 1));
        if (!property) return false;
        at_ = close + 1;
        Op op;
        Operand value;
        if (!comparison(op) || !operand(property->type(), value)) return false;
        out = std::make_shared<Condition>(pst::storedTag(property->tag), op, std::move(value));
        return true;
    }

    bool comparison(Op& op) {
        skipSpace();
        const std::u16string_view rest = text_.substr(at_);
        struct Spelling {
            std::u16string_view text;
            Op op;
        };
        // The two-character spellings come first, so that "<=" is not read as "<" with a stray "="
        // left for the operand.
        for (const Spelling& s :
             {Spelling{u"<>", Op::NotEqual}, Spelling{u"<=", Op::LessEqual}, Spelling{u">=", Op::GreaterEqual},
              Spelling{u"=", Op::Equal}, Spelling{u"<", Op::Less}, Spelling{u">", Op::Greater}}) {
            if (rest.substr(0, s.text.size()) == s.text) {
                at_ += s.text.size();
                op = s.op;
                return true;
            }
        }
        return false;
    }

    bool operand(ULONG type, Operand& value) {
        skipSpace();
        switch (type) {
            case PT_SYSTIME: {
                std::u16string text;
                value.kind = Operand::Kind::Minutes;
                return quoted(text) && dateTime(text, value.number);
            }
            case PT_UNICODE:
            case PT_STRING8:
                value.kind = Operand::Kind::Text;
                if (!quoted(value.text)) return false;
                value.text = folded(value.text);
                return true;
            case PT_BOOLEAN:
                // -1 marks that neither keyword matched, so the check below rejects it.
                value.number = keyword(u"TRUE") ? 1 : keyword(u"FALSE") ? 0 : -1;
                return value.number >= 0;
            // All numeric property types share one double operand, and they compare against the
            // number the stored value converts to.
            case PT_SHORT:
            case PT_LONG:
            case PT_I8:
            case PT_DOUBLE:
                return number(value.number);
            default:
                return false;
        }
    }

    // Text in single quotes; two quotes stand for one.
    bool quoted(std::u16string& text) {
        // An unterminated quote runs to the end of the text and fails. For example, "'it''s'"
        // gives it's, while "'abc" is rejected.
        if (at_ >= text_.size() || text_[at_] != u'\'') return false;
        for (++at_; at_ < text_.size(); ++at_) {
            if (text_[at_] != u'\'') {
                text += text_[at_];
            } else if (at_ + 1 < text_.size() && text_[at_ + 1] == u'\'') {
                text += u'\'';
                ++at_;
            } else {
                ++at_;
                return true;
            }
        }
        return false;
    }

    // Accepts an optional '-' followed by digits and dots, with no '+' and no exponent, and at
    // most 32 characters in all. strtod must consume every character, so "1.2.3" and "." fail.
    bool number(double& value) {
        const size_t start = at_;
        if (at_ < text_.size() && text_[at_] == u'-') ++at_;
        const size_t digits = at_;
        while (at_ < text_.size() && (isDigit(text_[at_]) || text_[at_] == u'.')) ++at_;
        if (at_ == digits || at_ - start > 32) return false;
        std::string ascii;
        for (size_t i = start; i < at_; ++i) ascii += static_cast<char>(text_[i]);
        char* end = nullptr;
        value = std::strtod(ascii.c_str(), &end);
        return end && *end == '\0';
    }

    // The short date, then optionally " h:mm" and " AM" or " PM" (without
    // them the hour is 0-23); whole minutes.
    bool dateTime(std::u16string_view text, double& minutes) const {
        size_t used = 0;
        // used is set to the number of characters the date took. The time part, if any, is read
        // from there on.
        const auto date = parseDate(text, pattern_, used);
        if (!date) return false;
        SYSTEMTIME t = *date;
        size_t at = used;
        const auto space = [&] {
            while (at < text.size() && text[at] == u' ') ++at;
        };
        space();
        if (at < text.size()) {
            unsigned hour = 0;
            size_t digits = 0;
            // The hour takes one or two digits, and then a ':' and exactly two minute digits must
            // follow. For example, "123:00" fails because '3' is not ':'.
            for (; at < text.size() && isDigit(text[at]) && digits < 2; ++at, ++digits)
                hour = hour * 10 + (text[at] - u'0');
            if (!digits || at + 2 >= text.size() || text[at] != u':' || !isDigit(text[at + 1]) ||
                !isDigit(text[at + 2]))
                return false;
            const unsigned minute = (text[at + 1] - u'0') * 10 + (text[at + 2] - u'0');
            at += 3;
            space();
            const std::u16string half = folded(text.substr(at, 2));
            if (half == u"AM" || half == u"PM") {
                if (hour < 1 || hour > 12) return false;
                // 12 AM becomes 0, 12 PM stays 12, and 2 PM becomes 14. A 12-hour clock only
                // accepts hours 1 to 12.
                hour = hour % 12 + (half == u"PM" ? 12 : 0);
                at += 2;
                space();
            }
            // Anything left after the time or the AM/PM marker, other than spaces, rejects the
            // value.
            if (hour > 23 || minute > 59 || at != text.size()) return false;
            t.wHour = static_cast<WORD>(hour);
            t.wMinute = static_cast<WORD>(minute);
        }
        minutes = minuteOf(t);
        return true;
    }

    // A word in any letter case, not followed by another letter.
    bool keyword(std::u16string_view word) {
        skipSpace();
        // The word must be passed in upper case, since it is compared with the folded text.
        if (text_.size() - at_ < word.size() || folded(text_.substr(at_, word.size())) != word) return false;
        const size_t end = at_ + word.size();
        // A following letter blocks the match, so "ORDER" is not read as "OR". A digit or '['
        // right after the word is still allowed.
        if (end < text_.size() && (foldAZ(text_[end]) >= u'A' && foldAZ(text_[end]) <= u'Z')) return false;
        at_ = end;
        return true;
    }

    void skipSpace() {
        while (at_ < text_.size() && (text_[at_] == u' ' || text_[at_] == u'\t')) ++at_;
    }

    const std::u16string_view text_;
    const std::u16string pattern_;
    size_t at_ = 0;
};

}  // namespace

HRESULT ItemFilter::parse(std::u16string_view text, std::shared_ptr<const ItemFilter>& filter) {
    // Reset first, so that any failure leaves filter empty.
    filter.reset();
    // The length is checked in UTF-16 units before any parsing.
    if (text.size() > kMaxLength) return E_INVALIDARG;
    Parser parser(text);
    std::shared_ptr<const ItemFilter> parsed;
    if (!parser.parse(parsed)) return E_INVALIDARG;
    filter = std::move(parsed);
    return S_OK;
}

}  // namespace platform::outlookom
