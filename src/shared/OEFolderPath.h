#pragma once
// A node of the Outlook Express / Windows Mail store as the user picks it:
// an identity followed by the folder names down to a folder, or the accounts
// node of an identity. Its text form is how mail folder selections travel
// through the program (settings, the "///E/" item path, the dialogs). It
// lives here, below the mail and realtime areas, because both keep it.
#include <set>
#include <vector>

#include "platform/text/CString.h"

// Orders strings with A-Z folded and code units otherwise.
struct CString_LessNoCase {
    bool operator()(const CString& a, const CString& b) const { return a.CompareNoCase(b) < 0; }
};

namespace OutlookX {

class OEFolderPath {
public:
    // An empty path, the accounts node of no identity when `accounts` is set.
    explicit OEFolderPath(bool accounts = false);
    // Reads a text form: a marker (U+000A for an accounts node, anything else
    // for a folder), then the components separated by U+000E. A separator
    // right at the end adds no empty component.
    explicit OEFolderPath(const CString& text);
    OEFolderPath(const OEFolderPath&) = default;
    OEFolderPath& operator=(const OEFolderPath&) = default;
    virtual ~OEFolderPath() = default;

    void Append(const CString& component);
    // Every component of `other`, in order; this path's flag stays.
    void Append(const OEFolderPath& other);
    // No components, not an accounts node.
    void Clear();
    // The identity's name; empty for a path without components.
    CString GetFirstComponent() const;

    // The components joined by `separator`. With `localise`, an accounts node
    // is its identity, the separator and the accounts node's caption.
    CString Join(char16_t separator, bool localise) const;
    // The marker followed by the components separated by U+000E. There is no
    // escaping: a component holding U+000E or U+000F does not read back.
    CString ToString() const;
    // What the dialogs show: the components separated by "\" (a display form
    // of mail folders, not a file path), an accounts node captioned.
    CString GetDisplayPath() const;

    // By identity (A-Z folded), then the accounts node first, then the
    // components in order, a parent before its children; paths that differ
    // only in the case of A-Z are equivalent.
    bool operator<(const OEFolderPath& other) const;
    // Flag, number of components or a component differ (A-Z folded).
    bool operator!=(const OEFolderPath& other) const;

    bool IsAccounts() const { return accounts_; }
    const std::vector<CString>& Components() const { return components_; }

private:
    std::vector<CString> components_;
    bool accounts_ = false;
};

// The text forms of the paths separated by U+000F; empty for no path.
CString JoinOEFolderPaths(const std::vector<OEFolderPath>& paths);
// The paths a list's text holds, in order. An empty piece is an empty path,
// except after the last separator; an empty text is no path.
std::vector<OEFolderPath> SplitOEFolderPaths(const CString& text);
// Empties `identities`, then puts in the first component of every path.
void CollectFirstComponents(const std::set<OEFolderPath>& paths, std::set<CString, CString_LessNoCase>& identities);

}  // namespace OutlookX
