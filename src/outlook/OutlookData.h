#pragma once
// Outlook through its object model: the top-level folders of the default
// store for the folder choosers, stores left behind by earlier runs, a PST
// attached as a temporary store, item counts for progress, the date text of
// the object model's filters, and waiting until Outlook lets go of a PST.
// One object is used by one thread, whose COM apartment is open.
#include <cstdint>
#include <functional>
#include <vector>

#include "IOutlookData.h"
#include "platform/CString.h"
#include "platform/outlookom/OutlookInterfaces.h"

class AbstractOperation;

// One folder of a list: the names the object model gives it.
struct OutlookFolderRef {
    CString EntryID;
    CString StoreID;
    CString Name;
};

class COutlookData : public IOutlookData {
public:
    // The sink is the running operation (its questions go to its user);
    // null for the folder choosers.
    explicit COutlookData(AbstractOperation* progressSink = nullptr);
    ~COutlookData() override;

    // Starts or attaches to Outlook once; _com_error when it is not
    // installed or cannot start.
    bool Connect();
    // The Outlook application of the connection; null before Connect.
    _ApplicationPtr application() const { return application_; }
    // Appends the top-level folders of the default store, in Outlook's
    // order; with `cleanup`, stores left behind by earlier runs go first.
    // Failures are thrown (`_com_error`, std::runtime_error).
    void GetFolders(std::vector<OutlookFolderRef>& folders, bool cleanup);
    // Detaches every store whose top folder is named "Brimvel"; never
    // throws, and does nothing while an operation runs: the store may be
    // the one that operation has just attached.
    void CleanupNamespace(_NameSpace* ns);
    // Attaches the PST as a store; its root comes back in `root` and its
    // "Store" folder (made when missing) is returned. Anything failing after
    // the store was attached detaches it again.
    MAPIFolderPtr AddPstStore(_NameSpace* ns, const CString& pstPath, MAPIFolderPtr& root);

    // The copy into a PST; until its code lands it fails as the mail items'
    // backups do.
    bool Write(const CString& pstPath, const std::set<CString>& selectedFolders, std::vector<CString>& storedFolders,
               std::map<CString, OutlookFolderState>& folderStates, DATE& newestTime,
               OutlookFolderRecords* records) override;
    // Waits, patiently and then by asking the user to close Outlook, until
    // the PST can be read: true, or BackupError "ErrFailedGetOutlookData".
    // A failure to reach Outlook is rethrown as its _com_error.
    bool TryUnlockFile(const CString& pstPath) override;

private:
    // Probes the file every `step` ms until it opens or `limit` ms passed.
    static bool waitReadable(const CString& pstPath, uint64_t limit, DWORD step);
    // The user closes Outlook (true: try again) or gives up.
    bool askCloseOutlook();

    OutlookFolderRecords* folderRecords_ = nullptr;
    AbstractOperation* progressSink_;
    int restoreMode_ = 0;
    _ApplicationPtr application_;
};

// One entry per folder of the collection, in its order; subfolders are not
// visited.
void EnumOutlookFolders(_Folders* folders, std::vector<OutlookFolderRef>& out);
void RemoveOutlookStore(_NameSpace* ns, MAPIFolder* folder);
// The folder's items, plus one for the folder itself and for each folder
// below it, with their items.
ULONGLONG CountFolderItems(MAPIFolder* folder);
// The date as the filters of Restrict and Find compare it: the user's short
// date, " h:mm " and "AM" or "PM".
CString FormatFilterDate(DATE date);

// Tests: while set, GetFolders asks this first and answers what it appends
// or throws. An empty function removes it.
using OutlookFolderLister = std::function<void(std::vector<OutlookFolderRef>& folders, bool cleanup)>;
void setOutlookFolderListerForTesting(OutlookFolderLister lister);
