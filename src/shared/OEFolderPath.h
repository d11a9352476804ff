#pragma once
// A node of the Outlook Express / Windows Mail store as the user picks it:
// an identity followed by the folder names down to a folder, or the accounts
// node of an identity. Its text form is how mail folder selections travel
// through the program (settings, the "///E/" item path, the dialogs). It
// lives here, below the mail and realtime areas, because both keep it.
#include <vector>

#include "platform/CString.h"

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

    // The marker followed by the components separated by U+000E. There is no
    // escaping: a component holding U+000E or U+000F does not read back.
    CString ToString() const;

    // By identity (A-Z folded), then the accounts node first, then the
    // components in order, a parent before its children; paths that differ
    // only in the case of A-Z are equivalent.
    bool operator<(const OEFolderPath& other) const;

    bool IsAccounts() const { return accounts_; }
    const std::vector<CString>& Components() const { return components_; }

private:
    std::vector<CString> components_;
    bool accounts_ = false;
};

// The text forms of the paths separated by U+000F; empty for no path.
CString JoinOEFolderPaths(const std::vector<OEFolderPath>& paths);

}  // namespace OutlookX
