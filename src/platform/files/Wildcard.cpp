/*
 * Matches file names against Windows wildcard patterns, folding only ASCII A-Z. glob is a greedy
 * matcher that keeps one backtrack point at the latest "*". matchesWildcard adds the Windows cases
 * for "*", "*.*", a trailing ".*" and a trailing ".".
 */
#include "platform/files/Wildcard.h"

namespace platform {
namespace {

char16_t fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool glob(std::u16string_view pattern, std::u16string_view name) {
    // starP and starN record the latest "*" and the name position it currently covers up to; on a
    // mismatch the star takes one more character and matching resumes just after it.
    size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || (pattern[p] != u'*' && fold(pattern[p]) == fold(name[n])))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

}  // namespace

bool hasWildcard(std::u16string_view pattern) { return pattern.find_first_of(u"*?") != std::u16string_view::npos; }

bool matchesWildcard(std::u16string_view pattern, std::u16string_view name) {
    if (pattern == u"*" || pattern == u"*.*") return true;
    if (glob(pattern, name)) return true;
    const bool noDot = name.find(u'.') == std::u16string_view::npos;
    // "a.*" against "a": glob fails because the pattern needs a dot, so for a name without a dot
    // the pattern is retried as "a".
    if (pattern.size() > 2 && pattern.ends_with(u".*")) return noDot && glob(pattern.substr(0, pattern.size() - 2), name);
    if (pattern.size() > 1 && pattern.ends_with(u'.') && !pattern.ends_with(u".."))
        return noDot && glob(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

}  // namespace platform
