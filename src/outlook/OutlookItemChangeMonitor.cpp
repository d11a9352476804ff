/*
 * Watches Outlook for changes to the user's chosen folders and forwards them to the monitor host.
 * monitor parses the item path into folder names and connects: it attaches to Outlook, listens to
 * the application for Quit and to the root's folder collection for FolderChange, and listens to
 * the item collection of the root and of every folder below it. Listeners report folder names, and
 * noteChange passes on only the chosen ones. stop drops the path, the listeners and the Outlook
 * connection; restart repeats monitor with the saved path.
 */
#include "outlook/OutlookItemChangeMonitor.h"

#include "outlook/OutlookData.h"
#include "outlook/OutlookMonitorHost.h"
#include "outlook/OutlookObjectModel.h"
#include "shared/OutlookItemPath.h"
#include "shared/Trace.h"

OutlookItemChangeMonitor::OutlookItemChangeMonitor() = default;

OutlookItemChangeMonitor::~OutlookItemChangeMonitor() {
    stop();
}

bool OutlookItemChangeMonitor::monitor(const CString& path) {
    trace(u"OutlookItemChangeMonitor::monitor(%s)", path);
    // An unchanged path keeps the existing listeners and does not reconnect.
    if (path == path_) return true;
    path_ = path;
    const std::vector<CString> names = ParseOutlookItemPath(path);
    folderNames_ = std::set<CString>(names.begin(), names.end());
    // An empty path means nothing is selected: everything is released and false is returned.
    if (path.IsEmpty()) {
        stop();
        return false;
    }
    try {
        connect();
    } catch (...) {
        // Every refresh after a backup passes the same path: keeping it
        // would leave the folders unwatched until the selection changes.
        stop();
        throw;
    }
    return true;
}

void OutlookItemChangeMonitor::connect() {
    // Old listeners go before new ones are advised, so a reconnect never leaves two sinks on the
    // same source.
    disconnectListeners();
    // The Outlook connection is kept between calls and made only when none exists.
    if (!data_) data_ = std::make_unique<COutlookData>();
    data_->Connect();
    const _ApplicationPtr application = data_->application();
    const _NameSpacePtr ns = application->GetNamespace(_bstr_t(u"MAPI"));
    const MAPIFolderPtr root = GetDefaultStoreRoot(ns);
    if (!root) _com_issue_error(E_POINTER);
    applicationListener_ = std::make_unique<OutlookApplicationEventListener>(this, application);
    applicationListener_->connect();
    foldersListener_ = std::make_unique<OutlookFoldersEventListener>(this, root->GetFolders());
    foldersListener_->connect();
    // Every folder of the default store is covered, whatever its depth; filtering by name happens
    // later in noteChange.
    listenToItems(root);
}

void OutlookItemChangeMonitor::listenToItems(MAPIFolder* folder) {
    auto listener = std::make_unique<OutlookItemsEventListener>(
        this, CString(static_cast<const char16_t*>(folder->GetName())), folder->GetItems());
    listener->connect();
    itemsListeners_.push_back(std::move(listener));
    const _FoldersPtr subfolders = folder->GetFolders();
    // Recursion covers every folder below this one, each getting its own listener with its own
    // name.
    for (MAPIFolderPtr subfolder = subfolders->GetFirst(); subfolder; subfolder = subfolders->GetNext())
        listenToItems(subfolder);
}

void OutlookItemChangeMonitor::disconnectListeners() {
    // Item listeners are destroyed first, then the folders and application listeners, each
    // unadvising its own source.
    itemsListeners_.clear();
    foldersListener_.reset();
    applicationListener_.reset();
}

void OutlookItemChangeMonitor::stop() {
    path_.Empty();
    folderNames_.clear();
    disconnectListeners();
    // The Outlook connection is dropped only after every listener has let go of its source object.
    data_.reset();
}

void OutlookItemChangeMonitor::restart() {
    // A copy is needed because stop empties path_; it also makes monitor treat the path as new and
    // reconnect.
    const CString path = path_;
    stop();
    monitor(path);
}

void OutlookItemChangeMonitor::noteChange(const CString& folderName) const {
    // Matching is by name only, so a subfolder at any depth that has the same name as a chosen
    // folder is reported as that folder.
    if (!folderNames_.count(folderName)) return;
    if (OutlookMonitorHost* host = outlookMonitorHost()) host->addOutlookChange(folderName);
}
