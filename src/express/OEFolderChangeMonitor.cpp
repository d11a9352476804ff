/*
 * Watches one mail folder of the store through a message-only window. Start opens the folder by
 * its path, creates the window and registers it for the folder's notifications, and the store then
 * sends its notices as window messages that ProcessWindowMessage handles on the window's thread.
 * Only the new-messages notice reaches the subscribers, each called with a copy of the watched
 * path while the subscriber lock is held; the other notices are only traced. Stop undoes Start,
 * and the destructor calls it, so a started monitor is unregistered before it goes.
 */
#include "OEFolderChangeMonitor.h"

#include "platform/mail/oestore/TableChanges.h"
#include "shared/Assertion.h"
#include "shared/Trace.h"

namespace OutlookX {

using namespace platform::oestore;

OEFolderChangeMonitor::~OEFolderChangeMonitor() {
    Stop();
}

// The folder is opened before the window is made, so a folder missing from the store leaves no
// window behind; the window must exist before registering, since registration takes its handle.
bool OEFolderChangeMonitor::Start(const OEFolderPath& path, StoreNamespace& store) {
    CComPtr<IStoreFolder> folder;
    if (!store.OpenFolderByPath(path, folder)) return false;
    if (!Create(HWND_MESSAGE)) {
        trace(u"[ OEFolderChangeMonitor::Start ] <error> Can't create receiver window, folder: %s",
              path.GetDisplayPath());
        return false;
    }
    if (FAILED(folder->RegisterNotification(0, m_hWnd))) {
        trace(u"[ OEFolderChangeMonitor::Start ] <error> Can't register notification for folder: %s",
              path.GetDisplayPath());
        // Destroying the window here keeps a failed Start from holding anything, so a later Start
        // can create the window again.
        BRIMVEL_ASSERT(DestroyWindow());
        return false;
    }
    // Set only on success: folder_ is what Stop tests, so Stop after a failed or missing Start
    // does nothing.
    path_ = path;
    folder_ = folder;
    trace(u"[ OEFolderChangeMonitor::Start ] <trace> Register notification for folder: %s", path_.GetDisplayPath());
    return true;
}

void OEFolderChangeMonitor::Stop() {
    if (!folder_) return;
    folder_->UnregisterNotification(0, m_hWnd);
    trace(u"[ OEFolderChangeMonitor::Stop ] <trace> Unregister notification for folder: %s", path_.GetDisplayPath());
    BRIMVEL_ASSERT(DestroyWindow());
    // With the folder released and the path cleared, the object is back in its unstarted state and
    // Start may be called again.
    folder_.Release();
    path_.Clear();
}

void OEFolderChangeMonitor::Subscribe(IChangeEvent* subscriber) {
    std::lock_guard guard(subscriberLock_);
    subscribers_.push_back(subscriber);
}

BOOL OEFolderChangeMonitor::ProcessWindowMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
    switch (message) {
        // The only notice passed on; each subscriber learns just which folder changed, not which
        // messages.
        case kNotifyNewMessages:
            trace(u"[ OEFolderChangeMonitor::OnNewMsgs ] <trace> New message in folder: %s", path_.GetDisplayPath());
            NotifySubscribers();
            break;
        case kNotifyDeletedMessages:
            trace(u"[ OEFolderChangeMonitor::OnDeleteMsgs ] <trace> Delete message from folder: %s",
                  path_.GetDisplayPath());
            break;
        case kNotifyDeletedFolder:
            trace(u"[ OEFolderChangeMonitor::OnDeleteFolder ] <trace> Delete folder: %s", path_.GetDisplayPath());
            break;
        case kNotifyMarkedRead:
            trace(u"[ OEFolderChangeMonitor::OnMarkedAsRead ] <trace> Marked as read in folder: %s",
                  path_.GetDisplayPath());
            break;
        case kNotifyMarkedUnread:
            trace(u"[ OEFolderChangeMonitor::OnMarkedAsUnread ] <trace> Marked as unread in folder: %s",
                  path_.GetDisplayPath());
            break;
        // Any other message is left unhandled by returning FALSE; the five handled notices all
        // report TRUE with a zero result.
        default:
            return FALSE;
    }
    result = 0;
    return TRUE;
}

void OEFolderChangeMonitor::NotifySubscribers() {
    std::lock_guard guard(subscriberLock_);
    for (IChangeEvent* subscriber : subscribers_) subscriber->OnFolderChanged(OEFolderPath(path_));
}

}  // namespace OutlookX
