#pragma once
// The program's string: UTF-16 code units with the MFC operations the code is
// written against. Lengths, indexes and orderings are in code units, so a
// character outside the BMP counts (and sorts) as its two surrogates.
// Case-insensitive operations fold A-Z only.
#include <algorithm>
#include <compare>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/text/Formatter.h"

class CString {
public:
    CString() = default;
    CString(const char16_t* text) : s_(text ? text : u"") {}
    CString(const char16_t* text, int length) : s_(text, static_cast<size_t>(std::max(length, 0))) {}
    CString(char16_t ch, int repeat = 1) : s_(static_cast<size_t>(std::max(repeat, 0)), ch) {}
    CString(std::u16string text) : s_(std::move(text)) {}
    explicit CString(std::u16string_view text) : s_(text) {}

    // Text from the OS or a narrow library: UTF-8, invalid bytes kept losslessly.
    static CString fromUtf8(std::string_view utf8);
    std::string toUtf8() const;

    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    char16_t GetAt(int index) const { return s_.at(static_cast<size_t>(index)); }
    void SetAt(int index, char16_t ch) { s_.at(static_cast<size_t>(index)) = ch; }
    char16_t operator[](int index) const { return GetAt(index); }
    const char16_t* GetString() const { return s_.c_str(); }
    operator const char16_t*() const { return s_.c_str(); }
    const std::u16string& str() const { return s_; }
    std::u16string_view view() const { return s_; }

    CString& operator+=(const CString& other) { s_ += other.s_; return *this; }
    CString& operator+=(const char16_t* other) { s_ += other ? other : u""; return *this; }
    CString& operator+=(char16_t ch) { s_ += ch; return *this; }
    CString& Append(const CString& other) { return *this += other; }
    CString& AppendChar(char16_t ch) { return *this += ch; }

    // Ordinal comparison by code unit: <0, 0 or >0.
    int Compare(const CString& other) const { return s_.compare(other.s_); }
    int CompareNoCase(const CString& other) const;

    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, const char16_t* b) { return a.s_ == (b ? b : u""); }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) { return a.s_ <=> b.s_; }
    friend std::strong_ordering operator<=>(const CString& a, const char16_t* b) {
        return a.view() <=> std::u16string_view(b ? b : u"");
    }

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString SpanIncluding(const char16_t* chars) const;
    CString SpanExcluding(const char16_t* chars) const;

    int Find(char16_t ch, int start = 0) const;
    int Find(const char16_t* sub, int start = 0) const;
    int ReverseFind(char16_t ch) const;
    int FindOneOf(const char16_t* chars) const;

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    int Replace(char16_t oldCh, char16_t newCh);
    int Replace(const char16_t* oldText, const char16_t* newText);
    int Remove(char16_t ch);
    int Insert(int index, char16_t ch);
    int Insert(int index, const char16_t* text);
    int Delete(int index, int count = 1);
    void Truncate(int length);

    CString& Trim();
    CString& Trim(char16_t target);
    CString& Trim(const char16_t* targets);
    CString& TrimLeft();
    CString& TrimLeft(char16_t target);
    CString& TrimLeft(const char16_t* targets);
    CString& TrimRight();
    CString& TrimRight(char16_t target);
    CString& TrimRight(const char16_t* targets);

    // The next token after `start` that is not made of delimiters; `start`
    // moves past it. When no token is left the result is empty and `start`
    // becomes -1.
    CString Tokenize(const char16_t* delimiters, int& start) const;

    template <class... Args>
    void Format(const CString& format, const Args&... args) {
        s_ = platform::format(format.view(), args...);
    }
    template <class... Args>
    void AppendFormat(const CString& format, const Args&... args) {
        s_ += platform::format(format.view(), args...);
    }

private:
    std::u16string s_;
};

inline CString operator+(CString a, const CString& b) { return a += b; }
inline CString operator+(CString a, const char16_t* b) { return a += b; }
inline CString operator+(const char16_t* a, const CString& b) { return CString(a) += b; }
inline CString operator+(CString a, char16_t b) { return a += b; }
inline CString operator+(char16_t a, const CString& b) { return CString(a) += b; }

// Writes the text as UTF-8.
inline std::ostream& operator<<(std::ostream& out, const CString& s) { return out << s.toUtf8(); }

// A filled-in copy of a format text, for expressions.
template <class... Args>
CString FormatString(const CString& format, const Args&... args) {
    return CString(platform::format(format.view(), args...));
}

template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::u16string>()(s.str()); }
};
