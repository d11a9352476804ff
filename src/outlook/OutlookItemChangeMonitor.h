#pragma once
// Realtime watching of the chosen Outlook folders: connects to Outlook's
// object model and hears the application's, the default store root's folder
// collection's and every folder's item events; a change in a folder whose own
// name is chosen goes to the application's change collector by that name.
//
// It has no thread of its own: everything runs on the UI thread (a COM
// apartment of its own, where the events arrive too). Other threads reach
// it through OutlookMonitorCalls.h.
#include <memory>
#include <set>
#include <vector>

#include "outlook/OutlookEventListeners.h"
#include "platform/text/CString.h"

class COutlookData;

class OutlookItemChangeMonitor {
public:
    OutlookItemChangeMonitor();
    virtual ~OutlookItemChangeMonitor();
    OutlookItemChangeMonitor(const OutlookItemChangeMonitor&) = delete;
    OutlookItemChangeMonitor& operator=(const OutlookItemChangeMonitor&) = delete;

    // Watches the folders an Outlook item path names ("///O/|Inbox|...").
    // The same path again: true, nothing changes. An empty path stops and
    // answers false. Another path rebuilds the listeners on the connection
    // already made. A failure to reach Outlook or its folders is thrown as
    // _com_error, and leaves the monitor stopped, so the same path is tried
    // again next time.
    virtual bool monitor(const CString& path);
    // Lets go of every listener and of Outlook.
    virtual void stop();
    // Connects anew to the same folders (after Outlook quit).
    virtual void restart();

    const CString& path() const { return path_; }
    // From the listeners: the folder's name goes to the collector when chosen.
    void noteChange(const CString& folderName) const;

private:
    void connect();
    void disconnectListeners();
    // The folder's items, then those of each folder below it, depth first.
    void listenToItems(MAPIFolder* folder);

    std::unique_ptr<COutlookData> data_;
    std::vector<std::unique_ptr<OutlookItemsEventListener>> itemsListeners_;
    std::unique_ptr<OutlookFoldersEventListener> foldersListener_;
    std::unique_ptr<OutlookApplicationEventListener> applicationListener_;
    CString path_;
    std::set<CString> folderNames_;
};
