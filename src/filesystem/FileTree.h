#pragma once
// The trees of folders and files the pickers and the storage browser show.
// Nothing is built in advance: a node asks its data provider for its
// children the first time someone needs them, so a tree control that walks
// the model through getChildCount and getChild fills only what it shows.
//
// File-system paths are native POSIX paths: names are joined with "/" (a
// name may hold "\"), and the path of a folder node ends with "/" so that
// callers can tell folders from files by it.
#include <vector>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

namespace FileTree {

enum NodeType : int {
    // Stands for the full path given as its name; listed like a folder.
    PathNode = 0,
    // A root or container that is not part of a path: the computer (whose
    // children are the drives), a network server.
    RootNode = 1,
    // A drive, named by its letter and a colon.
    DriveNode = 2,
    FolderNode = 3,
    // Never has children.
    FileNode = 4,
};

class INode;

class IDataProvider {
public:
    virtual ~IDataProvider() = default;
    // Appends the node's children (insertChild at -1). A provider that
    // throws leaves the node unfilled, so the next expansion asks again.
    virtual void fillChildren(INode& node) = 0;
};

// Told of every folder (or storage key) just before a provider lists it, so
// that a dialog can show how far the filling has come.
class IFillObserver {
public:
    virtual ~IFillObserver() = default;
    virtual void showFillPath(const CString& path) = 0;
};

class INode {
public:
    // Deletes the children.
    virtual ~INode() = default;
    virtual int getType() const = 0;
    virtual CString getName() const = 0;
    // The file-system path of the node; a folder's ends with "/".
    virtual CString getPath() const = 0;
    // The names from below the topmost node down to this one, each after a "/".
    virtual CString getTreePath() const = 0;
    // The key of a child name: every ancestor's name, top first, then the
    // child (none when empty).
    virtual CString getChildPath(const CString& child) const = 0;
    virtual void setType(int type) = 0;
    virtual void setName(const CString& name) = 0;
    // These fill the children first when that has not been done yet; null
    // for an index outside the children.
    virtual INode* getChild(int index) = 0;
    virtual const INode* getChild(int index) const = 0;
    virtual int getChildCount() = 0;
    // Takes ownership of the child, which gets this node as parent and this
    // node's provider; inserted before index, or appended for -1. Any other
    // index outside the children throws "Index is out of range" and deletes
    // the child.
    virtual void insertChild(INode* child, int index) = 0;
    virtual INode* getParent() = 0;
    virtual const INode* getParent() const = 0;
    // Deletes the child; CEasyException "Index is out of range" for an index
    // outside the children.
    virtual void removeChild(int index) = 0;
    // The position in the parent; -1 without parent.
    virtual int getIndex() const = 0;
    // Removes the node from its parent, deleting it; a top node deletes itself.
    virtual void remove() = 0;
    // This node or its nearest ancestor of the type; null when none is.
    virtual INode* findAncestorOfType(int type) = 0;
    // Descends along the "/"-separated names (empty ones kept); a special item
    // path is one name although it holds "/". Null when a name matches no
    // child. File-system names compare exactly, special item paths with A-Z
    // folded.
    virtual INode* find(const CString& path) = 0;
    // -1 when the node is not a child of this one.
    virtual int indexOfChild(const INode* child) const = 0;
    virtual const INode* find(const CString& path) const = 0;
    // Not owned; must outlive the tree.
    virtual void setDataProvider(IDataProvider* provider) = 0;
    virtual HICON getIcon() const = 0;
};

// A new computer root (type 1, no name) and a new node for a full path
// (type 0). The caller owns the node: it deletes it or calls remove().
INode* CreateRootNode();
INode* CreateNode(const CString& path);

// The node's children as the pickers list them: folders before files, each
// in path order of their names.
std::vector<INode*> SortedChildren(INode& node);

}  // namespace FileTree
