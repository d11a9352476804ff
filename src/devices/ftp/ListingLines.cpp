/*
 * Reads FTP directory listings: splitListing cuts raw bytes into UTF-8 lines, isDirectoryLine
 * spots folders by a leading "d" or "<DIR>", nameFromLine takes the text after the last blank, and
 * listedSize finds the size field.
 */
#include "ListingLines.h"

#include <limits>

namespace {

bool isSpace(char16_t ch) {
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u'\f' || ch == u'\v';
}

bool isDigit(char16_t ch) {
    return ch >= u'0' && ch <= u'9';
}

}  // namespace

std::vector<CString> splitListing(std::string_view bytes) {
    std::vector<CString> lines;
    size_t position = 0;
    while (position < bytes.size()) {
        const size_t stop = bytes.find_first_of("\r\n", position);
        const size_t lineEnd = stop == std::string_view::npos ? bytes.size() : stop;
        // An empty line ends the split, so lines after a blank one are dropped: "a\r\n\r\nb" gives
        // only "a".
        if (lineEnd == position) break;
        lines.push_back(CString::fromUtf8(bytes.substr(position, lineEnd - position)));
        position = lineEnd;
        if (position < bytes.size()) ++position;
        // A "\n" right after the ending "\r" is skipped too, so CRLF counts as one break.
        if (position < bytes.size() && bytes[position] == '\n') ++position;
    }
    return lines;
}

bool isDirectoryLine(const CString& line, bool unixStyle) {
    if (unixStyle) return !line.IsEmpty() && (line[0] == u'd' || line[0] == u'D');
    CString upper = line;
    return upper.MakeUpper().Find(u"<DIR>") >= 0;
}

CString nameFromLine(const CString& line) {
    int separator = line.ReverseFind(u' ');
    // Tabs are looked for only when the line has no space.
    if (separator < 0) separator = line.ReverseFind(u'\t');
    return separator < 0 ? line : line.Mid(separator + 1);
}

// Scans field by field, as "^\S+\s+ ... (\d+)" would match, without a regular
// expression: a backtracking matcher recurses per character and overflows the
// stack on a long line.
std::optional<int64_t> listedSize(const CString& line, bool unixStyle) {
    const std::u16string_view text = line.view();
    // "-rw-r--r-- 1 u g 1234 Jan 1 f" skips four fields to reach 1234; a Windows style line
    // "01-02-03 10:00AM 1234 f" skips two.
    const int fieldsBefore = unixStyle ? 4 : 2;
    size_t at = 0;
    for (int field = 0; field < fieldsBefore; ++field) {
        const size_t start = at;
        while (at < text.size() && !isSpace(text[at])) ++at;
        if (at == start) return std::nullopt;
        const size_t gap = at;
        while (at < text.size() && isSpace(text[at])) ++at;
        if (at == gap) return std::nullopt;
    }
    if (at >= text.size() || !isDigit(text[at])) return std::nullopt;
    int64_t size = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        const int digit = text[at] - u'0';
        // Stops before size * 10 + digit would pass the int64_t maximum, so an overlong number
        // gives no size.
        if (size > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
        size = size * 10 + digit;
    }
    return size;
}

int64_t sizeFromLine(const CString& line, bool unixStyle) {
    // A line without a readable size counts as 0.
    return listedSize(line, unixStyle).value_or(0);
}
