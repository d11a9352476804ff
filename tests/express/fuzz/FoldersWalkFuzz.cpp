/*
 * Parses the input as a folders file through the item's map and path building; a thrown
 * CEasyException ends the run quietly, and on success the path of every mapped folder is asked
 * for.
 */
#include "FoldersWalkFuzz.h"

#include "backup/MemoryInputSource.h"
#include "express/FoldersDBXBackupItem.h"
#include "shared/EasyException.h"

void fuzzFoldersWalk(const uint8_t* data, size_t size) {
    MemoryInputSource file(data, size);
    OutlookX::FoldersDBXBackupItem item(nullptr, u"Identity", nullptr);
    try {
        item.BuildFoldersMap(file);
        item.BuildPaths();
    } catch (const CEasyException&) {
        return;
    }
    const std::shared_ptr<OutlookX::FoldersMap> folders = item.GetFoldersMap();
    for (const auto& [fileName, folder] : folders->files()) folders->pathOf(folder);
}
