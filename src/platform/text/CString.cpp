/*
 * Implements the non-inline CString operations on the wrapped UTF-16 string. Indexes and counts
 * are clamped into the string rather than rejected, and searches return -1 when nothing is found.
 * A null character set or text acts as empty. The trim forms without a set build one and hand it
 * to the set form.
 */
#include "platform/text/CString.h"

#include <algorithm>

#include "platform/text/Utf.h"

namespace {

constexpr char16_t kWhitespace[] = u" \t\n\v\f\r";
constexpr auto npos = std::u16string::npos;

// Adds 32 to ASCII capitals only, so 'Q' becomes 'q' while non-ASCII letters stay as they are.
char16_t foldAZ(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

int toIndex(size_t pos) { return pos == npos ? -1 : static_cast<int>(pos); }

// Clamps into [0, size]: on a 5-unit string, index -2 gives 0 and index 9 gives 5, and both are
// valid positions for substr and erase.
size_t clampIndex(int index, size_t size) { return static_cast<size_t>(std::clamp<long>(index, 0, static_cast<long>(size))); }

}  // namespace

CString CString::fromUtf8(std::string_view utf8) { return CString(platform::utf8ToUtf16(utf8)); }

std::string CString::toUtf8() const { return platform::utf16ToUtf8(s_); }

// Compares folded units up to the shorter length. If they all match, the shorter string orders
// first, so "ab" against "ABC" gives -1.
int CString::CompareNoCase(const CString& other) const {
    const size_t n = std::min(s_.size(), other.s_.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t a = foldAZ(s_[i]), b = foldAZ(other.s_[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return s_.size() == other.s_.size() ? 0 : (s_.size() < other.s_.size() ? -1 : 1);
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// The count is clamped to what remains after the start, so Mid(3, 10) of "hello" gives "lo".
CString CString::Mid(int first, int count) const {
    const size_t from = clampIndex(first, s_.size());
    return CString(s_.substr(from, clampIndex(count, s_.size() - from)));
}

CString CString::Left(int count) const { return CString(s_.substr(0, clampIndex(count, s_.size()))); }

CString CString::Right(int count) const {
    const size_t n = clampIndex(count, s_.size());
    return CString(s_.substr(s_.size() - n));
}

// When every unit is in the set, the whole string comes back. A null or empty set stops at index 0
// and yields an empty result.
CString CString::SpanIncluding(const char16_t* chars) const {
    const int end = toIndex(s_.find_first_not_of(chars ? chars : u""));
    return Left(end == -1 ? GetLength() : end);
}

CString CString::SpanExcluding(const char16_t* chars) const {
    const int end = toIndex(s_.find_first_of(chars ? chars : u""));
    return Left(end == -1 ? GetLength() : end);
}

int CString::Find(char16_t ch, int start) const {
    if (start < 0 || start > GetLength()) return -1;
    return toIndex(s_.find(ch, static_cast<size_t>(start)));
}

int CString::Find(const char16_t* sub, int start) const {
    if (!sub || start < 0 || start > GetLength()) return -1;
    return toIndex(s_.find(sub, static_cast<size_t>(start)));
}

int CString::ReverseFind(char16_t ch) const { return toIndex(s_.rfind(ch)); }

int CString::FindOneOf(const char16_t* chars) const { return toIndex(s_.find_first_of(chars ? chars : u"")); }

CString& CString::MakeUpper() {
    for (char16_t& c : s_)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return *this;
}

CString& CString::MakeLower() {
    for (char16_t& c : s_) c = foldAZ(c);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(s_.begin(), s_.end());
    return *this;
}

int CString::Replace(char16_t oldCh, char16_t newCh) {
    int count = 0;
    for (char16_t& c : s_)
        if (c == oldCh) c = newCh, ++count;
    return count;
}

// Each search resumes past the inserted text, so replacement text is never scanned again:
// replacing "a" with "aa" in "aa" gives "aaaa" and returns 2. An empty search text replaces
// nothing.
int CString::Replace(const char16_t* oldText, const char16_t* newText) {
    const std::u16string_view from(oldText ? oldText : u"");
    const std::u16string_view to(newText ? newText : u"");
    if (from.empty()) return 0;
    int count = 0;
    for (size_t pos = s_.find(from); pos != npos; pos = s_.find(from, pos + to.size())) {
        s_.replace(pos, from.size(), to);
        ++count;
    }
    return count;
}

int CString::Remove(char16_t ch) {
    const auto removed = std::erase(s_, ch);
    return static_cast<int>(removed);
}

int CString::Insert(int index, char16_t ch) {
    s_.insert(clampIndex(index, s_.size()), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const char16_t* text) {
    s_.insert(clampIndex(index, s_.size()), text ? text : u"");
    return GetLength();
}

// Clamping limits the erase to what exists, so Delete(3, 10) on "hello" leaves "hel" and returns
// 3.
int CString::Delete(int index, int count) {
    const size_t from = clampIndex(index, s_.size());
    s_.erase(from, clampIndex(count, s_.size() - from));
    return GetLength();
}

// Only shrinks: a length at or beyond the size changes nothing, and a negative one empties the
// string.
void CString::Truncate(int length) { s_.resize(std::min(clampIndex(length, s_.size()), s_.size())); }

CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(char16_t target) { return TrimRight(target).TrimLeft(target); }
CString& CString::Trim(const char16_t* targets) { return TrimRight(targets).TrimLeft(targets); }
CString& CString::TrimLeft() { return TrimLeft(kWhitespace); }
CString& CString::TrimLeft(char16_t target) {
    const char16_t targets[] = {target, 0};
    return TrimLeft(targets);
}
CString& CString::TrimLeft(const char16_t* targets) {
    const size_t first = s_.find_first_not_of(targets ? targets : u"");
    s_.erase(0, first == npos ? s_.size() : first);
    return *this;
}
CString& CString::TrimRight() { return TrimRight(kWhitespace); }
CString& CString::TrimRight(char16_t target) {
    const char16_t targets[] = {target, 0};
    return TrimRight(targets);
}
CString& CString::TrimRight(const char16_t* targets) {
    const size_t last = s_.find_last_not_of(targets ? targets : u"");
    // npos means every unit is a target, so erasing from 0 empties the string. Otherwise the units
    // after the last kept one are erased.
    s_.erase(last == npos ? 0 : last + 1);
    return *this;
}

// Skips delimiters from start, takes the run up to the next delimiter and moves start one past it.
// For "a,,b" with ",": start 0 gives "a" and start 2, then "b" and start 4, then empty and start
// -1.
CString CString::Tokenize(const char16_t* delimiters, int& start) const {
    const std::u16string_view delims(delimiters ? delimiters : u"");
    if (start < 0 || start >= GetLength()) {
        start = -1;
        return {};
    }
    const size_t begin = s_.find_first_not_of(delims, static_cast<size_t>(start));
    if (begin == npos) {
        start = -1;
        return {};
    }
    const size_t end = std::min(s_.find_first_of(delims, begin), s_.size());
    start = static_cast<int>(std::min(end + 1, s_.size()));
    return CString(s_.substr(begin, end - begin));
}
