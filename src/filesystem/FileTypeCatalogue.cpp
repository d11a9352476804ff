/*
 * Holds fixed tables of the type groups and the helpers built on them. ExpandFileTypeGroup and the
 * captions look groups up exactly. A type list is split on "|" and each part is expanded, and the
 * scan's drive roots come from the platform drive table.
 */
#include "FileTypeCatalogue.h"

#include <exception>
#include <map>

#include "backup/BackupItem.h"
#include "platform/devices/Drives.h"
#include "shared/StringUtils.h"
#include "xml/LangDictionary.h"

namespace {

// Maps a group to its extensions in order; the first one decides the group's icon.
const std::map<CString, std::vector<CString>>& extensionCatalogue() {
    static const std::map<CString, std::vector<CString>> catalogue = {
        {u"jpg", {u"jpg", u"jpeg", u"jpe"}},
        {u"gif", {u"gif"}},
        {u"doc|docx", {u"doc", u"rtf"}},
        {u"ppt|pptx", {u"ppt", u"pps"}},
        {u"txt", {u"txt"}},
        {u"psd", {u"psd"}},
        {u"zip", {u"zip"}},
    };
    return catalogue;
}

// A group without an entry here is shown through the "FTFiles" text with the group inserted.
const std::map<CString, CString>& captionKeys() {
    static const std::map<CString, CString> keys = {
        {u"doc|docx", u"WordCheck"}, {u"xls|xlsx", u"ExcelCheck"}, {u"ppt|pptx", u"PowerPointCheck"},
        {u"jpg", u"JPGCheck"},       {u"gif", u"GIFCheck"},        {u"psd", u"PSDCheck"},
        {u"txt", u"TextCheck"},      {u"zip", u"ZIPCheck"},
    };
    return keys;
}

}  // namespace

std::vector<CString> ExpandFileTypeGroup(const CString& group) {
    const auto found = extensionCatalogue().find(group);
    // "jpg" gives {jpg, jpeg, jpe}, and "png", which is not listed, gives {png}.
    return found == extensionCatalogue().end() ? std::vector<CString>{group} : found->second;
}

CString GetFileTypeGroupCaption(const CString& group) {
    const auto found = captionKeys().find(group);
    if (found != captionKeys().end()) return CLangDictionary::Translate(found->second);
    return FormatString(CLangDictionary::Translate(u"FTFiles"), group);
}

// "///FTC/jpg|txt" becomes "jpg|txt", then the parts "jpg" and "txt", then the set {jpe, jpeg,
// jpg, txt}. The set removes duplicates and keeps the extensions sorted.
std::set<CString> ParseFileTypeList(const CString& text) {
    std::vector<CString> parts;
    tokenize(BackupItem::StripPrefix(text), u'|', parts);
    std::set<CString> extensions;
    for (const CString& part : parts)
        for (const CString& extension : ExpandFileTypeGroup(part)) extensions.insert(extension);
    return extensions;
}

bool IsFileTypeCollectionPath(const CString& path) {
    // A prefix test, so both the whole-collection key and the key of any single file below it
    // match.
    return startsWith(path, u"||///FTC/|*");
}

std::vector<CString> GetScanDriveRoots() {
    std::vector<CString> roots;
    try {
        for (const platform::drives::Drive& drive : platform::drives::driveTable())
            if (platform::drives::isPresent(drive)) roots.push_back(drive.volume.mountPoint);
    } catch (const std::exception&) {
        // A table that fails partway yields no roots rather than only some of them.
        roots.clear();
    }
    return roots;
}
