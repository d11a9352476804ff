#pragma once
// The Outlook data copied through Extended MAPI: the backup attaches its
// temporary store file to the user's default profile as a message service of
// its own ("Brimvel"), copies into it and takes it out again. The same object,
// made without an operation, clears the profile of the program's broken
// services before and after each backup. Every diagnostic line goes to the
// Outlook error list.
#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "IOutlookData.h"
#include "Mapi32Lib.h"
#include "MapiFolder.h"
#include "MapiValues.h"
#include "shared/EventHandle.h"

class AbstractOperation;
namespace Outlook {
class MSOutlookFolderItem;
}

namespace mapi {

// One message store of the profile.
struct MapiStoreInfo {
    MapiEntryID entryId;
    CString name;
    bool isDefault = false;
    // Opened for the copy; empty until then.
    CMsgStore store;
};

class MapiOutlookData : public IOutlookData {
public:
    // `operation` (not owned, may be null) hears the progress of a backup.
    explicit MapiOutlookData(AbstractOperation* operation);
    ~MapiOutlookData() override;

    // A new session on the default profile, without any dialog.
    bool LogonMAPI();
    // The session goes whether or not MAPI logged it off.
    void LogoffMAPI(ULONG flags);

    // Removes the program's leftover services, then attaches the store file
    // at `pstPath` as a new service and opens its store.
    bool AddStore(const CString& pstPath);
    // A new personal-folders service named "Brimvel"; true when both its
    // service id and its store's entry id are known.
    bool CreateService();
    // Points the new service at `pstPath` and opens its store; the service is
    // removed again when either fails.
    bool ConfigureService(const CString& pstPath);
    // Closes the new store and deletes its service. The ids stay, so a
    // second call tries the deletion again.
    void RemoveStore();

    // Attaches the store file at `pstPath`, copies the selected top-level
    // folders of the default store into it, takes it out again and waits
    // until Outlook has let go of the file. An abort still takes the store
    // out and logs off before CAbortedException leaves.
    bool Write(const CString& pstPath, const std::set<CString>& selectedFolders, std::vector<CString>& storedFolders,
               std::map<CString, OutlookFolderState>& folderStates, DATE& newestTime,
               OutlookFolderRecords* records) override;
    bool Backup(const CString& pstPath, const std::set<CString>& selectedFolders, std::vector<CString>& storedFolders,
                std::map<CString, OutlookFolderState>& topStates, DATE& lastModified, OutlookFolderRecords* records);
    // True once nothing holds `pstPath` open for writing: waits about 20 s
    // for Outlook to close it, then logs off the shared session and looks
    // once more.
    bool TryUnlockFile(const CString& pstPath) override;

    // Deletes every service whose display name holds "Brimvel".
    void CleanupSession();
    // Logs on, deletes the program's personal-folders services whose store
    // cannot be opened any more, and logs off.
    void RemoveGhostsFromOutlookProfile();
    // The program's own personal-folders services: named "Brimvel" or with
    // their file in the temporary folder. A user's store is never touched.
    std::vector<MapiUID> CollectMsuPstServices(IMsgServiceAdmin* admin);
    // Those of `candidates` whose store in the session's stores table does
    // not open.
    std::vector<MapiUID> FilterServices(const std::vector<MapiUID>& candidates);

protected:
    // A message chosen for the copy: its key goes into the folder record
    // and its time into the newest time only once the copy succeeded.
    struct CollectedItem {
        CString key;
        DATE time;
    };

    // MAPI_UNICODE, or 0 for a store made by the ANSI provider.
    ULONG StringFlags() const;
    // Every message store of the profile with a name and an entry id, in
    // the stores table's order; false when there is none.
    bool LoadStoresForBackup(std::vector<MapiStoreInfo>& stores);
    // Opens the default store and counts what its selected folders hold as
    // the operation's total.
    void PrepareStores(std::vector<MapiStoreInfo>& stores);
    // Folders and messages of the store's selected top-level folders.
    uint64_t CountOfItemsToBackup(MapiStoreInfo& info);
    // The folder "Store" at the top of the temporary store, where every
    // copied folder goes.
    CMapiFolder OpenTargetFolder();
    // Copies the selected top-level folders of `info`'s store below `target`.
    void BackupOneStore(CMapiFolder& target, MapiStoreInfo& info, std::vector<CString>& storedFolders,
                        std::map<CString, OutlookFolderState>& topStates, DATE& lastModified);
    // Attaches the store file and copies every opened default store into
    // it; false when the stores or the temporary service could not be set up.
    bool CopyStores(const CString& pstPath, std::vector<MapiStoreInfo>& stores, std::vector<CString>& storedFolders,
                    std::map<CString, OutlookFolderState>& topStates, DATE& lastModified);
    // A box with an OK button, through the operation when there is one;
    // a run without a user answers it at once.
    void ShowDebugBox(const CString& text);
    // Releases the source stores, takes the temporary service out and logs
    // off.
    void LeaveProfile(std::vector<MapiStoreInfo>& stores);
    // The copy of one opened store; its failures are a line each.
    void BackupStore(MapiStoreInfo& info, std::vector<CString>& storedFolders,
                     std::map<CString, OutlookFolderState>& topStates, DATE& lastModified);
    // OPEN_IF_EXISTS with the string flag: a folder already made is opened.
    ULONG FolderCreateFlags() const;
    // Makes the folder of `source` below `parent`, copies its messages and
    // then its subfolders; the folder made, or an empty one.
    CMapiFolder BackupOneFolder(CMapiFolder& parent, CMapiFolder& source, DATE lastTime, DATE& lastModified,
                                int& count);
    // The folder's kind (mail, calendar, ...) so that Outlook shows the copy
    // the same way.
    void CopyContainerClass(CMapiFolder& source, CMapiFolder& target);
    // The state of the folder at `path` below a top-level folder: its count,
    // or for a folder not seen before a new state and everything to copy.
    void LookupFolderState(const CString& path, DATE& lastTime, int& count);
    // Copies the messages of `source` newer than `lastTime`, or not yet in
    // `record` (may be null), into `target`; `count` gets the folder's item
    // count.
    void BackupFolderMessages(CMapiFolder& target, CMapiFolder& source, DATE lastTime, DATE& lastModified, int& count,
                              Outlook::MSOutlookFolderItem* record);
    // Lists the messages to copy; their number.
    int CollectItemsToBackup(CMapiFolder& source, DATE lastTime, Outlook::MSOutlookFolderItem* record,
                             MapiBinaryArray& messages, std::vector<CollectedItem>& collected);
    // The row's modification time, read from the message when the row lacks
    // it; false after its line when it cannot be had.
    bool ItemTime(CMapiFolder& source, const MapiTable& row, const CString& key, DATE& time);

    // The advise-sink callback of the stores table, on MAPI's notification
    // thread: takes the ids of the row added.
    static LONG OnStoresTableNotification(void* context, ULONG count, NOTIFICATION* notifications);

    std::set<CString> m_selectedFolders;
    CComPtr<IMAPISession> m_pSession;
    AbstractOperation* m_pOperation;
    // Written by the notification thread under m_idsLock; read by
    // CreateService once the stores table is unadvised.
    MapiEntryID m_newStoreEntryId;
    std::atomic<bool> m_newStoreEntryIdSeen{false};
    MapiUID m_serviceUid;
    std::atomic<bool> m_serviceUidSeen{false};
    CComPtr<IMsgStore> m_pTargetStore;
    OutlookFolderRecords* m_pFolderRecords = nullptr;
    CString m_statusPrefix;
    uint64_t m_progressCount = 0;
    EventHandle m_storeAdded;
    // 1 when the Unicode personal-folders provider was missing and an ANSI
    // one was made.
    int m_ansiStore = 0;
    CMapi32Lib m_library;

private:
    // Tries the personal-folders providers in turn; false after its line.
    bool CreateMsgService(IMsgServiceAdmin* admin);
    // The service id from the last row of the service table, for a
    // notification that brought the entry id alone.
    void ReadServiceUidFromLastRow(IMsgServiceAdmin* admin);
    void ClearNewStoreIds();

    std::mutex m_idsLock;
};

}  // namespace mapi
