/*
 * Converts a legacy index in stages. ConvertOldXML accepts only an "items" root; convert then
 * builds a fresh ConversionPlan whose first record is a metadata record. Each legacy item goes
 * through the converter ConvertNode picks, then the new index is written under a staged name, the
 * files moved, the icons copied, the index swapped in and "index.xml" deleted. plan_ and metaData_
 * are shared by these steps for one run; converted_ is filled only when the whole run succeeds.
 */
#include "XMLAdapter.h"

#include <xercesc/dom/DOM.hpp>

#include "FileBackupItemConverter.h"
#include "FolderBackupItemConverter.h"
#include "Outlook97BackupItemConverter.h"
#include "OutlookBackupItemConverter.h"
#include "OutlookExpressBackupItemConverter.h"
#include "StorageInfoOperation.h"
#include "StorageServices.h"
#include "UpgradeStorageOperation.h"
#include "backup/BackupItem.h"
#include "backup/BackupMetaData.h"
#include "backup/FileStorageIndex.h"
#include "platform/files/FileReplace.h"
#include "shared/BackupErrors.h"
#include "shared/Directory.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/Paths.h"
#include "shared/Security.h"
#include "shared/StringUtils.h"
#include "shared/Trace.h"

using namespace xercesc;

namespace old_format_support {
namespace {

// The new index while it is written; the loaders look only at "index_N.dat".
constexpr char16_t kStagedIndexName[] = u"index_1.converting";

// Returns the text before the last slash or backslash, without it: "a/b/c.dat" stops at end 4 and
// gives "a/b"; a path with no separator gives an empty string.
CString folderOf(const CString& path) {
    int end = path.GetLength();
    while (end > 0 && path[end - 1] != u'/' && path[end - 1] != u'\\') --end;
    return path.Left(std::max(0, end - 1));
}

// Depth first: each child goes under `parent`, its own children under the iterator its insert
// returned. The top record passed in is not inserted, only its descendants.
void insertTree(Index::FileStorageIndex& index, const Index::FileStorageIndex::iterator& parent,
                const PlannedRecord& record) {
    for (const auto& child : record.children) insertTree(index, index.insert(parent, child->item.get()), *child);
}

// Replaces an existing target, and with write-through returns only once the move has been flushed
// to disk.
bool replaceFile(const CString& source, const CString& target) {
    return MoveFileExW(Util::ToSystemPath(source), Util::ToSystemPath(target),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

}  // namespace

XMLAdapter::XMLAdapter(std::shared_ptr<Device> device, UpgradeStorageOperation* operation)
    : device_(std::move(device)), operation_(operation), user_(getStorageUserName()) {
    if (!device_ || !isFolderDevice(*device_)) throw ConversionError("[ XMLAdapter ] not a folder device");
}

bool XMLAdapter::ConvertOldXML(DOMDocument* document) {
    const DOMElement* root = document ? document->getDocumentElement() : nullptr;
    // Anything but an "items" root is refused before the storage is touched.
    if (!root || CString(root->getTagName()) != u"items") return false;
    try {
        convert(root);
        return true;
    } catch (const ConversionError& error) {
        trace(u"[ XMLAdapter::ConvertOldXML ] conversion stopped : %S", error.what());
        // Only a ConversionError reaches the operation's error log, under "index.xml"; other
        // std::exceptions and aborts are only traced.
        if (operation_) operation_->logError(u"index.xml", CString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        trace(u"[ XMLAdapter::ConvertOldXML ] catch exception : %S", error.what());
    } catch (const CAbortedException&) {
        trace(u"[ XMLAdapter::ConvertOldXML ] aborted");
    }
    // A failed run reports no converted items, whatever the plan had gathered.
    converted_.clear();
    return false;
}

void XMLAdapter::convert(const DOMElement* root) {
    plan_ = std::make_unique<ConversionPlan>(*device_, user_, operation_);
    // The metadata record is added ahead of every item; metaData_ keeps a raw pointer after
    // ownership moves into the records.
    auto metaData = std::make_unique<BackupMetaData>();
    metaData->init();
    metaData->incomplete = false;
    metaData_ = metaData.get();
    plan_->records.add(std::move(metaData));

    // Matches every descendant named "item", nested ones included, in document order, and each
    // goes under the top-level records.
    DOMNodeList* items = root->getElementsByTagName(u"item");
    for (XMLSize_t i = 0; i < items->getLength(); ++i) {
        const auto* element = static_cast<const DOMElement*>(items->item(i));
        // A node that fails is only traced: the run goes on and the item is not counted as
        // converted.
        if (!ConvertNode(element, plan_->records))
            trace(u"[ XMLAdapter::ConvertOldXML ] Warning! : ConvertNode() returned FALSE at node: %s\n",
                  attributeOf(element, u"name"));
    }

    // The index is staged before any file moves and put in place only after them, and "index.xml"
    // is removed last, so a run stopped earlier still finds the legacy index.
    const CString finalIndex = StorageInfoOperation::getIndexFilePath(device_, user_);
    const CString stagedIndex = device_->getPath({IndexFolder, user_}, kStagedIndexName);
    writeIndex(stagedIndex);
    moveFiles();
    copyIcons();
    if (!replaceFile(stagedIndex, finalIndex)) throw ConversionError("cannot put the new index in place");
    grantEveryoneFullAccess(finalIndex);
    Util::File::Remove(plan_->rootPath(u"index.xml"), false);
    converted_ = plan_->convertedItems;
}

bool XMLAdapter::ConvertNode(const DOMElement* element, PlannedRecord& parent) {
    if (!element) throw std::runtime_error("[ XMLAdapter::ConvertNode ] Invalid parameters (NULL)");
    const CString name = attributeOf(element, u"name");
    const CString isFile = attributeOf(element, u"isFile");
    bool converted = false;
    // Counts the children already there, so that only those the converter adds are dated.
    const size_t before = parent.children.size();
    // "-1" is a file item; "0" is chosen by name prefix, e.g. "///E/..." goes to the Outlook
    // Express converter; any other value is refused.
    if (isFile == u"-1") {
        converted = FileBackupItemConverter(*plan_).Convert(element, parent);
    } else if (isFile != u"0") {
        trace(u"[ XMLAdapter::ConvertNode ] Can't recognize element type : %s", name);
        return false;
    } else if (startsWith(name, u"///O/")) {
        converted = OutlookBackupItemConverter(*plan_).Convert(element, parent);
    } else if (startsWith(name, u"///E/")) {
        converted = OutlookExpressBackupItemConverter(*plan_).Convert(element, parent);
    } else if (startsWith(name, u"///97/")) {
        converted = Outlook97BackupItemConverter(*plan_).Convert(element, parent);
    } else {
        converted = FolderBackupItemConverter(*plan_).Convert(element, parent);
    }
    if (converted) {
        plan_->convertedItems.push_back(attributeOf(element, u"storingName"));
        recordStoredTime(parent, before, ItemConverter::GetBackupTime(element));
    }
    return converted;
}

void XMLAdapter::recordStoredTime(const PlannedRecord& parent, size_t firstNew, int64_t time) {
    // Children that are not BackupItems get no date; each date is keyed by the item's path.
    for (size_t i = firstNew; i < parent.children.size(); ++i)
        if (const auto* item = dynamic_cast<const BackupItem*>(parent.children[i]->item.get()))
            metaData_->setValue(item->path, time);
}

void XMLAdapter::writeIndex(const CString& path) {
    // Clears a staged index left by a stopped run before writing a new one.
    Util::File::Remove(path, true);
    Util::Directory::EnsureDirExists(folderOf(path));
    Index::FileStorageIndex index(path, 1, false);
    insertTree(index, index.root(), plan_->records);
}

void XMLAdapter::moveFiles() {
    ULONGLONG moved = 0;
    for (const ConversionPlan::Move& move : plan_->moves) {
        // Counts moves from 1, so the third move shows "Move : 3".
        if (operation_) operation_->setProgress(++moved, FormatString(u"Move : %d", moved), {});
        Util::Directory::EnsureDirExists(folderOf(move.target));
        // The first failed move stops the run; files moved before it stay under their chunk names.
        if (!replaceFile(move.source, move.target))
            throw ConversionError("cannot move '" + move.source.toUtf8() + "' to '" + move.target.toUtf8() + "'");
        grantEveryoneFullAccess(move.target);
    }
}

void XMLAdapter::copyIcons() {
    for (const ConversionPlan::IconCopy& icon : plan_->icons) {
        // An icon already at the target is kept, and a failed copy is skipped without stopping the
        // run.
        if (Util::File::Exists(icon.target)) continue;
        Util::Directory::EnsureDirExists(folderOf(icon.target));
        if (Util::File::Copy(icon.source, icon.target, true)) grantEveryoneFullAccess(icon.target);
    }
}

}  // namespace old_format_support
