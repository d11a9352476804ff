#include "application/automation/CallerPathCheck.h"

#include <QStringList>
#include <algorithm>

namespace application {

namespace {

constexpr char16_t kAccountsMarker = 0x0A;
constexpr char16_t kFolderMarker = 0x0B;
constexpr char16_t kComponentSeparator = 0x0E;
constexpr char16_t kPathSeparator = 0x0F;

// C0, DEL, C1 and the Unicode line and paragraph separators: none is part
// of a name a user chose, and each one breaks the lines that show it.
bool isControl(QChar c) {
    const char16_t unit = c.unicode();
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029;
}

bool hasControl(const QString& text) {
    return std::any_of(text.begin(), text.end(), isControl);
}

// Names joined by "/", none of them empty, "." or "..", none holding a
// control character.
bool isNamePath(const QString& text) {
    if (text.isEmpty() || hasControl(text)) return false;
    for (const QString& name : text.split(u'/')) {
        if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return false;
    }
    return true;
}

// A file type group ("jpg"): one name, never a path.
bool isFileType(const QString& group) {
    return !group.contains(u'/') && !group.contains(u'|') && isNamePath(group);
}

// "///FTC/" with the chosen groups joined by "|" (empty pieces are skipped,
// as the collection reads it).
bool isFileTypeList(const QString& list) {
    const QStringList groups = list.split(u'|');
    return std::all_of(groups.begin(), groups.end(), [](const QString& g) { return g.isEmpty() || isFileType(g); });
}

// "///O/" alone, or followed by "|" and a folder path for each folder.
bool isOutlookFolderList(const QString& list) {
    if (list.isEmpty()) return true;
    if (!list.startsWith(u'|')) return false;
    const QStringList folders = list.mid(1).split(u'|');
    return std::all_of(folders.begin(), folders.end(), [](const QString& f) { return isNamePath(f); });
}

// One mail store node: its marker, then the identity and the folder names
// joined by U+000E.
bool isMailFolder(const QString& text) {
    if (text.size() < 2 || (text[0] != kAccountsMarker && text[0] != kFolderMarker)) return false;
    const QStringList names = text.mid(1).split(kComponentSeparator);
    return std::all_of(names.begin(), names.end(),
                       [](const QString& n) { return !n.isEmpty() && !n.contains(u'|') && !hasControl(n); });
}

// "///E/" alone, or followed by the nodes joined by U+000F.
bool isMailFolderList(const QString& list) {
    if (list.isEmpty()) return true;
    const QStringList folders = list.split(kPathSeparator);
    return std::all_of(folders.begin(), folders.end(), isMailFolder);
}

struct ItemForm {
    const char16_t* prefix;
    const char* what;
    bool (*rest)(const QString&);
};

bool nothing(const QString& rest) {
    return rest.isEmpty();
}

// "///FTC/" before "///FT/", which it begins with.
constexpr ItemForm kItemForms[] = {
    {u"///O/", "Outlook", isOutlookFolderList}, {u"///E/", "mail store", isMailFolderList},
    {u"///97/", "Outlook 97", nothing},         {u"///WAB/", "address book", nothing},
    {u"///FTC/", "file types", isFileTypeList}, {u"///FT/", "file type", isFileType},
};

QString filePathProblem(const QString& path) {
    if (hasControl(path)) return QStringLiteral("the path holds a control character");
    if (path.contains(u'|'))
        return QStringLiteral("the path \"%1\" holds \"|\": a list where one path is taken").arg(path);
    if (path == QStringLiteral("/")) return {};
    if (!path.startsWith(u'/')) return QStringLiteral("the path \"%1\" is not absolute").arg(path);
    if (path.endsWith(u'/')) return QStringLiteral("the path \"%1\" ends with \"/\"").arg(path);
    for (const QString& component : path.mid(1).split(u'/')) {
        if (component.isEmpty()) return QStringLiteral("the path \"%1\" has an empty component").arg(path);
        if (component == QStringLiteral(".") || component == QStringLiteral(".."))
            return QStringLiteral("the path \"%1\" has a \"%2\" component").arg(path, component);
    }
    return {};
}

}  // namespace

QString CallerPathProblem(const QString& path) {
    for (const ItemForm& form : kItemForms) {
        const QString prefix = QString::fromUtf16(form.prefix);
        if (!path.startsWith(prefix)) continue;
        if (form.rest(path.mid(prefix.size()))) return {};
        // The mail store's separators are control characters: the path is
        // not quoted.
        return QStringLiteral("the item path is no %1 item path as the program writes it")
            .arg(QString::fromLatin1(form.what));
    }
    return filePathProblem(path);
}

}  // namespace application
