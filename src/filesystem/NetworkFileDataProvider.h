#pragma once
// The network tree over the share table: the root lists the servers
// (type 1), a server its mounted shares (type 3), a share or a folder below
// one the folders (type 3) and files (type 4) of its mounted folder. Nothing
// is ever mounted, and a share that is not mounted cannot be read, so what
// the share table does not hold is not shown. Links are left out, and so are
// names holding "\", which a UNC text cannot carry.
#include "FileTree.h"

namespace FileTree {

class NetworkFileDataProvider : public IDataProvider {
public:
    // The node is the network root (a node without parent that is not a
    // network node) or a network node. Throws "ErrSystem" when a share's
    // folder cannot be listed.
    void fillChildren(INode& node) override;

    // For the node the dialog makes for the network root. There is no shell
    // network folder to take a name or an icon from: the name is the
    // dictionary's, the icon the icon service's network place (a new small
    // icon the caller destroys; null without one).
    HICON getRootIcon() const;
    CString getRootName() const;
};

}  // namespace FileTree
