/*
 * Keeps the folders in a flat vector where each holds its name and its parent's place, plus a map
 * from message file name to place, in which the first folder given a name keeps it.
 */
#include "FoldersMap.h"

#include <algorithm>

namespace OutlookX {

size_t FoldersMap::add(size_t parent, const CString& name, const CString& fileName) {
    folders_.push_back({name, parent});
    const size_t place = folders_.size() - 1;
    // emplace leaves an existing name alone, so the first folder keeps it; folders without a file
    // share the empty name, held by the first of them.
    files_.emplace(fileName, place);
    return place;
}

OEFolderPath FoldersMap::pathOf(size_t folder) const {
    std::vector<const CString*> names;
    // Names are gathered from the folder up to a top folder, then appended in reverse after the
    // identity.
    for (size_t at = folder; at != kTop; at = folders_[at].parent) names.push_back(&folders_[at].name);
    OEFolderPath path;
    path.Append(identity_);
    std::for_each(names.rbegin(), names.rend(), [&path](const CString* name) { path.Append(*name); });
    return path;
}

}  // namespace OutlookX
