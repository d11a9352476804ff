/*
 * Holds a mail store selection as an accounts flag plus a list of components, the first being the
 * identity. It converts the selection to and from a control-character text: a marker, then the
 * components separated by U+000E, with whole lists of paths separated by U+000F. Join builds both
 * the stored text and, with localise, the display form, where an accounts node shows only its
 * identity and a translated caption. Ordering and inequality fold A-Z, so sets treat paths that
 * differ only in case as one.
 */
#include "OEFolderPath.h"

#include <algorithm>

#include "MailClientMessageId.h"
#include "platform/text/TextTranslator.h"

namespace OutlookX {
namespace {

constexpr char16_t kAccountsMarker = u'\x000A';
constexpr char16_t kFolderMarker = u'\x000B';
constexpr char16_t kComponentSeparator = u'\x000E';
constexpr char16_t kPathSeparator = u'\x000F';

bool sameNoCase(const CString& a, const CString& b) {
    return a.CompareNoCase(b) == 0;
}

}  // namespace

OEFolderPath::OEFolderPath(bool accounts) : accounts_(accounts) {}

OEFolderPath::OEFolderPath(const CString& text) : accounts_(!text.IsEmpty() && text[0] == kAccountsMarker) {
    const std::u16string_view units = text.view();
    if (units.empty()) return;
    // Index 0 is the marker and is skipped whatever its value. U+000B "Main" U+000E "Inbox" gives
    // Main and Inbox, and an empty piece between two separators becomes an empty component.
    size_t from = 1;
    for (size_t at; (at = units.find(kComponentSeparator, from)) != std::u16string_view::npos; from = at + 1)
        components_.emplace_back(units.substr(from, at - from));
    if (from < units.size()) components_.emplace_back(units.substr(from));
}

void OEFolderPath::Append(const CString& component) {
    components_.push_back(component);
}

void OEFolderPath::Append(const OEFolderPath& other) {
    // A copy first: the other path may be this one.
    const std::vector<CString> more = other.components_;
    components_.insert(components_.end(), more.begin(), more.end());
}

void OEFolderPath::Clear() {
    components_.clear();
    accounts_ = false;
}

CString OEFolderPath::GetFirstComponent() const {
    return components_.empty() ? CString() : components_.front();
}

CString OEFolderPath::Join(char16_t separator, bool localise) const {
    // An accounts node shows no components after its identity.
    if (accounts_ && localise)
        return GetFirstComponent() + separator +
               platform::translateText(MapMessageIdForMailClient(u"MsgOutlookExpressAccountsItemName"));
    CString text;
    for (size_t i = 0; i < components_.size(); ++i) {
        if (i > 0) text += separator;
        text += components_[i];
    }
    return text;
}

CString OEFolderPath::ToString() const {
    return (accounts_ ? kAccountsMarker : kFolderMarker) + Join(kComponentSeparator, false);
}

CString OEFolderPath::GetDisplayPath() const {
    return Join(u'\\', true);
}

bool OEFolderPath::operator<(const OEFolderPath& other) const {
    if (const int identity = GetFirstComponent().CompareNoCase(other.GetFirstComponent()); identity != 0)
        return identity < 0;
    // For the same identity, the accounts node sorts before any folder path.
    if (accounts_ != other.accounts_) return accounts_;
    // A path that is a prefix of another sorts first: Main comes before Main, Inbox.
    return std::lexicographical_compare(components_.begin(), components_.end(), other.components_.begin(),
                                        other.components_.end(), CString_LessNoCase());
}

bool OEFolderPath::operator!=(const OEFolderPath& other) const {
    // The four-iterator std::equal also counts a difference in length as unequal.
    return accounts_ != other.accounts_ || !std::equal(components_.begin(), components_.end(),
                                                       other.components_.begin(), other.components_.end(), sameNoCase);
}

CString JoinOEFolderPaths(const std::vector<OEFolderPath>& paths) {
    CString text;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) text += kPathSeparator;
        text += paths[i].ToString();
    }
    return text;
}

std::vector<OEFolderPath> SplitOEFolderPaths(const CString& text) {
    std::vector<OEFolderPath> paths;
    const std::u16string_view units = text.view();
    size_t from = 0;
    // Each piece is read by the text constructor, so its first character is taken as a marker.
    for (size_t at; (at = units.find(kPathSeparator, from)) != std::u16string_view::npos; from = at + 1)
        paths.emplace_back(CString(units.substr(from, at - from)));
    if (from < units.size()) paths.emplace_back(CString(units.substr(from)));
    return paths;
}

void CollectFirstComponents(const std::set<OEFolderPath>& paths, std::set<CString, CString_LessNoCase>& identities) {
    identities.clear();
    // Identities that differ only in case collapse into one entry.
    for (const OEFolderPath& path : paths) identities.insert(path.GetFirstComponent());
}

}  // namespace OutlookX
