#pragma once
// Item keys: storage path components, each preceded by "|"; a key beginning
// with "||" is a root key. Components may contain "/" (special item paths).
#include <vector>

#include "platform/text/CString.h"

namespace ItemKey {

CString withLeadingBar(const CString& text);
CString join(const CString& parent, const CString& child);
CString lastPart(const CString& key);
CString firstPart(const CString& key, CString& rest);
bool isRootKey(const CString& key);
bool hasLeadingBar(const CString& key);
CString toRootKey(const CString& key);
// The non-empty components in order.
std::vector<CString> split(const CString& key);
// The components joined with "/"; a special item prefix "///X/" becomes "%X%"
// (only its slashes turn, the rest of the component is kept).
CString toFilePath(const CString& key);

}  // namespace ItemKey
