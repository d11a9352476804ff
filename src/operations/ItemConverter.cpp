/*
 * Reads a legacy item's XML attributes and gathers the file, folder and icon data its conversion
 * needs, through the shared ConversionPlan. The plan supplies the old-storage paths and collects
 * the icon copies to be made. LegacyItem::read parses one element and rejects a storing name that
 * is not one plain name. The converter methods then query the file system under the plan's root
 * and fall back to default values, rather than throwing, when a file cannot be read.
 */
#include "ItemConverter.h"

#include <cstdio>
#include <string>

#include "backup/FileInputSource.h"
#include "backup/IconStorage.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/Trace.h"

using namespace xercesc;

namespace old_format_support {

CString attributeOf(const DOMElement* element, const char16_t* name) {
    return CString(element->getAttribute(name));
}

LegacyItem LegacyItem::read(const DOMElement* element, const char* caller) {
    if (!element) throw std::runtime_error(std::string("[ ") + caller + " ] Invalid (NULL) parameters");
    LegacyItem item;
    item.name = attributeOf(element, u"name");
    item.storingName = attributeOf(element, u"storingName");
    // A flag counts as set only for the exact text "-1"; any other value, or a missing attribute,
    // reads as false.
    item.compressed = attributeOf(element, u"compress") == u"-1";
    item.encrypted = attributeOf(element, u"encrypt") == u"-1";
    item.backupTime = ItemConverter::GetBackupTime(element);
    item.additionalInfo = attributeOf(element, u"additionalInfo");
    // Checked after every field is read so the error can name the item; the storing name is later
    // joined to the plan's root path.
    if (!isPlainComponent(item.storingName))
        throw ConversionError("[ " + std::string(caller) + " ] unusable storing name '" + item.storingName.toUtf8() +
                              "' of item '" + item.name.toUtf8() + "'");
    return item;
}

DWORD ItemConverter::GetFileAttributes(const CString& storingName, const RelativePath& name, const CString& chunkName,
                                       FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
    CString path = plan.rootPath(storingName, name);
    // Data that no longer sits under its old path is looked for as the chunk file it was moved to.
    if (!Util::File::Exists(path)) path = plan.chunkPath(chunkName);
    try {
        Util::File file(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
        // A file that opens but whose times cannot be read gets all three times zeroed; only a
        // thrown error leaves them untouched.
        if (!file.GetTime(creation, lastAccess, lastWrite)) *creation = *lastAccess = *lastWrite = FILETIME{};
        file.Close();
        return Util::File::GetAttributes(path);
    } catch (const CEasyException& error) {
        trace(u"[ ItemConverter::GetFileAttributes ] Can't get file attributes, error = %s", error.GetText(true));
        return FILE_ATTRIBUTE_ARCHIVE;
    }
}

DWORD ItemConverter::GetFolderAttributes(const CString& storingName, const RelativePath& subPath) {
    try {
        const DWORD attributes = Util::File::GetAttributes(plan.rootPath(storingName, subPath));
        // INVALID_FILE_ATTRIBUTES falls through to the plain directory attribute, just as a thrown
        // error does.
        if (attributes != INVALID_FILE_ATTRIBUTES) return attributes;
    } catch (const CEasyException& error) {
        trace(u"[ ItemConverter::GetFolderAttributes ] Can't get folder attributes, error = %s", error.GetText(true));
    }
    return FILE_ATTRIBUTE_DIRECTORY;
}

int64_t ItemConverter::GetBackupTime(const DOMElement* element) {
    if (!element) throw std::runtime_error("[ ItemConverter::GetBackupTime ] pOldFormattedElement pointer is NULL");
    unsigned int value = 0;
    // Example: "5F5E1000" gives 1600000000. Any text that sscanf cannot read as hexadecimal,
    // including a missing attribute, gives 0.
    if (std::sscanf(attributeOf(element, u"storeTime").toUtf8().c_str(), "%X", &value) != 1) return 0;
    return static_cast<int64_t>(value);
}

void ItemConverter::ConvertIcon(CString& iconKey, const CString& fileName, bool isFile) {
    try {
        if (!iconKey.IsEmpty()) {
            const CString source = plan.rootPath(iconKey + u".dat");
            // Cleared first, so a missing, empty or unreadable icon file leaves the key empty for
            // the desktop lookup below; a thrown error leaves it empty.
            iconKey.Empty();
            if (Util::File::Exists(source)) {
                FileInputSource file(source, {});
                std::vector<BYTE> bytes(file.getSize());
                if (!bytes.empty() && file.read(bytes.data(), bytes.size(), 0)) {
                    iconKey = iconStorage().addIconData(bytes);
                    // The copy into the icons folder is only recorded in the plan here; this
                    // method copies nothing.
                    plan.icons.push_back({source, plan.iconPath(iconKey)});
                }
            }
        }
        // Also reached with an empty key on entry, so an item without any icon file still gets the
        // desktop's icon.
        if (iconKey.IsEmpty() && !fileName.IsEmpty())
            iconKey = iconStorage().getFileIconKey(fileName, isFile ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_DIRECTORY);
    } catch (...) {
        trace(u"[ ItemConverter::ConvertIcon ] no icon for %s", fileName);
    }
}

}  // namespace old_format_support
