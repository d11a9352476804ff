/*
 * Child paths switch from file-system joins to item-key joins at special nodes.
 */
#include "StorageInfoNode.h"

#include "shared/ItemKey.h"

namespace FileTree {

StorageInfoNodeImpl::StorageInfoNodeImpl(int type, const CString& name, bool special)
    : NodeImpl(type, name), special_(special) {}

// A key climbs parent by parent, each special or named node prefixing its name, until the top
// makes it a root key.
CString StorageInfoNodeImpl::getChildPath(const CString& child) const {
    if (!special_ && !ItemKey::hasLeadingBar(child)) return NodeImpl::getChildPath(child);
    const CString key = special_ || !getName().IsEmpty() ? ItemKey::join(getName(), child) : child;
    if (const INode* parent = getParent()) return parent->getChildPath(key);
    return ItemKey::toRootKey(key);
}

}  // namespace FileTree
