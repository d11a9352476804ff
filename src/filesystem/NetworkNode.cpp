/*
 * Network nodes keep their UNC text and own their icon, destroying it with the node; the path is
 * the normalized UNC text alone.
 */
#include "NetworkNode.h"

#include "platform/shell/IconProvider.h"
#include "shared/Paths.h"

namespace FileTree {

NetworkNodeImpl::NetworkNodeImpl(int type, const CString& name, const CString& uncText, HICON icon)
    : NodeImpl(type, name), uncText_(uncText) {
    setIcon(icon);
}

NetworkNodeImpl::~NetworkNodeImpl() {
    if (getIcon()) DestroyIcon(getIcon());
}

CString NetworkNodeImpl::getPath() const {
    return Util::NormalizePath(uncText_, false);
}

}  // namespace FileTree
