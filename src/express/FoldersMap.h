#pragma once
// The folders of an identity's "Folders.dbx" as the walk from the root
// reaches them, each knowing only its name and its parent, and for each
// message file name the first folder reached with it. A folder's path is
// built when it is asked for, so a deep tree costs no more than its folders.
#include <cstddef>
#include <map>
#include <vector>

#include "shared/OEFolderPath.h"

namespace OutlookX {

class FoldersMap {
public:
    // The parent of a folder right below the identity.
    static constexpr size_t kTop = static_cast<size_t>(-1);

    explicit FoldersMap(const CString& identity = {}) : identity_(identity) {}

    // Adds a folder below `parent` (kTop, or a place `add` answered) and
    // answers its place. The file name stays with the first folder given it.
    size_t add(size_t parent, const CString& name, const CString& fileName);
    // The identity, then the names from the top folder down to `folder`.
    OEFolderPath pathOf(size_t folder) const;
    // By file name as written (case-sensitive), the place of its folder.
    const std::map<CString, size_t>& files() const { return files_; }

private:
    struct Folder {
        CString name;
        size_t parent;
    };

    CString identity_;
    std::vector<Folder> folders_;
    std::map<CString, size_t> files_;
};

}  // namespace OutlookX
