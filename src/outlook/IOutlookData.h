#pragma once
// The work the Outlook mail item hands off: copying chosen Outlook folders
// into a store file for backup and telling when Outlook has let go of it.
// Implemented over Outlook's object model and over Extended MAPI; both keep
// the folder states of the subfolders and the path of the folder being
// copied here.
#include <map>
#include <set>
#include <vector>

#include "OutlookFolderState.h"
#include "platform/text/CString.h"
#include "platform/time/OleDate.h"

class MapiIndexingSuspender;
class OutlookFolderRecords;

class IOutlookData {
public:
    IOutlookData() = default;
    virtual ~IOutlookData() = default;
    IOutlookData(const IOutlookData&) = delete;
    IOutlookData& operator=(const IOutlookData&) = delete;

    // Copies the selected top-level folders of the default store into the
    // store file at `pstPath`. `storedFolders` receives the folders copied,
    // `folderStates` (by top-level folder name) gets their item counts,
    // `newestTime` is raised to the newest item time copied. `records` may be
    // null.
    virtual bool Write(const CString& pstPath, const std::set<CString>& selectedFolders,
                       std::vector<CString>& storedFolders, std::map<CString, OutlookFolderState>& folderStates,
                       DATE& newestTime, OutlookFolderRecords* records) = 0;
    // Waits until Outlook has closed the store file; true when it can be read.
    virtual bool TryUnlockFile(const CString& pstPath) = 0;

    void SetFolderStates(const std::map<CString, OutlookFolderState>& states);
    void GetFolderStates(std::map<CString, OutlookFolderState>& states) const;
    // Lent, not owned.
    void SetIndexingSuspender(MapiIndexingSuspender* suspender) { indexingSuspender_ = suspender; }

    // The folders from the selected top-level folder down to the one being
    // copied, joined by "/". Without `includeTop` a path of the top-level
    // folder alone is empty.
    CString GetCurrentMailPath(bool includeTop) const;
    // Updates the state of a folder that already has one.
    void SetFolderState(const CString& path, DATE time, int oldCount);

protected:
    // By folder path; a new entry is {0.0, -1}.
    std::map<CString, OutlookFolderState> folderStates_;
    // A name is pushed on entering a folder and popped on leaving it.
    std::vector<CString> currentPath_;
    MapiIndexingSuspender* indexingSuspender_ = nullptr;
};
