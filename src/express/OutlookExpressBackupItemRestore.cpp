// The older item's import of stored mail-store files into the mail store.
#include <string>

#include "FoldersDBXBackupItem.h"
#include "IMessageVisitor.h"
#include "MailIdentities.h"
#include "MessagesDBXBackupItem.h"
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
    std::set<CString, CString_LessNoCase> identities;
    std::set<CString, CString_LessNoCase> names{kFolderTree};
    for (const OutlookX::OEFolderPath& folder : restoreFolders) {
        const std::vector<CString>& parts = folder.Components();
        if (parts.size() < 2) continue;
        identities.insert(parts[0]);
        names.insert(parts[1]);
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
        if (parts.size() != 2 || !identities.count(parts[0]) || !names.count(parts[1])) continue;
        std::shared_ptr<OutlookExpressMailFolder> file(child.createItemAs<OutlookExpressMailFolder>(storage));
        // Without stored data the file would never report back and hold up
        // the import of all the others.
        if (!file || !file->chunk) continue;
        (parts[1].CompareNoCase(kFolderTree) == 0 ? m_FoldersDBX : m_MessagesDBX).push_back(file);
    }
    if (m_MessagesDBX.empty()) return;
    for (const auto& file : m_FoldersDBX) {
        const std::shared_ptr<OutlookX::FoldersDBXBackupItem> item = file->MakeFoldersDbxItem();
        item->setOwner(this);
        foldersFiles.emplace(item->identityName(), item);
    }
    for (const CString& identity : identities)
        if (!foldersFiles.count(identity)) logDamaged(identity, u"Folders.dbx");
    for (const auto& file : m_MessagesDBX) {
        const std::shared_ptr<OutlookX::MessagesDBXBackupItem> item = file->MakeMessagesDbxItem();
        // Without its identity's folder tree there is no folder to put the
        // messages in.
        if (!foldersFiles.count(item->identityName())) continue;
        item->setOwner(this);
        messageFiles.emplace(item->identityName(), item);
    }
    if (messageFiles.empty()) return;
    pending = static_cast<int32_t>(foldersFiles.size() + messageFiles.size());
    for (const auto& [identity, item] : foldersFiles) item->restore(operation, Index::FileStorageIndex::end());
    for (const auto& [identity, item] : messageFiles) item->restore(operation, Index::FileStorageIndex::end());
}

void OutlookExpressBackupItem::OnDbxRestored(BackupItem*) {
    if (--pending == 0) RestoreMessages();
}

void OutlookExpressBackupItem::RestoreMessages() {
    RestoreVisitor visitor;
    for (const auto& [identity, foldersFile] : foldersFiles) {
        const std::shared_ptr<OutlookX::FoldersMap> folders = foldersFile->GetFoldersMap();
        const auto [first, last] = messageFiles.equal_range(identity);
        for (auto entry = first; entry != last; ++entry) {
            OutlookX::MessagesDBXBackupItem& messages = *entry->second;
            const auto found = folders->find(messages.folderFileName);
            if (found == folders->end()) {
                logDamaged(identity, messages.folderFileName);
                continue;
            }
            visitor.target = found->second;
            messages.EnumMessages(visitor);
        }
    }
}

void OutlookExpressBackupItem::logDamaged(const CString& identity, const CString& file) {
    if (restoreRun)
        restoreRun->logError(path, CEasyException(u"ErrFailedParseDBXFile", file, identity, true).GetText(true));
}

}  // namespace Outlook
