#include "LocalFileDataProvider.h"

#include <sys/stat.h>

#include <vector>

#include "FileTreeNode.h"
#include "platform/devices/Drives.h"
#include "platform/files/FindFile.h"
#include "shared/Assertion.h"
#include "shared/EasyException.h"
#include "shared/Paths.h"
#include "shared/ProcessFlags.h"

namespace FileTree {
namespace {

// A path node may be a link (a documents folder moved to another disk): its
// target is listed, and what that holds is again classified without
// following links, so no loop can come of it. Drives and folders came from
// the drive table or a listing and are real folders.
bool isFolder(const INode& node, const CString& path) {
    const DWORD attributes = GetFileAttributesW(Util::NormalizePath(path, false));
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
    return node.getType() == PathNode && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

void LocalFileDataProvider::fillChildren(INode& node) {
    switch (node.getType()) {
        case RootNode:
            fillDrives(node);
            break;
        case PathNode:
        case DriveNode:
        case FolderNode:
            fillFolder(node);
            break;
        case FileNode:
            break;
        default:
            BRIMVEL_ASSERT(false);
    }
}

void LocalFileDataProvider::fillDrives(INode& node) {
    const DWORD present = GetLogicalDrives();
    for (int letter = 0; letter < 26; ++letter)
        if (present & (1u << letter))
            node.insertChild(new NodeImpl(DriveNode, CString(char16_t(u'A' + letter)) + u":"), -1);
}

void LocalFileDataProvider::fillFolder(INode& node) {
    const CString path = node.getPath();
    if (!isFolder(node, path)) throw CEasyException(u"ErrUnknown", true);
    if (observer_) observer_->showFillPath(path);
    if (takeAbortRequest()) throw CEasyException(u"ErrAborted", true);
    std::vector<WIN32_FIND_DATAW> entries;
    if (!platform::listFolderEntries(Util::NormalizePath(path, false), entries)) throw ApiException();
    for (const WIN32_FIND_DATAW& entry : entries) {
        // The listing does not follow links: a link to a folder is a leaf.
        const int type = S_ISDIR(entry.dwReserved1) ? FolderNode : FileNode;
        node.insertChild(new NodeImpl(type, CString(entry.cFileName)), -1);
    }
}

}  // namespace FileTree
