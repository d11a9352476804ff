/*
 * Helpers for the backup-item trees. One inserts a row whose item data is a node pointer, several
 * add a picture to an image list and return its index, and one builds a drive's display text. The
 * icon helpers destroy the icon they added, so the image list keeps the only copy.
 */
#include "prettyui/FileTreeItems.h"

#include "platform/devices/Drives.h"
#include "platform_gui/resources/Resources.h"
#include "shared/File.h"
#include "xml/LangDictionary.h"

namespace PrettyUI {

HTREEITEM InsertFileTreeItem(CTreeCtrl& tree, HTREEITEM parent, HTREEITEM after, const CString& text, int image,
                             const FileTree::INode* node, int children) {
    TVINSERTSTRUCTW insert;
    insert.hParent = parent;
    insert.hInsertAfter = after;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    // The structure's text field is not const, but insertion only reads it.
    insert.item.pszText = const_cast<LPWSTR>(text.GetString());
    insert.item.iImage = insert.item.iSelectedImage = image;
    insert.item.lParam = reinterpret_cast<LPARAM>(node);
    // cChildren lets the tree show an expand button before any child row is inserted.
    insert.item.cChildren = children;
    return tree.InsertItem(&insert);
}

int AddIconResource(CImageList& images, UINT id) {
    const HICON icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
    const int index = images.Add(icon);
    DestroyIcon(icon);
    return index;
}

int AddBitmapResource(CImageList& images, UINT id) {
    CBitmap bitmap;
    bitmap.LoadBitmap(id);
    // White pixels of the bitmap become transparent through the mask colour.
    return images.Add(&bitmap, RGB(255, 255, 255));
}

int AddShellIcon(CImageList& images, const CString& path) {
    SHFILEINFOW info;
    // -1 when the shell lookup fails or returns no icon.
    if (!Util::File::GetShellInfo(path, 0, &info, sizeof(info), SHGFI_SMALLICON | SHGFI_ICON) || !info.hIcon) return -1;
    const int index = images.Add(info.hIcon);
    DestroyIcon(info.hIcon);
    return index;
}

int AddOwnedIcon(CImageList& images, HICON icon) {
    if (!icon) return -1;
    const int index = images.Add(icon);
    DestroyIcon(icon);
    return index;
}

CString DriveText(const FileTree::INode& drive) {
    const CString name = drive.getName();
    CString text;
    // A: and B: get the floppy text without querying the volume.
    if (name == u"A:" || name == u"B:") {
        text = CLangDictionary::Translate(u"MsgFloppy");
    } else {
        // The zeroed buffer leaves an empty label when nothing is written, and an empty label
        // falls back to the local-disk text.
        char16_t label[MAX_PATH + 1] = {};
        const CString root = name + u"\\";
        if (GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) && label[0])
            text = label;
        else
            text = CLangDictionary::Translate(u"MsgLocalDisk");
    }
    // Example: label Data, and getPath() giving D:\, make "Data (D:\)".
    return text + u" (" + drive.getPath() + u")";
}

}  // namespace PrettyUI
