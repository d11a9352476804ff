#pragma once
// The Outlook Express item of the older storage format ("olex", record name
// "///E/"): a version number in its record, and its sub-items (mail folder
// files and the accounts) as child records.
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "DbxRestoreOwner.h"
#include "outlook/OutlookBackupItem.h"
#include "shared/OEFolderPath.h"

namespace OutlookX {
class FoldersDBXBackupItem;
class MessagesDBXBackupItem;
}  // namespace OutlookX

namespace Outlook {

class OutlookExpressMailFolder;

class OutlookExpressBackupItem : public OutlookBackupItem, public OutlookX::DbxRestoreOwner {
public:
    explicit OutlookExpressBackupItem(BackupStorageInfo* storage);
    ~OutlookExpressBackupItem() override;

    DWORD getType() const override { return OutlookExpressItemType; }
    using BackupItem::serialize;
    // The version as a signed 32-bit value. Throws std::runtime_error for a
    // null serializer.
    void serialize(Serializer* serializer) override;
    // Data shorter than the version reads as version 1.
    void setMetaData(const std::string& data, const CString& name) override;

    // Reads the sub-items below the record and hands each its chunks.
    void forEachChunk(ChunkOperation* operation, iterator record) override;
    void backup(BackupOperation* operation, iterator record) override;
    void restore(RestoreOperation* operation, iterator record) override;
    bool update(iterator record) override;
    void storeToIndex(iterator record) override;
    void setSelection(const CString& text) override { selection = text; }
    HICON getIcon() override;

    // Selects the folder-tree file of every identity with a selected folder,
    // and only those, adding the missing ones.
    void AddFodersTreeFile();

    // Adds one path per stored message folder below the "olex" record (the
    // folder-tree files are no folders of their own).
    void GetStoredFolders(iterator record, std::set<OutlookX::OEFolderPath>& folders);
    // The folders RestoreToStore brings back.
    void SetRestoreFolders(const std::set<OutlookX::OEFolderPath>& folders) { restoreFolders = folders; }
    // Restores the restore folders' stored files (each identity's chosen
    // folders, and no other identity's of the same name) into temporary
    // files and, once all are back, imports their messages into the mail
    // store with the mail change monitor paused, leaving out those it holds
    // already. A damaged storage gets logged errors, never a crash, and each
    // folder left out is named: those of an identity whose folder-tree file
    // is missing or damaged, one its tree does not list, one whose file is
    // damaged. A file whose stored data cannot be read is named by the
    // restore and costs only its folder, or its identity's folders when it is
    // the folder tree. The other folders and identities are still imported.
    void RestoreToStore(RestoreOperation* operation, iterator record);
    // One restored file is back, or given up; the last one to report starts
    // the import.
    void OnDbxRestored(BackupItem* item) override;
    void OnDbxFailed(BackupItem* item) override;

    struct Subitem {
        std::unique_ptr<BackupItem> item;
        iterator record;
    };

    std::vector<Subitem> subitems;
    int32_t version = 1;
    // "///E/" and "name>file path" entries separated by "|".
    CString selection;
    std::set<OutlookX::OEFolderPath> restoreFolders;
    // The folder-tree and folder files RestoreToStore picked.
    std::vector<std::shared_ptr<OutlookExpressMailFolder>> m_FoldersDBX;
    std::vector<std::shared_ptr<OutlookExpressMailFolder>> m_MessagesDBX;
    std::map<CString, std::shared_ptr<OutlookX::FoldersDBXBackupItem>, CString_LessNoCase> foldersFiles;
    std::multimap<CString, std::shared_ptr<OutlookX::MessagesDBXBackupItem>, CString_LessNoCase> messageFiles;
    // Queued files that have not reported back yet.
    int32_t pending = 0;

private:
    class RestoreVisitor;

    void loadSubitems(iterator record);
    // Loads the stored sub-items, adds the newly selected ones and selects
    // exactly those the selection names, with their folder-tree files.
    void SyncSubitems(iterator record);
    void RestoreMessages();
    // Names in the run report a folder that is not imported, and why.
    void logLeftOut(const CString& identity, const CString& folder, const CString& reason);

    RestoreOperation* restoreRun = nullptr;
};

}  // namespace Outlook
