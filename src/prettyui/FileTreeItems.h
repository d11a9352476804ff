#pragma once
// What the trees of items to back up share when they show file-tree nodes:
// their rows, pictures and drive texts.
#include "filesystem/FileTree.h"
#include "platform_gui/gdi/ImageList.h"
#include "platform_gui/ui/CTreeCtrl.h"

namespace PrettyUI {

// A row whose data is the node (null for fixed rows).
HTREEITEM InsertFileTreeItem(CTreeCtrl& tree, HTREEITEM parent, HTREEITEM after, const CString& text, int image,
                             const FileTree::INode* node, int children);
// The picture's index in the list; -1 when the icon service has none.
int AddIconResource(CImageList& images, UINT id);
int AddBitmapResource(CImageList& images, UINT id);
int AddShellIcon(CImageList& images, const CString& path);
// Takes a new icon (destroyed here); -1 for null.
int AddOwnedIcon(CImageList& images, HICON icon);
// The volume's label, or the local-disk text, then " (" + its path + ")".
CString DriveText(const FileTree::INode& drive);

}  // namespace PrettyUI
