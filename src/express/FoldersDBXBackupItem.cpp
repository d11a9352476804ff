/*
 * Restores a stored "Folders.dbx" into a temporary file, reads its folder records into a multimap
 * keyed by parent index, and walks that tree from the root into a FoldersMap. restoreNotification
 * runs the steps in order: close the file, read the records, build the paths, then tell the owner.
 * A parse error traces and throws before the owner hears of it.
 */
#include "FoldersDBXBackupItem.h"

#include <set>
#include <vector>

#include "Windows1252.h"
#include "backup/FileInputSource.h"
#include "backup/FileOutputTarget.h"
#include "dbx/DbxException.h"
#include "dbx/DbxFileHeader.h"
#include "dbx/DbxFolderInfo.h"
#include "dbx/DbxTree.h"
#include "dbx/DbxVisited.h"
#include "shared/EasyException.h"
#include "shared/TempFiles.h"
#include "shared/Trace.h"

namespace OutlookX {
namespace {

// The index whose children are the top folders below the identity.
constexpr int32_t kRootFolder = 1;

}  // namespace

FoldersDBXBackupItem::FoldersDBXBackupItem(BackupStorageInfo* storage, const CString& identityName,
                                           FileChunk* storedData)
    : DbxFileItem(storage, identityName, u"Folders.dbx", storedData),
      foldersMap(std::make_shared<FoldersMap>(identityName)) {}

void FoldersDBXBackupItem::restore(RestoreOperation* operation, iterator) {
    queueRestore(operation, std::make_unique<TempFileOutputTarget>(Util::GetTempFileName(u"OE"), kDisplayName));
}

void FoldersDBXBackupItem::restoreNotification(RestoreOperation*, BackupOutputTarget* target) {
    // BuildPaths reads the tree BuildFoldersMap fills, and the owner reads the map, so
    // finishRestore comes last; a throw on the way leaves the item unrestored.
    BuildFoldersMap(closeFile(target));
    BuildPaths();
    finishRestore();
}

void FoldersDBXBackupItem::BuildFoldersMap(const CString& path) {
    FileInputSource file(path, kDisplayName);
    BuildFoldersMap(file);
}

void FoldersDBXBackupItem::BuildFoldersMap(BackupInputSource& file) {
    // Clearing keeps a second read from mixing with the first.
    folderTree.clear();
    try {
        const dbx_files::DbxFileHeader header = dbx_files::ReadFileHeader(file);
        // A file without folders leaves the tree empty, and the map then holds no folders.
        if (header.folderCount == 0 || header.folderRoot == 0) return;
        const dbx_files::DbxTree tree(file, header.folderRoot, header.folderCount);
        dbx_files::DbxVisited visited(file.getSize());
        for (uint32_t i = 0; i < tree.count(); ++i) {
            // One visited set serves every record, sized by the file.
            const dbx_files::DbxFolderInfo info(file, tree.getValue(i), &visited);
            const std::optional<std::string_view> name = info.getText(2);
            // A record without a name is left out of the tree.
            if (!name) continue;
            const std::optional<std::string_view> fileName = info.getText(3);
            // Value 1 is the key the tree groups by; value 0 is the folder's own index, which its
            // children carry as their key.
            folderTree.emplace(static_cast<int32_t>(info.getValue(1)),
                               FolderRecord{static_cast<int32_t>(info.getValue(0)), FromWindows1252(*name),
                                            fileName ? FromWindows1252(*fileName) : CString()});
        }
    } catch (const dbx_files::DbxException& error) {
        // A damaged file ends as the one error the caller handles.
        fail(error.what());
    }
}

// Depth first, each folder before its children, without recursion. Only the
// levels on the way down are kept, each as its place in the map, so time and
// memory follow the number of folders however deep they nest.
void FoldersDBXBackupItem::BuildPaths() {
    struct Level {
        std::multimap<int32_t, FolderRecord>::const_iterator next, end;
        size_t place;
    };
    // A fresh map replaces any earlier one.
    foldersMap = std::make_shared<FoldersMap>(identity);
    // The root counts as visited, so a folder claiming its index is added but not descended into.
    std::set<int32_t> visited{kRootFolder};
    std::vector<Level> levels;
    const auto top = folderTree.equal_range(kRootFolder);
    levels.push_back({top.first, top.second, FoldersMap::kTop});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.end) {
            levels.pop_back();
            continue;
        }
        // The iterator moves on before any push, since the push may reallocate `levels` and leave
        // `level` dangling.
        const FolderRecord& folder = (level.next++)->second;
        // levels.size() is the depth of this folder: 1 for a top folder, so a folder at depth 131
        // fails.
        if (levels.size() > kMaxFolderDepth) fail("folders nested deeper than a mail store holds");
        // A folder is added before the visited check, so one met again appears once more, without
        // its children.
        const size_t place = foldersMap->add(level.place, folder.name, folder.fileName);
        if (!visited.insert(folder.index).second) continue;
        const auto children = folderTree.equal_range(folder.index);
        levels.push_back({children.first, children.second, place});
    }
}

void FoldersDBXBackupItem::fail(const char* reason) const {
    trace(u"[FoldersDBXBackupItem::BuildFoldersMap] <error> Can't parse folders.dbx file for %s identity (%s)", identity,
          reason);
    // The trace is written first, then the throw.
    throw CEasyException(u"ErrFailedParseDBXFile", u"folders.dbx", identity, true);
}

}  // namespace OutlookX
