#pragma once
// The Outlook mail item ("msol", record name "///O/"). Its record data is an
// XML text: per chosen top-level folder the newest item time copied so far
// and its item count, and the same per subfolder.
#include <list>
#include <map>
#include <memory>

#include "OutlookBackupItem.h"
#include "OutlookFolderState.h"

class FileChunk;

namespace Outlook {

struct MailFolderEntry {
    CString name;
    // An OLE date; 0 when the folder was never backed up.
    double time = 0.0;
    // -1 when the folder has no backup yet.
    int32_t old_count = -1;
    bool selected = false;
};

class MicrosoftOutlookBackupItem : public OutlookBackupItem {
public:
    explicit MicrosoftOutlookBackupItem(BackupStorageInfo* storage);
    MicrosoftOutlookBackupItem(const CString& path, BackupStorageInfo* storage);
    ~MicrosoftOutlookBackupItem() override;

    DWORD getType() const override { return OutlookItemType; }
    // The record: "///O/" and the XML text, UTF-16LE, zero-padded to a
    // multiple of 16384 bytes.
    void serialize(std::string& data, CString& name) override;
    // Reads the XML text before the padding; entries are appended to the
    // folder list as it is. Throws std::runtime_error for data that is no XML.
    void setMetaData(const std::string& data, const CString& name) override;
    // The record data is the XML text, not serializer fields.
    void serialize(Serializer*) override {}

    // Hands every chunk record below the item's record to the operation.
    void forEachChunk(ChunkOperation* operation, iterator record) override;
    void backup(BackupOperation* operation, iterator record) override;
    void restore(RestoreOperation* operation, iterator record) override;
    bool update(iterator record) override;

    // "///O/" and "|" plus the name of every folder the item knows.
    CString makeItemPath() const;

    std::list<MailFolderEntry> folders;
    // By folder path (names joined by "/"), ordered by code units.
    std::map<CString, OutlookFolderState> folderStates;
    std::list<std::unique_ptr<FileChunk>> chunks;
};

}  // namespace Outlook
