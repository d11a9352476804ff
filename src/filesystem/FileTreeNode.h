#pragma once
// The node every file tree is made of: it owns its children, fills them
// through its provider the first time they are needed, and builds paths
// from the names of its ancestors.
#include <memory>
#include <vector>

#include "FileTree.h"

namespace FileTree {

class NodeImpl : public INode {
public:
    NodeImpl(int type, const CString& name);
    NodeImpl(const NodeImpl&) = delete;
    NodeImpl& operator=(const NodeImpl&) = delete;

    int getType() const override { return type_; }
    CString getName() const override { return name_; }
    // The names from below the nearest type-1 ancestor (or from the top)
    // down to this node, the first turned into a system path (a drive name
    // into its mount point); "/" appended for a folder.
    CString getPath() const override;
    CString getTreePath() const override;
    CString getChildPath(const CString& child) const override;
    void setType(int type) override { type_ = type; }
    void setName(const CString& name) override { name_ = name; }
    INode* getChild(int index) override;
    const INode* getChild(int index) const override;
    int getChildCount() override;
    void insertChild(INode* child, int index) override;
    INode* getParent() override { return parent_; }
    const INode* getParent() const override { return parent_; }
    void removeChild(int index) override;
    int getIndex() const override;
    void remove() override;
    INode* findAncestorOfType(int type) override;
    INode* find(const CString& path) override;
    int indexOfChild(const INode* child) const override;
    const INode* find(const CString& path) const override;
    void setDataProvider(IDataProvider* provider) override { provider_ = provider; }
    HICON getIcon() const override { return icon_; }

    // Set by the providers; not owned.
    void setIcon(HICON icon) { icon_ = icon; }
    bool isFilled() const { return filled_; }

protected:
    IDataProvider* dataProvider() const { return provider_; }

private:
    // Asks the provider once; what a failed fill appended is taken away again.
    void fill() const;

    int type_;
    CString name_;
    // Filling is no change anyone can see, so const nodes fill too.
    mutable std::vector<std::unique_ptr<INode>> children_;
    mutable bool filled_ = false;
    INode* parent_ = nullptr;
    IDataProvider* provider_ = nullptr;
    HICON icon_ = nullptr;
};

// `a` and `b` joined by one "/": none is added after a trailing "/" of `a`
// or before a leading "/" of `b`, so nothing is doubled after a root.
CString JoinTreeNames(const CString& a, const CString& b);

}  // namespace FileTree
