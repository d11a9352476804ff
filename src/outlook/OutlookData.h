#pragma once
// Outlook through its object model: the top-level folders of the default
// store for the folder choosers, stores left behind by earlier runs, a PST
// attached as a temporary store, item counts for progress, the date text of
// the object model's filters, the copy of chosen folders into a PST and back,
// and waiting until Outlook lets go of a PST.
// One object is used by one thread, whose COM apartment is open.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "IOutlookData.h"
#include "ItemFingerprint.h"
#include "platform/mail/outlookom/OutlookInterfaces.h"
#include "platform/text/CString.h"

class AbstractOperation;
namespace Outlook {
class MSOutlookFolderItem;
}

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

    // Copies the selected top-level folders of the default store, in the
    // store's order, into the "Store" folder of the PST: from the second run
    // on only what is new or changed, unless older items came in. The PST is
    // detached on every path; failures and the abort are thrown.
    bool Write(const CString& pstPath, const std::set<CString>& selectedFolders, std::vector<CString>& storedFolders,
               std::map<CString, OutlookFolderState>& folderStates, DATE& newestTime,
               OutlookFolderRecords* records) override;
    // The restore: copies the named top-level folders of the PST into the
    // default store's folders of those names (made where missing), leaving
    // out every item a destination folder holds already. The PST is detached
    // on every path; failures (a _com_error too) are thrown.
    void Read(const CString& pstPath, const std::vector<CString>& names);
    // One folder and everything below it into the subfolder of `dstParent`
    // of the same name. `oldCount` is the item count the folder had at its
    // last backup (-1 for none) and comes back as the count to keep.
    void CopyFolder(MAPIFolder* src, MAPIFolder* dstParent, DATE boundary, DATE& newestTime, int& oldCount,
                    AbstractOperation* sink, ULONGLONG& counter, _NameSpace* ns);
    // The items of one folder, by the copy of their class. An item no copy
    // takes is left out with a line in the run's report.
    void CopyItems(MAPIFolder* src, MAPIFolder* dst, DATE boundary, DATE& newestTime, int& oldCount,
                   AbstractOperation* sink, ULONGLONG& counter, const CString& text1, const CString& text2,
                   _NameSpace* ns, Outlook::MSOutlookFolderItem* record);
    // Waits, patiently and then by asking the user to close Outlook, until
    // the PST can be read: true, or BackupError "ErrFailedGetOutlookData".
    // A failure to reach Outlook is rethrown as its _com_error.
    bool TryUnlockFile(const CString& pstPath) override;

private:
    // Probes the file every `step` ms until it opens or `limit` ms passed.
    static bool waitReadable(const CString& pstPath, uint64_t limit, DWORD step);
    // The user closes Outlook (true: try again) or gives up.
    bool askCloseOutlook();
    // Sets the total to the units CopyFolder counts for the folders.
    void announceTotal(const std::vector<MAPIFolderPtr>& folders);
    // A line in the run's report for an item no copy takes.
    void reportUncopied(IDispatch* item, AbstractOperation* sink) const;
    void showDebugBox(const CString& text) const;

    OutlookFolderRecords* folderRecords_ = nullptr;
    AbstractOperation* progressSink_;
    int restoreMode_ = 0;
    _ApplicationPtr application_;
    // Restore mode: by destination folder key, the fingerprints of what it
    // holds, kept for the object's life.
    std::map<CString, std::set<ItemFingerprint>> fingerprints_;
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
