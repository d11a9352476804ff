#pragma once
// One item path as a value: the stored (token) form, except after append,
// which leaves the system form. File-system paths compare exactly; special
// item paths ("///...") compare with A-Z folded; "/" sorts first.
#include "Paths.h"
#include "platform/text/CString.h"

class ItemPath;
namespace Util {
ItemPath GetParentFolder(const ItemPath& path);
}

class ItemPath {
public:
    ItemPath() = default;
    ItemPath(const CString& text) { assign(text); }
    ItemPath(const char16_t* text) { assign(CString(text)); }

    void assign(const CString& text);
    const CString& str() const { return path_; }
    operator const CString&() const { return path_; }
    bool IsEmpty() const { return path_.IsEmpty(); }

    bool operator==(const ItemPath& other) const;
    bool operator<(const ItemPath& other) const;

    // A proper ancestor, by the texts as they are; std::invalid_argument for
    // an empty parent.
    bool isParentOf(const ItemPath& child) const;
    // The other path lies strictly inside this one (both in stored form).
    bool contains(const ItemPath& other) const;
    // The rest of this path below `parent`; empty when it is not below it.
    CString relativeTo(const ItemPath& parent) const;

    ItemPath normalized() const;
    ItemPath toSystemPath() const;
    void append(const CString& component);

    CString getDisplayName() const;
    CString getName(bool display = false) const;
    CString getExtension() const;

private:
    friend ItemPath Util::GetParentFolder(const ItemPath& path);
    static ItemPath raw(const CString& text, bool systemForm);
    CString collapsed() const;

    CString path_;
    bool systemForm_ = false;
};

// The realtime layer's name for the same value.
using PhysicalPath = ItemPath;

ItemPath CombinePath(const CString& a, const CString& b);
ItemPath CollapsePathVariables(const CString& path);
ItemPath ToSystemPath(const CString& path);

// A drive letter's volume label, else what kind of drive it is.
CString getDriveDisplayName(const CString& path);
