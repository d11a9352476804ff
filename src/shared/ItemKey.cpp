/*
 * Splits, joins and rewrites item keys made of bar-separated components. split calls firstPart
 * repeatedly, and toFilePath joins the resulting parts with "/" after rewriting special prefixes.
 */
#include "ItemKey.h"

namespace ItemKey {
namespace {

CString fileNameOf(const CString& component) {
    // For "///FT/doc" the slash after "///FT" is found at 5, giving "%FT%doc"; with no further
    // slash, "///X" becomes "%X".
    if (!component.view().starts_with(u"///")) return component;
    const int end = component.Find(u'/', 3);
    if (end < 0) return u"%" + component.Mid(3);
    return u"%" + component.Mid(3, end - 3) + u"%" + component.Mid(end + 1);
}

}  // namespace

CString withLeadingBar(const CString& text) {
    return text.IsEmpty() || text[0] == u'|' ? text : u"|" + text;
}

CString join(const CString& parent, const CString& child) { return withLeadingBar(parent) + withLeadingBar(child); }

CString lastPart(const CString& key) { return key.Mid(key.ReverseFind(u'|') + 1); }

CString firstPart(const CString& key, CString& rest) {
    int start = 0;
    while (start < key.GetLength() && key[start] == u'|') ++start;
    const int end = key.Find(u'|', start);
    rest = end < 0 ? CString() : key.Mid(end);
    return end < 0 ? key.Mid(start) : key.Mid(start, end - start);
}

bool isRootKey(const CString& key) { return key.view().starts_with(u"||"); }

bool hasLeadingBar(const CString& key) { return key.view().starts_with(u"|"); }

CString toRootKey(const CString& key) {
    if (isRootKey(key)) return key;
    return hasLeadingBar(key) ? u"|" + key : u"||" + key;
}

std::vector<CString> split(const CString& key) {
    std::vector<CString> parts;
    CString rest = key;
    while (!rest.IsEmpty()) {
        CString next;
        const CString part = firstPart(rest, next);
        // A trailing bar, as in "|", yields an empty part, which is dropped.
        if (!part.IsEmpty()) parts.push_back(part);
        rest = next;
    }
    return parts;
}

CString toFilePath(const CString& key) {
    CString path;
    for (const CString& part : split(key)) {
        // No separator is added after a part that already ends in "/".
        if (!path.IsEmpty() && path[path.GetLength() - 1] != u'/') path += u'/';
        path += fileNameOf(part);
    }
    return path;
}

}  // namespace ItemKey
