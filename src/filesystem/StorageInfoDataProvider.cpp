#include "StorageInfoDataProvider.h"

#include <memory>
#include <stdexcept>

#include "StorageInfoNode.h"
#include "backup/BackupItem.h"
#include "backup/BackupStorageInfo.h"
#include "operations/StorageInfoOperation.h"
#include "operations/StorageServices.h"
#include "shared/Assertion.h"
#include "shared/EasyException.h"
#include "shared/Paths.h"
#include "shared/ProcessFlags.h"

namespace FileTree {
namespace {

using Record = Index::FileStorageIndex::iterator;

bool isLeaf(DWORD type) {
    return type == FileItemType || type == VersionedFileItemType;
}

CString lastComponent(const CString& path) {
    const CString normalized = Util::NormalizePath(path, true);
    return normalized == u"/" || normalized.IsEmpty() ? normalized : extractFileName(normalized);
}

void giveIcon(INode& node, HICON icon) {
    if (auto* impl = dynamic_cast<NodeImpl*>(&node)) impl->setIcon(icon);
}

// The record's item, or null for a record that is no stored item.
std::unique_ptr<BackupItem> itemOf(const Record& record, BackupStorageInfo& info) {
    return std::unique_ptr<BackupItem>(record.createItemAs<BackupItem>(&info));
}

}  // namespace

void StorageInfoDataProvider::fillChildren(INode& node) {
    const int type = node.getType();
    BRIMVEL_ASSERT(type == PathNode || type == DriveNode || type == FolderNode || type == FileNode);
    bool readFailed = false;
    {
        std::shared_ptr<Device> device;
        const CachedStorageInfo loader = StorageInfoOperation::GetCached(device, getStorageUserName(), nullptr, false);
        BackupStorageInfo* info = loader ? loader->getStorageInfo() : nullptr;
        if (!info || !info->getIndex()) return;
        try {
            fillFrom(*info, node);
        } catch (const std::runtime_error&) {
            // The index is read in place, so a medium that went away shows
            // as a failed read (or as links that lead nowhere).
            readFailed = true;
        }
    }
    // Only once the hold on the loader is gone: dropping waits for readers.
    if (readFailed) {
        StorageInfoOperation::DropCached();
        throw CEasyException(u"ErrOpenStorage", true);
    }
}

void StorageInfoDataProvider::fillFrom(BackupStorageInfo& info, INode& node) {
    Index::FileStorageIndex& index = *info.getIndex();
    // Child paths are index keys also below special items, where the
    // file-system path of a node names nothing in the index.
    const CString key = node.getChildPath(CString());
    if (node.getType() != FileNode) {
        if (observer_) observer_->showFillPath(key);
        if (takeAbortRequest()) throw CEasyException(u"ErrAborted", true);
    }
    const Record record = index.find(key);
    if (record.isEnd()) return;
    if (const auto item = itemOf(record, info)) giveIcon(node, item->getIcon());
    if (node.getType() == FileNode || isLeaf(record.getSign())) return;

    // A top-level record is known only by its whole path.
    const bool top = record == index.root();
    for (Record child = index.begin(record); !child.isEnd(); ++child) {
        const auto item = itemOf(child, info);
        if (!item) continue;
        const DWORD itemType = item->getType();
        const bool special = !BackupItem::HasNoPrefix(item->path) || itemType == FileTypeItemType;
        auto created = std::make_unique<StorageInfoNodeImpl>(
            isLeaf(itemType) ? FileNode : FolderNode, special || top ? item->path : lastComponent(item->path), special);
        created->setIcon(item->getIcon());
        node.insertChild(created.release(), -1);
    }
}

}  // namespace FileTree
