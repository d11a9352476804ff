#pragma once
// Restores one stored folder file (".dbx") of an identity into a temporary
// file that lives as long as the item, and feeds its messages to a visitor
// once its owner asks.
#include <cstdint>

#include "DbxFileItem.h"
#include "IMessageVisitor.h"

namespace OutlookX {

// The flags of a message record in the store's form; bits without a
// counterpart are dropped.
uint32_t ToStoreMessageFlags(uint32_t recordFlags);

class MessagesDBXBackupItem : public DbxFileItem {
public:
    MessagesDBXBackupItem(BackupStorageInfo* storage, const CString& identityName, const CString& folderName,
                          const CString& folderFileName, FileChunk* storedData)
        : DbxFileItem(storage, identityName, folderName, storedData),
          folderName(folderName),
          folderFileName(folderFileName) {}
    // Removes the temporary file, restored or not.
    ~MessagesDBXBackupItem() override;

    void restore(RestoreOperation* operation, iterator record) override;
    void restoreNotification(RestoreOperation* operation, BackupOutputTarget* target) override;

    // Nothing before the file is restored. A damaged file throws
    // CEasyException "ErrFailedParseDBXFile" at the first record it cannot
    // read, or that names a record or text block met before. An abort of the
    // restore that restored the file ends the walk (CAbortedException)
    // before the next message.
    void EnumMessages(IMessageVisitor& visitor);

    const CString folderName;
    // The key of the folder in its identity's folder map.
    const CString folderFileName;

private:
    CString tempFile;
    // The run that restores the file, asked before each message whether it
    // was aborted; null when the file came another way.
    RestoreOperation* restoreRun = nullptr;
};

}  // namespace OutlookX
