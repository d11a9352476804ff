/*
 * Turns a legacy folder item into a tree of planned records: a folder record for each level and,
 * through FileBackupItemConverter::ConvertFile, a file record for each data file. Each level's
 * entries come from listDataEntries, which merges the data folder with its "_hash" digest folder.
 * A file whose data an earlier run already moved therefore still appears through its digests.
 * SubConvert recurses with the same storingName and folderPath and a longer RelativePath, adding
 * children below the record it just added to parent.
 */
#include "FolderBackupItemConverter.h"

#include "FileBackupItemConverter.h"
#include "backup/OSerializer.h"
#include "backup/StorableItemFactory.h"
#include "shared/Trace.h"

namespace old_format_support {
namespace {

void list(const CString& folder, const ConversionPlan& plan, std::map<CString, bool>& entries) {
    // A folder that cannot be listed stops the conversion instead of yielding a partial folder.
    if (!listFolder(plan.join(folder, u"*"), entries))
        throw ConversionError("cannot list the folder '" + folder.toUtf8() + "'");
}

// "name.md5" and "name.crc" stand for the data file "name".
CString dataNameOf(const CString& hashName) {
    for (const char16_t* extension : {u".md5", u".crc"})
        if (hashName.view().ends_with(extension)) return hashName.Left(hashName.GetLength() - 4);
    return {};
}

}  // namespace

std::map<CString, bool> listDataEntries(ConversionPlan& plan, const CString& storingName, const RelativePath& sub) {
    std::map<CString, bool> entries;
    list(plan.rootPath(storingName, sub), plan, entries);
    std::map<CString, bool> hashes;
    list(plan.rootPath(storingName, sub, u"_hash"), plan, hashes);
    // Digest entries only add names the data folder lacks. Example: data {b}, digests {a.md5,
    // a.crc, b.md5} give {a, b}; the second "a" is a duplicate that emplace ignores.
    for (const auto& [name, isFolder] : hashes) {
        const CString dataName = isFolder ? name : dataNameOf(name);
        if (dataName.IsEmpty()) continue;
        const auto [found, added] = entries.emplace(dataName, isFolder);
        // The same name listed as a file on one side and a folder on the other cannot be
        // converted, so it throws.
        if (!added && found->second != isFolder)
            throw ConversionError("'" + dataName.toUtf8() + "' is a file and a folder in '" + storingName.toUtf8() +
                                  "'");
    }
    return entries;
}

bool FolderBackupItemConverter::Convert(const xercesc::DOMElement* element, PlannedRecord& parent) {
    const LegacyItem item = LegacyItem::read(element, "FolderBackupItemConverter::Convert");
    // The top level has an empty sub path, and its icon reference is the storing name.
    return SubConvert(item.storingName, item.name, {}, item.encrypted, item.compressed, item.storingName, parent);
}

bool FolderBackupItemConverter::SubConvert(const CString& storingName, const CString& folderPath,
                                           const RelativePath& sub, bool encrypted, bool compressed,
                                           const CString& iconRef, PlannedRecord& parent) {
    // The top level is named by the item's own name; deeper levels by childPath below it.
    const CString full = sub.empty() ? folderPath : childPath(folderPath, sub);
    CString iconKey = iconRef;
    ConvertIcon(iconKey, lastComponent(full), false);
    DWORD attributes = GetFolderAttributes(storingName, sub);

    // The 'fldr' record: icon key, attributes.
    std::string data;
    // The record data is the icon key followed by the attributes; whatever reads a folder record
    // must take them in this order.
    OSerializer out(data);
    out.ioString(iconKey);
    out.ioInt(attributes);
    std::unique_ptr<StorableItem> record(createItemAs<StorableItem>(FolderItemType, nullptr, false));
    // The factory answers null when no class is registered for the folder type code.
    if (!record) throw ConversionError("no record class for folder items");
    record->setMetaData(data, full);
    // folderRecord is the parent every entry of this level is added to.
    PlannedRecord& folderRecord = parent.add(std::move(record));

    for (const auto& [name, isFolder] : listDataEntries(plan, storingName, sub)) {
        if (!isPlainComponent(name)) continue;
        const RelativePath child = sub.child(name);
        // A sub-folder gets the desktop's folder icon: the top folder's
        // icon file names only the top folder.
        if (isFolder) {
            // Sub-folders and files get an empty icon reference. A failed child is only traced,
            // and this level still returns true.
            if (!SubConvert(storingName, folderPath, child, encrypted, compressed, {}, folderRecord))
                trace(u"[ FolderBackupItemConverter::SubConvert ] fail convert subfolder %s in folder %s", name, full);
        } else if (!FileBackupItemConverter(plan).ConvertFile(storingName, folderPath, child, encrypted, compressed, {},
                                                              folderRecord)) {
            trace(
                u"[ FolderBackupItemConverter::SubConvert ] FileBackupItemConverter::Convert() returns FALSE for "
                u"folder : %s",
                full);
        }
    }
    return true;
}

}  // namespace old_format_support
