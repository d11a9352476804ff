#pragma once
// A node of the storage tree. Plain nodes are named by file-system names and
// give "/"-joined child paths as NodeImpl does; a special node (a special
// item path such as "///FTC/", or a file-type item) names its children by
// item keys of the storage index ("||///FTC/|///FT/jpg").
#include "FileTreeNode.h"

namespace FileTree {

class StorageInfoNodeImpl : public NodeImpl {
public:
    StorageInfoNodeImpl(int type, const CString& name, bool special = false);

    bool isSpecial() const { return special_; }
    void setSpecial(bool special) { special_ = special; }

    // A special node joins its name and the child as an item key and hands
    // it up; so does a nameless plain node (the whole storage) with a key
    // from below. At the top a key becomes a root key.
    CString getChildPath(const CString& child) const override;

private:
    bool special_;
};

}  // namespace FileTree
