/*
 * Provides the node that file trees are built from, plus helpers to join names and sort children.
 * Each NodeImpl owns its children through unique_ptr and asks its provider for them once, on the
 * first getChild or getChildCount. Paths are built by walking parent links and gluing names with
 * JoinTreeNames. find goes down from a node one child at a time, with nextStep matching the
 * child's name against the front of the remaining path and cutting it off. SortedChildren puts
 * every non-file node before the files, each ordered by ItemPath.
 */
#include "FileTreeNode.h"

#include <algorithm>
#include <stdexcept>

#include "shared/EasyException.h"
#include "shared/ItemPath.h"
#include "shared/Paths.h"

namespace FileTree {
namespace {

// Special item paths start with three slashes, as in "///FT/jpg".
bool isSpecialPath(const CString& name) {
    return name.view().starts_with(u"///");
}

bool endsWithSlash(const CString& text) {
    return !text.IsEmpty() && text[text.GetLength() - 1] == u'/';
}

// Whether `child` names the next step of `path`, which is then cut to what
// follows. A file-system name is one "/"-separated part and compares exactly
// (Linux tells "Data" from "data"). A name that holds "/" (a special item
// path, a whole path in the storage tree, the folder "/") is taken whole; a
// special item path folds A-Z as everywhere else. After a name that ends
// with "/" no separator follows, as JoinTreeNames writes it.
bool nextStep(const CString& child, CString& path, bool& last) {
    // Traces: child "Data" against "Data/x.txt" matches, and the path becomes "x.txt". Child "/"
    // against "/home/a" matches as a whole name ending in "/", and the path becomes "home/a".
    // Child "/home" against "/homer" fails, because path[5] is not "/".
    int length = child.GetLength();
    int next = length;
    if (child.Find(u'/') >= 0) {
        // A path shorter than the name cannot start with it.
        if (path.GetLength() < length) return false;
        const CString head = path.Left(length);
        if (isSpecialPath(child) ? head.CompareNoCase(child) != 0 : head != child) return false;
        if (path.GetLength() > length && !endsWithSlash(child)) {
            if (path[length] != u'/') return false;
            ++next;
        }
    } else {
        const int end = path.Find(u'/');
        length = end < 0 ? path.GetLength() : end;
        if (path.Left(length) != child) return false;
        next = length + 1;
    }
    // The name used up the whole path, so the caller stops at this node.
    last = length == path.GetLength();
    path = last ? CString() : path.Mid(next);
    return true;
}

}  // namespace

// Joining "/" and "home" gives "/home", and "a" and "b" gives "a/b". An empty `a` gives "/" + `b`,
// so a path built from nothing starts with "/".
CString JoinTreeNames(const CString& a, const CString& b) {
    if (endsWithSlash(a) || b.view().starts_with(u"/")) return a + b;
    return a + u"/" + b;
}

NodeImpl::NodeImpl(int type, const CString& name) : type_(type), name_(name) {}

// The chain runs from this node up to the last node below a RootNode-type ancestor, so
// chain.back() is the topmost name. Only that name is turned into a system path.
CString NodeImpl::getPath() const {
    std::vector<const INode*> chain;
    for (const INode* node = this; node && node->getType() != RootNode; node = node->getParent()) chain.push_back(node);
    // Empty when this node is itself of type RootNode.
    if (chain.empty()) return CString();
    CString path = Util::ToSystemPath(chain.back()->getName());
    for (auto node = std::next(chain.rbegin()); node != chain.rend(); ++node)
        path = JoinTreeNames(path, (*node)->getName());
    if (type_ == FolderNode && !endsWithSlash(path)) path += u'/';
    return path;
}

// Every node that has a parent contributes, so only the parentless top is left out. Joining starts
// from an empty string, so a non-empty result starts with "/": top, then "C:", then "Users" gives
// "/C:/Users".
CString NodeImpl::getTreePath() const {
    std::vector<const INode*> chain;
    for (const INode* node = this; node->getParent(); node = node->getParent()) chain.push_back(node);
    CString path;
    for (auto node = chain.rbegin(); node != chain.rend(); ++node) path = JoinTreeNames(path, (*node)->getName());
    return path;
}

// Each ancestor's name, the top one included, is put in front through recursion. For "Users" under
// "C:", getChildPath("a") becomes "Users/a", then "C:/Users/a", and is then joined below the top's
// name.
CString NodeImpl::getChildPath(const CString& child) const {
    const CString text = child.IsEmpty() ? name_ : JoinTreeNames(name_, child);
    return parent_ ? parent_->getChildPath(text) : text;
}

// A node without a provider is never marked filled, so its children are only the ones inserted.
void NodeImpl::fill() const {
    if (filled_ || !provider_) return;
    const size_t before = children_.size();
    try {
        provider_->fillChildren(const_cast<NodeImpl&>(*this));
    } catch (...) {
        // Half a listing would pass for the whole one, since nothing fills a
        // node twice.
        if (children_.size() > before) children_.erase(children_.begin() + static_cast<long>(before), children_.end());
        // filled_ stays false, so a later access asks the provider again.
        throw;
    }
    filled_ = true;
}

// Forwards to the const form so that filling and range checks happen in one place.
INode* NodeImpl::getChild(int index) {
    return const_cast<INode*>(static_cast<const NodeImpl*>(this)->getChild(index));
}

const INode* NodeImpl::getChild(int index) const {
    fill();
    // A null result is the end marker that the loops in find and SortedChildren rely on.
    if (index < 0 || static_cast<size_t>(index) >= children_.size()) return nullptr;
    return children_[static_cast<size_t>(index)].get();
}

int NodeImpl::getChildCount() {
    fill();
    return static_cast<int>(children_.size());
}

void NodeImpl::insertChild(INode* child, int index) {
    // Ownership is taken first, so the child is deleted if either check below throws.
    std::unique_ptr<INode> owned(child);
    auto* node = dynamic_cast<NodeImpl*>(child);
    if (!node) throw std::invalid_argument("FileTree::NodeImpl::insertChild: the child is not a tree node");
    // -1 and the current size both append.
    if (index < -1 || index > static_cast<int>(children_.size())) throw CEasyException(u"Index is out of range", false);
    node->parent_ = this;
    // The child gets its parent's provider but starts unfilled, so it fills on its own first
    // access.
    node->provider_ = provider_;
    const auto at = index == -1 ? children_.end() : children_.begin() + index;
    children_.insert(at, std::move(owned));
}

void NodeImpl::removeChild(int index) {
    if (index < 0 || index >= static_cast<int>(children_.size())) throw CEasyException(u"Index is out of range", false);
    // Erasing destroys the child and its whole subtree.
    children_.erase(children_.begin() + index);
}

int NodeImpl::getIndex() const {
    return parent_ ? parent_->indexOfChild(this) : -1;
}

// Either way this object is destroyed, so the caller must not touch it afterwards.
void NodeImpl::remove() {
    if (parent_)
        parent_->removeChild(getIndex());
    else
        delete this;
}

// The search starts with this node itself.
INode* NodeImpl::findAncestorOfType(int type) {
    for (INode* node = this; node; node = node->getParent())
        if (node->getType() == type) return node;
    return nullptr;
}

INode* NodeImpl::find(const CString& path) {
    return const_cast<INode*>(static_cast<const NodeImpl*>(this)->find(path));
}

// Every getChild call may fill a node on the way down. When several children match a step, the one
// with the lowest index wins.
const INode* NodeImpl::find(const CString& path) const {
    const INode* node = this;
    CString rest = path;
    for (bool last = false; !last;) {
        const INode* next = nullptr;
        for (int i = 0; !next && node->getChild(i); ++i)
            if (nextStep(node->getChild(i)->getName(), rest, last)) next = node->getChild(i);
        if (!next) return nullptr;
        node = next;
    }
    return node;
}

int NodeImpl::indexOfChild(const INode* child) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) return static_cast<int>(i);
    return -1;
}

// The caller owns the returned node until it is inserted below another.
INode* CreateRootNode() {
    return new NodeImpl(RootNode, CString());
}

INode* CreateNode(const CString& path) {
    return new NodeImpl(PathNode, path);
}

// stable_sort keeps children whose names compare equal in their listing order.
std::vector<INode*> SortedChildren(INode& node) {
    std::vector<INode*> children;
    for (int i = 0; i < node.getChildCount(); ++i) children.push_back(node.getChild(i));
    const auto isFile = [](const INode* n) { return n->getType() == FileNode; };
    std::stable_sort(children.begin(), children.end(), [&](const INode* a, const INode* b) {
        if (isFile(a) != isFile(b)) return !isFile(a);
        return ItemPath(a->getName()) < ItemPath(b->getName());
    });
    return children;
}

}  // namespace FileTree
