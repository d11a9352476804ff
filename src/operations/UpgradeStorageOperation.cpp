/*
 * Converts an old-format storage on a folder device. It reads the legacy `index.xml` from the
 * storage root into a temporary file and parses it. It then creates the user storages and lets
 * `XMLAdapter` convert the items. Only after a successful conversion are the old per-item files
 * removed and the device's storage format forgotten. The caller's flag reports the outcome, and
 * errors in the clean-up are traced rather than thrown.
 */
#include "UpgradeStorageOperation.h"

#include <map>

#include "ConversionPlan.h"
#include "StorageServices.h"
#include "XMLAdapter.h"
#include "backup/FileOutputTarget.h"
#include "shared/Directory.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/Trace.h"
#include "xml/LangDictionary.h"
#include "xml/XmlDocument.h"

namespace {

// Any regular file below the folder, or a folder that cannot be looked
// through (which then counts as holding one).
bool holdsFile(const CString& folder, const old_format_support::ConversionPlan& plan) {
    std::map<CString, bool> entries;
    // A folder that cannot be listed counts as holding a file, so it is kept. A tree of only empty
    // subfolders gives false.
    if (!old_format_support::listFolder(plan.join(folder, u"*"), entries)) return true;
    for (const auto& [name, isFolder] : entries)
        if (!isFolder || holdsFile(plan.join(folder, name), plan)) return true;
    return false;
}

}  // namespace

UpgradeStorageOperation::UpgradeStorageOperation(std::shared_ptr<Device> device, const CString&, const CString&,
                                                 const CString&, const CString&, bool, bool, bool* upgraded)
    : ChunkOperation(std::move(device), CString()), upgraded_(upgraded) {
    // Cleared here too, so the caller sees false when `execute` never runs.
    if (upgraded_) *upgraded_ = false;
}

void UpgradeStorageOperation::execute() {
    bool result = false;
    if (upgraded_) *upgraded_ = false;
    if (!device || !isFolderDevice(*device)) throw CEasyException(u"Error occured during format conversion", false);

    TempFileOutputTarget legacyIndex;
    StatusGuard status(*this, CLangDictionary::Translate(u"MsgRestoringIndex"));
    checkAborted();
    // If the device does not open, the upgrade ends with the flag still false.
    if (!device->open(this)) return;
    if (device->restoreFile(u"index.xml", &legacyIndex, nullptr, nullptr, {StorageRoot, {}}, nullptr)) {
        // Closed before the file is parsed by its name.
        legacyIndex.close();
        const xml::DocumentPtr document = xml::parseFile(legacyIndex.fileName());
        if (document) {
            device->createUserStorage(profile);
            const CString user = getStorageUserName();
            // A second user storage is made only when the storage user differs from the profile.
            if (user != profile) device->createUserStorage(user);
            old_format_support::XMLAdapter adapter(device, this);
            result = adapter.ConvertOldXML(document.get());
            if (result) DeleteOldFormatGarbage(adapter.convertedItems());
        }
    }
    // Closed whether the conversion succeeded or not.
    device->close(this, true, false);
    if (result) device->forgetStorageFormat();
    if (upgraded_) *upgraded_ = result;
}

void UpgradeStorageOperation::DeleteOldFormatGarbage(const std::vector<CString>& convertedItems) {
    setProgress(0, u"Delete old files...", {});
    try {
        const old_format_support::ConversionPlan plan(*device, {}, this);
        for (const CString& storingName : convertedItems) {
            // For each converted item, this removes its `_hash` tree and its `.dat` file. The data
            // folder is removed only when no regular file is left below it.
            Util::Directory::RemoveTree(plan.rootPath(storingName + u"_hash"), false);
            const CString icon = plan.rootPath(storingName + u".dat");
            if (Util::File::Exists(icon)) Util::File::Remove(icon, false);
            const CString data = plan.rootPath(storingName);
            if (Util::File::Exists(data) && !holdsFile(data, plan)) Util::Directory::RemoveTree(data, false);
        }
    } catch (const CEasyException& error) {
        // An error stops the clean-up of the remaining items, but the upgrade still counts as
        // done.
        trace(u"[ UpgradeStorageOperation::DeleteOldFormatGarbage ] catch CEasyException,\nerror message = %s",
              error.GetText(true));
    }
}
