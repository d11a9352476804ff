#pragma once
// A node of the network tree: a server, a share or something below a share,
// known by its UNC text ("\\server\share\dir"), which Util::ToSystemPath maps
// to the folder where the share is mounted.
#include "FileTreeNode.h"

namespace FileTree {

class NetworkNodeImpl : public NodeImpl {
public:
    // Takes ownership of the icon (may be null).
    NetworkNodeImpl(int type, const CString& name, const CString& uncText, HICON icon);
    ~NetworkNodeImpl() override;

    // The normalised UNC text; it does not depend on the ancestors.
    CString getPath() const override;
    const CString& uncText() const { return uncText_; }

private:
    CString uncText_;
};

}  // namespace FileTree
