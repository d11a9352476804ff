// The older item's import of stored mail-store files into the mail store.
#include <algorithm>
#include <string>

#include "FoldersDBXBackupItem.h"
#include "IMessageVisitor.h"
#include "MailIdentities.h"
#include "MessagesDBXBackupItem.h"
#include "OEChangeMonitor.h"
#include "OERestorer.h"
#include "OutlookExpressBackupItem.h"
#include "OutlookExpressMailFolder.h"
#include "backup/BackupStorageInfo.h"
#include "operations/RestoreOperation.h"
#include "shared/EasyException.h"
#include "shared/StringUtils.h"

namespace Outlook {

namespace {

constexpr const char16_t* kFolderTree = u"FoldersTreeFile_SYS";

// What the run report says of a mail file that cannot be read.
CString unreadable(const CString& file, const CString& identity) {
    return CEasyException(u"ErrFailedParseDBXFile", file, identity, true).GetText(true);
}

OutlookX::OEFolderPath folderOf(const CString& identity, const CString& folder) {
    OutlookX::OEFolderPath path;
    path.Append(identity);
    path.Append(folder);
    return path;
}

// A folder tree that cannot be restored or read still reports back, so that
// the other identities' folders are imported once every file has reported;
// its own folders are left out and named.
class FolderTreeFile final : public OutlookX::FoldersDBXBackupItem {
public:
    using FoldersDBXBackupItem::FoldersDBXBackupItem;

    void restoreNotification(RestoreOperation* operation, BackupOutputTarget* target) override {
        try {
            FoldersDBXBackupItem::restoreNotification(operation, target);
        } catch (const CEasyException& error) {
            // Once told, the failure is the import's own.
            if (isRestored()) throw;
            damage = error.GetText(true);
            owner->OnDbxFailed(this);
        }
    }

    void restoreFailed(RestoreOperation* operation) override {
        damage = unreadable(u"Folders.dbx", identityName());
        FoldersDBXBackupItem::restoreFailed(operation);
    }

    CString damage;
};

}  // namespace

// Writes each message into the current target folder unless the folder
// holds it already; the walk always goes on.
class OutlookExpressBackupItem::RestoreVisitor : public OutlookX::IMessageVisitor {
public:
    RestoreVisitor() : restorer(OutlookX::MakeIdentityMap(true)) {}

    bool visit(std::string_view message, uint32_t storeFlags) override {
        OutlookX::MessageHeader header;
        header.key = OEStore::MakeMessageKey(message);
        header.flags = storeFlags;
        header.size = static_cast<uint32_t>(message.size());
        if (restorer.PrepareRestoreMessage(header, OutlookX::OEFolderPath(target)))
            restorer.RestoreMessage(header, message.data());
        return true;
    }

    OutlookX::OERestorer restorer;
    OutlookX::OEFolderPath target;
};

void OutlookExpressBackupItem::RestoreToStore(RestoreOperation* operation, iterator record) {
    // The folders as chosen: one identity's folder does not bring the same
    // name back for another.
    std::set<OutlookX::OEFolderPath> wanted;
    std::set<CString, CString_LessNoCase> identities;
    for (const OutlookX::OEFolderPath& folder : restoreFolders) {
        const std::vector<CString>& parts = folder.Components();
        if (parts.size() < 2) continue;
        wanted.insert(folderOf(parts[0], parts[1]));
        identities.insert(parts[0]);
    }
    m_FoldersDBX.clear();
    m_MessagesDBX.clear();
    foldersFiles.clear();
    messageFiles.clear();
    pending = 0;
    restoreRun = operation;
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    if (!index || record.isEnd()) return;
    for (iterator child = index->begin(index->getIterator(record)); !child.isEnd(); ++child) {
        if (child.getSign() != OutlookExpressFolderType) continue;
        std::vector<CString> parts;
        tokenize(child.getName(), u'/', parts);
        if (parts.size() != 2 || !identities.count(parts[0])) continue;
        const bool tree = parts[1].CompareNoCase(kFolderTree) == 0;
        if (!tree && !wanted.count(folderOf(parts[0], parts[1]))) continue;
        std::shared_ptr<OutlookExpressMailFolder> file(child.createItemAs<OutlookExpressMailFolder>(storage));
        // Without stored data the file would never report back and hold up
        // the import of all the others.
        if (!file || !file->chunk) continue;
        (tree ? m_FoldersDBX : m_MessagesDBX).push_back(file);
    }
    if (m_MessagesDBX.empty()) return;
    for (const auto& file : m_FoldersDBX) {
        const CString name = file->GetSubitemName();
        const auto item =
            std::make_shared<FolderTreeFile>(storage, name.Left(std::max(name.Find(u'/'), 0)), file->chunk.get());
        item->setOwner(this);
        foldersFiles.emplace(item->identityName(), item);
    }
    for (const auto& file : m_MessagesDBX) {
        const std::shared_ptr<OutlookX::MessagesDBXBackupItem> item = file->MakeMessagesDbxItem();
        // Without its identity's folder tree there is no folder to put the
        // messages in.
        if (!foldersFiles.count(item->identityName())) {
            logLeftOut(item->identityName(), item->folderName, unreadable(u"Folders.dbx", item->identityName()));
            continue;
        }
        item->setOwner(this);
        messageFiles.emplace(item->identityName(), item);
    }
    if (messageFiles.empty()) return;
    // Counted as queued: a file the restore refuses to queue never reports.
    for (const auto& [identity, item] : foldersFiles) {
        item->restore(operation, Index::FileStorageIndex::end());
        ++pending;
    }
    for (const auto& [identity, item] : messageFiles) {
        item->restore(operation, Index::FileStorageIndex::end());
        ++pending;
    }
}

void OutlookExpressBackupItem::OnDbxRestored(BackupItem*) {
    if (--pending == 0) RestoreMessages();
}

void OutlookExpressBackupItem::OnDbxFailed(BackupItem*) {
    if (--pending == 0) RestoreMessages();
}

// Each folder file is imported on its own: one that cannot be read leaves
// out only its folder. The mail change monitor is paused, so that a realtime
// backup does not start for what the import writes.
void OutlookExpressBackupItem::RestoreMessages() {
    const OutlookX::OEChangeMonitorRestart paused;
    RestoreVisitor visitor;
    for (const auto& [identity, foldersFile] : foldersFiles) {
        const auto* tree = dynamic_cast<const FolderTreeFile*>(foldersFile.get());
        const CString damage = tree ? tree->damage : CString();
        const std::shared_ptr<OutlookX::FoldersMap> folders = foldersFile->GetFoldersMap();
        const auto [first, last] = messageFiles.equal_range(identity);
        for (auto entry = first; entry != last; ++entry) {
            OutlookX::MessagesDBXBackupItem& messages = *entry->second;
            // The restore named the file it could not bring back.
            if (!messages.isRestored()) continue;
            if (!damage.IsEmpty()) {
                logLeftOut(identity, messages.folderName, damage);
                continue;
            }
            const auto found = folders->files().find(messages.folderFileName);
            if (found == folders->files().end()) {
                logLeftOut(identity, messages.folderName, unreadable(messages.folderFileName, identity));
                continue;
            }
            visitor.target = folders->pathOf(found->second);
            try {
                messages.EnumMessages(visitor);
            } catch (const CEasyException& error) {
                logLeftOut(identity, messages.folderName, error.GetText(true));
            }
        }
    }
}

void OutlookExpressBackupItem::logLeftOut(const CString& identity, const CString& folder, const CString& reason) {
    if (restoreRun) restoreRun->logError(folderOf(identity, folder).GetDisplayPath(), reason);
}

}  // namespace Outlook
