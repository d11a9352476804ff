#include "FoldersDBXBackupItem.h"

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

constexpr int32_t kRootFolder = 1;

}  // namespace

void FoldersDBXBackupItem::restore(RestoreOperation* operation, iterator) {
    queueRestore(operation, std::make_unique<TempFileOutputTarget>(Util::GetTempFileName(u"OE"), kDisplayName));
}

void FoldersDBXBackupItem::restoreNotification(RestoreOperation*, BackupOutputTarget* target) {
    BuildFoldersMap(closeFile(target));
    buildPaths();
    finishRestore();
}

void FoldersDBXBackupItem::BuildFoldersMap(const CString& path) {
    folderTree.clear();
    try {
        FileInputSource source(path, kDisplayName);
        const dbx_files::DbxFileHeader header = dbx_files::ReadFileHeader(source);
        if (header.folderCount == 0 || header.folderRoot == 0) return;
        const dbx_files::DbxTree tree(source, header.folderRoot, header.folderCount);
        dbx_files::DbxVisited visited(source.getSize());
        for (uint32_t i = 0; i < tree.count(); ++i) {
            const dbx_files::DbxFolderInfo info(source, tree.getValue(i), &visited);
            const std::optional<std::string_view> name = info.getText(2);
            if (!name) continue;
            const std::optional<std::string_view> fileName = info.getText(3);
            folderTree.emplace(static_cast<int32_t>(info.getValue(1)),
                               FolderRecord{static_cast<int32_t>(info.getValue(0)), FromWindows1252(*name),
                                            fileName ? FromWindows1252(*fileName) : CString()});
        }
    } catch (const dbx_files::DbxException& error) {
        trace(u"[FoldersDBXBackupItem::BuildFoldersMap] <error> Can't parse folders.dbx file for %s identity (%s)",
              identity, error.what());
        throw CEasyException(u"ErrFailedParseDBXFile", u"folders.dbx", identity, true);
    }
}

void FoldersDBXBackupItem::buildPaths() {
    OEFolderPath start;
    start.Append(identity);
    foldersMap = std::make_shared<FoldersMap>();
    std::set<int32_t> visited{kRootFolder};
    walk(kRootFolder, start, visited);
}

// Depth first, each folder before its children, without recursion: a
// damaged file may nest its folders as deep as it is long. A folder index
// is walked once, so a folder filed below itself ends the descent.
void FoldersDBXBackupItem::walk(int32_t parent, const OEFolderPath& path, std::set<int32_t>& visited) {
    struct Level {
        std::multimap<int32_t, FolderRecord>::const_iterator next, end;
        OEFolderPath path;
    };
    std::vector<Level> levels;
    const auto children = folderTree.equal_range(parent);
    levels.push_back({children.first, children.second, path});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.end) {
            levels.pop_back();
            continue;
        }
        const FolderRecord& folder = (level.next++)->second;
        OEFolderPath child = level.path;
        child.Append(folder.name);
        foldersMap->emplace(folder.fileName, child);
        if (!visited.insert(folder.index).second) continue;
        const auto grandchildren = folderTree.equal_range(folder.index);
        levels.push_back({grandchildren.first, grandchildren.second, std::move(child)});
    }
}

}  // namespace OutlookX
