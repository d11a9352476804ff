/*
 * Keeps the folder states and the current folder path that both Outlook implementations share.
 */
#include "IOutlookData.h"

#include "shared/Trace.h"

void IOutlookData::SetFolderStates(const std::map<CString, OutlookFolderState>& states) {
    if (&states != &folderStates_) folderStates_ = states;
}

void IOutlookData::GetFolderStates(std::map<CString, OutlookFolderState>& states) const {
    states = folderStates_;
}

CString IOutlookData::GetCurrentMailPath(bool includeTop) const {
    CString path;
    // {"Inbox","Sub"} gives "Inbox/Sub"; {"Inbox"} without includeTop gives an empty path.
    if (includeTop || currentPath_.size() > 1) {
        for (const CString& name : currentPath_) {
            if (!path.IsEmpty()) path += u'/';
            path += name;
        }
    }
    trace(u"[ COutlookData::GetCurrentMailPath ] current folder : %s", path);
    return path;
}

void IOutlookData::SetFolderState(const CString& path, DATE time, int oldCount) {
    if (path.IsEmpty()) return;
    const auto entry = folderStates_.find(path);
    // An unknown path is ignored; no entry is created.
    if (entry == folderStates_.end()) return;
    entry->second.time = time;
    entry->second.old_count = oldCount;
}
