#pragma once
// The Outlook Express and Windows Mail item ("oex2", record name "///E/"):
// the selected mail folders of every identity and their accounts nodes. Each
// run that stores messages leaves a message map ("oemm") with the run's data
// chunk below the item's record, and the accounts item keeps its own record
// there. The item also stands in for the older item: a top-level "olex"
// record is read as this item in its legacy form, which converts the record
// the first time it is written and keeps it as a child from then on.
#include <memory>
#include <set>
#include <vector>

#include "AccountsBackupItem.h"
#include "MailIdentities.h"
#include "MessageHeader.h"
#include "MessageMap.h"
#include "OutlookExpressBackupItem.h"
#include "backup/BackupInputSource.h"
#include "backup/FileChunk.h"
#include "outlook/OutlookBackupItem.h"
#include "shared/OEFolderPath.h"

namespace OutlookX {

class OEBackupItem2 : public OutlookBackupItem {
public:
    // For a selected path: "///E/" and the joined folder paths.
    OEBackupItem2(const CString& path, BackupStorageInfo* storage);
    // For a stored record; `legacy` for a top-level "olex" record.
    OEBackupItem2(BackupStorageInfo* storage, bool legacy);
    ~OEBackupItem2() override;

    // "olex" in the legacy form, so that writing the item back keeps the
    // older record what it is.
    DWORD getType() const override;
    // In the legacy form the older item's record.
    void serialize(std::string& data, CString& name) override;
    void setMetaData(const std::string& data, const CString& name) override;
    // The version (written as 2), then the stored folders' text forms;
    // version 1 or less has no list. Throws std::runtime_error for a null
    // serializer and "serialization error: not enough data" for a cut
    // record, which leaves the stored folders as they were.
    void serialize(Serializer* serializer) override;

    // A backup run stores each message of the selected folders that no
    // stored map lists under its folder, all of them in one data file that
    // becomes the run's chunk: per message the folder path's length in
    // UTF-16 units, the path's text form (UTF-16LE), the 24-byte
    // MessageHeader and the message's bytes. update answers whether a run
    // would store anything. Both walk the identities a selected folder names
    // with the mail monitor paused; an identity whose store cannot be opened
    // is told to the visitor and passed over, so it never hides the others.
    // Such an identity, every selected identity when none can be listed, and
    // a selected folder the walk does not find are named in the run's report
    // on every run: by the backup, or by update when it finds nothing new.
    class RunVisitor;
    class BackupVisitor;
    class UpdateVisitor;
    // False when the identities cannot be listed or the visitor ended the
    // walk; only a walk to its end tells the visitor the missing folders.
    bool VisitStore(RunVisitor& visitor);
    // False only when the visitor ended the walk.
    bool BackupIdentity(RunVisitor& visitor, const CString& id, const CString& userName);

    void backup(BackupOperation* operation, iterator record) override;
    bool update(iterator record) override;

    // Restores the older data of the selected folders, the accounts, and
    // queues the data chunk of every run that stored a selected folder, each
    // into a temporary file of its own.
    void restore(RestoreOperation* operation, iterator record) override;
    // One queued data file, written back: its messages of the selected
    // folders go into the store, but not those their folder still holds.
    void restoreNotification(RestoreOperation* operation, BackupOutputTarget* target) override;
    // Where the wanted messages of a data file go: the restorer, or a
    // stand-in.
    class MessageSink {
    public:
        virtual ~MessageSink() = default;
        // False when the message is not to be written.
        virtual bool PrepareRestoreMessage(const MessageHeader& header, const OEFolderPath& path) = 0;
        virtual void RestoreMessage(const MessageHeader& header, const void* bytes) = 0;
    };
    // Hands each entry of a data file whose folder and key `wanted` holds to
    // the sink; the bytes of the other messages are not read. Throws
    // CEasyException "Invalid message data file" for an entry that passes
    // the end of the source and "Can't read message data file" for a failed
    // read; the messages before stay written.
    static void RestoreEntries(BackupInputSource& source, const MessageMap& wanted, MessageSink& sink);
    // The older record: the record itself in the legacy form, else its
    // "olex" child.
    iterator FindLegacyChildRecord(iterator record);

    // What restore queued, alive until the item goes.
    std::vector<std::shared_ptr<FileChunk>> restoreChunks;
    // The selected folders' keys of every stored map.
    MessageMap restoreMap;
    // User name to identity id, taken when the restore begins.
    IdentityMap restoreIdentities;

    // Every chunk of the maps, the accounts and the older record below the
    // item's record; what it hands out stays alive with the item, and a
    // later storeToIndex writes it back, each walked child with the records
    // below it (a re-encryption changes them).
    void forEachChunk(ChunkOperation* operation, iterator record) override;
    // Splits the folders from the accounts nodes; accounts nodes go to the
    // stored accounts item, or a new one of the running system's kind.
    void setSelection(const CString& text) override;
    // Converts the legacy form's record once, then writes the run's map and
    // chunk (only when the chunk reached the storage) and the accounts below
    // the item's record.
    void storeToIndex(iterator record) override;
    HICON getIcon() override;
    CString fullItemPath() override;

    // "///E/" and the stored folders, the older record's folders and the
    // stored accounts nodes of the running system's kind, in path order.
    CString MakeItemPath(iterator record);
    // Replaces the accounts item with the stored one of that type; false
    // when there is none (always in the legacy form).
    bool LoadAccountsItem(DWORD type);
    // The older item: an empty one in the legacy form, else the one of the
    // "olex" child of the stored "///E/" record, if any.
    bool LoadLegacyItem();
    // Merges every stored map below the record; how many there were.
    int CollectMessageMaps(MessageMap& target, iterator record);
    // The first child with the sign; past the end when none.
    iterator FindChildRecord(iterator parent, DWORD sign);
    // The older record's folders: the record itself in the legacy form, else
    // its "olex" child.
    void CollectLegacyFolders(std::set<OEFolderPath>& folders, iterator record);

    bool legacy = false;
    int32_t version = 2;
    std::set<OEFolderPath> storedFolders;
    std::set<OEFolderPath> selectedFolders;
    std::set<OEFolderPath> selectedAccounts;
    std::unique_ptr<Outlook::OutlookExpressBackupItem> legacyItem;
    std::unique_ptr<AccountsBackupItem> accountsItem;
    // What the current run stored, once it has.
    std::unique_ptr<MessageMap> runMap;
    std::unique_ptr<FileChunk> runChunk;

private:
    // Writes the item's own record in the current format above the "olex"
    // record the first time; the "oex2" record to write below.
    iterator convertLegacyRecord(Index::FileStorageIndex& index, iterator olexRecord);
    // A failure is logged under the accounts' name; it leaves the accounts
    // record as it was and keeps the run's messages.
    void backupAccounts(BackupOperation* operation, iterator record);
    void storeRun(Index::FileStorageIndex& index, iterator itemRecord);
    // Not after a failed accounts step.
    void storeAccounts(Index::FileStorageIndex& index, iterator itemRecord);
    // Hands the chunks of one map record to the operation and keeps them.
    void walkMapChunks(ChunkOperation* operation, iterator mapRecord);

    template <class T>
    struct Walked {
        std::unique_ptr<T> item;
        iterator record;
    };
    // The walked records as they are now, e.g. re-encrypted.
    template <class T>
    void rewriteWalked(Index::FileStorageIndex& index, std::vector<Walked<T>>& walked);

    std::vector<Walked<FileChunk>> walkedChunks_;
    std::vector<Walked<AccountsBackupItem>> walkedAccounts_;
    // The older item handed out the chunks of its files.
    bool legacyWalked_ = false;
    bool accountsFailed_ = false;
    // Where the run's map and chunk went in the view's own index.
    iterator mapRecord_;
    iterator chunkRecord_;
};

}  // namespace OutlookX
