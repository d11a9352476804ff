/*
 * Moves a BackupItem's fields through one serialize method in both directions, with the record
 * name taken from path when writing and given to it when reading. Classifies paths by a fixed list
 * of special prefixes.
 */
#include "BackupItem.h"

#include <stdexcept>

#include "ISerializer.h"
#include "OSerializer.h"

namespace {

// "///FTC/" is not an extension of "///FT/", so the order hides nothing.
constexpr const char16_t* kPrefixes[] = {u"///O/", u"///E/", u"///97/", u"///WAB/", u"///FT/", u"///FTC/"};

const char16_t* prefixOf(const CString& path) {
    for (const char16_t* prefix : kPrefixes)
        if (path.view().starts_with(prefix)) return prefix;
    return nullptr;
}

}  // namespace

void BackupItem::serialize(std::string& data, CString& name) {
    name = path;
    OSerializer out(data);
    serialize(&out);
}

void BackupItem::setMetaData(const std::string& data, const CString& name) {
    path = name;
    ISerializer in(data);
    serialize(&in);
}

CString BackupItem::GetPrefix(const CString& path) {
    const char16_t* prefix = prefixOf(path);
    // GetPrefix is the only one of the three lookups that throws on a plain path.
    if (!prefix) throw std::runtime_error("[ BackupItem::GetPrefix ] String has no prefix: " + path.toUtf8());
    return prefix;
}

bool BackupItem::HasNoPrefix(const CString& path) { return prefixOf(path) == nullptr; }

CString BackupItem::StripPrefix(const CString& path) {
    const char16_t* prefix = prefixOf(path);
    // A path with no prefix comes back whole; "///O/Inbox" gives "Inbox".
    return prefix ? path.Mid(static_cast<int>(std::char_traits<char16_t>::length(prefix))) : path;
}
