/*
 * Implements ItemPath, a path text plus a flag saying whether it holds the system form. assign and
 * the constructors collapse the text to token form with Util::CollapsePathTokens, and collapsed
 * brings a system-form path back to that form before comparing. Parent, containment and
 * relative-path tests compare characters, folding A-Z only when both paths are special items.
 * getDisplayName maps known prefixes to translated captions.
 */
#include "ItemPath.h"

#include <stdexcept>

#include "ItemCaptions.h"
#include "UsbFlashDrives.h"
#include "platform/devices/Drives.h"
#include "platform/text/TextTranslator.h"

namespace {

bool isSpecial(const CString& path) { return path.view().starts_with(u"///"); }

// Folds ASCII letters only; every other character compares as it is.
char16_t fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

CString folded(CString text) {
    for (int i = 0; i < text.GetLength(); ++i) text.SetAt(i, fold(text[i]));
    return text;
}

// The text by which a path compares: special item paths fold A-Z.
CString comparable(const CString& path) { return isSpecial(path) ? folded(path) : path; }

bool samePrefix(const CString& a, const CString& b, int count) {
    if (a.GetLength() < count || b.GetLength() < count) return false;
    // Folding applies only when both texts begin with "///".
    const bool fold = isSpecial(a) && isSpecial(b);
    for (int i = 0; i < count; ++i)
        if (fold ? ::fold(a[i]) != ::fold(b[i]) : a[i] != b[i]) return false;
    return true;
}

bool endsWith(const CString& text, char16_t c) { return !text.IsEmpty() && text[text.GetLength() - 1] == c; }

// A text that names something in the file system rather than a mail or
// file-type item.
bool isFileSystemPath(const CString& path) {
    if (isSpecial(path)) return false;
    return path.view().starts_with(u"/") || path.view().starts_with(u"%USERPROFILE%") ||
           path.view().starts_with(u"%DESKTOP%") || Util::IsDriveText(path) || Util::IsUncText(path);
}

CString translated(const char16_t* key) { return platform::translateText(key); }

}  // namespace

void ItemPath::assign(const CString& text) {
    path_ = Util::CollapsePathTokens(text);
    systemForm_ = false;
}

ItemPath ItemPath::raw(const CString& text, bool systemForm) {
    ItemPath p;
    p.path_ = text;
    p.systemForm_ = systemForm;
    return p;
}

// Only a system-form path needs collapsing; a stored one already is.
CString ItemPath::collapsed() const { return systemForm_ ? Util::CollapsePathTokens(path_) : path_; }

bool ItemPath::operator==(const ItemPath& other) const {
    return comparable(collapsed()) == comparable(other.collapsed());
}

bool ItemPath::operator<(const ItemPath& other) const {
    return Util::ComparePaths(comparable(collapsed()), comparable(other.collapsed())) < 0;
}

bool ItemPath::isParentOf(const ItemPath& child) const {
    const int n = path_.GetLength(), m = child.path_.GetLength();
    if (n == 0) throw std::invalid_argument("isParentOf: empty parent");
    if (n >= m) return false;
    const char16_t separator = Util::SeparatorOf(path_);
    // A trailing separator on the parent is ignored: for "C:\A\" and "C:\A\B", k is 4 and child
    // character 4 must be the separator. Because n < m, index k always lies inside the child.
    const int k = endsWith(path_, separator) ? n - 1 : n;
    return child.path_[k] == separator && samePrefix(path_, child.path_, k);
}

bool ItemPath::contains(const ItemPath& other) const {
    if (path_.IsEmpty()) return false;
    CString self = collapsed();
    const CString inner = other.collapsed();
    const char16_t separator = Util::SeparatorOf(self);
    if (endsWith(self, separator)) self.Truncate(self.GetLength() - 1);
    const int n = self.GetLength();
    // Strictly inside: a path does not contain itself, and "C:\AB" is not inside "C:\A" because
    // character n must be the separator.
    return inner.GetLength() > n && inner[n] == separator && samePrefix(self, inner, n);
}

CString ItemPath::relativeTo(const ItemPath& parent) const {
    if (!parent.isParentOf(*this)) return CString();
    // Skips the parent and one separator: "C:\A\B" below "C:\A" skips 5 characters and gives "B".
    const int skip = parent.path_.GetLength() + (endsWith(parent.path_, Util::SeparatorOf(parent.path_)) ? 0 : 1);
    return path_.Mid(skip);
}

ItemPath ItemPath::normalized() const { return raw(Util::NormalizePath(collapsed(), true), false); }

ItemPath ItemPath::toSystemPath() const { return raw(Util::NormalizePath(Util::ToSystemPath(path_), true), true); }

void ItemPath::append(const CString& component) {
    const char16_t separator = Util::SeparatorOf(path_);
    if (!path_.IsEmpty() && !endsWith(path_, separator)) path_ += separator;
    path_ += component;
    // After appending, the text is turned into system form and flagged, so comparisons collapse it
    // again.
    path_ = Util::ToSystemPath(path_);
    systemForm_ = true;
}

CString ItemPath::getDisplayName() const {
    const CString p = normalized().path_;
    const auto startsWith = [&p](const char16_t* prefix) { return p.view().starts_with(prefix); };
    // The prefixes are checked in order, so each one wins over the later tests; "///FT/" passes
    // the group text after its six characters to the caption hook.
    if (startsWith(u"///O/")) return translated(u"MsgOutlookFolders");
    if (startsWith(u"///E/")) return platform::translateText(mailClientMessageId(u"MsgOutlookExpressFolders"));
    if (startsWith(u"///97/")) return translated(u"MsgOutlook97Mail");
    if (startsWith(u"///FTC/")) return translated(u"MsgDefaultFileTypes");
    if (startsWith(u"///FT/")) return fileTypeGroupCaption(p.Mid(6));
    // The token is replaced by its caption and the rest is kept: "%USERPROFILE%\x" keeps "\x"
    // after its 13 characters.
    if (startsWith(u"%USERPROFILE%")) return translated(u"MsgMyDocs") + p.Mid(13);
    if (startsWith(u"%DESKTOP%")) return translated(u"MsgMyDesktop") + p.Mid(9);
    if (startsWith(u"///WAB/")) return translated(u"MsgWindowsAddressBookItemName");
    // A file or folder that merely has "Accounts" in its name is shown as itself.
    if (!isFileSystemPath(p) && p.Find(u"Accounts") >= 0)
        return platform::translateText(mailClientMessageId(u"MsgOutlookExpressAccountsItemName"));
    // A drive root shows the drive's label or kind followed by its letter in parentheses, as
    // "<label> (C:)".
    if (isDriveRoot(p)) return getDriveDisplayName(p) + u" (" + p[0] + u":)";
    return p;
}

CString ItemPath::getName(bool display) const { return extractFileName(display ? getDisplayName() : path_); }

CString ItemPath::getExtension() const { return PathParts(path_).ext.Mid(1); }

ItemPath CombinePath(const CString& a, const CString& b) {
    ItemPath p;
    // Joins the two parts with the separator that a's own text uses, then normalizes the result
    // and collapses its tokens.
    p.assign(Util::NormalizePath(a + Util::SeparatorOf(a) + b, true));
    return p;
}

ItemPath CollapsePathVariables(const CString& path) { return ItemPath(path); }

ItemPath ToSystemPath(const CString& path) { return ItemPath(path).toSystemPath(); }

namespace Util {
ItemPath GetParentFolder(const ItemPath& path) {
    const CString parent = GetParentFolder(path.str(), true);
    // The parent of a path in stored form is in stored form: a folder that a
    // token stands for cannot hold a path that is not below the token.
    if (!path.systemForm_) return ItemPath::raw(NormalizePath(parent, true), false);
    // A system-form parent is collapsed by the constructor.
    return ItemPath(parent);
}
}  // namespace Util

CString getDriveDisplayName(const CString& path) {
    // An empty path is looked up as drive "?".
    const char16_t letter = path.IsEmpty() ? u'?' : path[0];
    const CString root = CString(letter) + u":\\";
    char16_t label[MAX_PATH + 1] = {};
    // A non-empty volume label wins; otherwise a USB flash drive is named as such, and then the
    // drive type decides.
    if (GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) && label[0])
        return CString(label);
    if (dialogs::IsUSBFlashDrive(letter)) return translated(u"FlashDisk");
    switch (GetDriveTypeW(root)) {
        case DRIVE_REMOVABLE: return translated(u"MsgFloppy");
        case DRIVE_FIXED: return translated(u"MsgLocalDisk");
        case DRIVE_REMOTE: return translated(u"NetworkDisk");
        case DRIVE_CDROM: return translated(u"CDDVDDrive");
        case DRIVE_RAMDISK: return translated(u"RAMDisk");
        default: return u"Unknown Drive";
    }
}
