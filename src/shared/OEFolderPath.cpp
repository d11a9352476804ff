#include "OEFolderPath.h"

#include <algorithm>

namespace OutlookX {
namespace {

constexpr char16_t kAccountsMarker = u'\x000A';
constexpr char16_t kFolderMarker = u'\x000B';
constexpr char16_t kComponentSeparator = u'\x000E';
constexpr char16_t kPathSeparator = u'\x000F';

bool lessNoCase(const CString& a, const CString& b) {
    return a.CompareNoCase(b) < 0;
}

CString firstOf(const std::vector<CString>& components) {
    return components.empty() ? CString() : components.front();
}

}  // namespace

OEFolderPath::OEFolderPath(bool accounts) : accounts_(accounts) {}

OEFolderPath::OEFolderPath(const CString& text) : accounts_(!text.IsEmpty() && text[0] == kAccountsMarker) {
    const std::u16string_view units = text.view();
    if (units.empty()) return;
    size_t from = 1;
    for (size_t at; (at = units.find(kComponentSeparator, from)) != std::u16string_view::npos; from = at + 1)
        components_.emplace_back(units.substr(from, at - from));
    if (from < units.size()) components_.emplace_back(units.substr(from));
}

void OEFolderPath::Append(const CString& component) {
    components_.push_back(component);
}

CString OEFolderPath::ToString() const {
    CString text(accounts_ ? kAccountsMarker : kFolderMarker);
    for (size_t i = 0; i < components_.size(); ++i) {
        if (i > 0) text += kComponentSeparator;
        text += components_[i];
    }
    return text;
}

bool OEFolderPath::operator<(const OEFolderPath& other) const {
    if (const int identity = firstOf(components_).CompareNoCase(firstOf(other.components_)); identity != 0)
        return identity < 0;
    if (accounts_ != other.accounts_) return accounts_;
    return std::lexicographical_compare(components_.begin(), components_.end(), other.components_.begin(),
                                        other.components_.end(), lessNoCase);
}

CString JoinOEFolderPaths(const std::vector<OEFolderPath>& paths) {
    CString text;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) text += kPathSeparator;
        text += paths[i].ToString();
    }
    return text;
}

}  // namespace OutlookX
