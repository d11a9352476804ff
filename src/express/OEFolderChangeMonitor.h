#pragma once
// One watched mail folder: a message-only window that the store notifies of
// the folder's changes. Only new messages are reported; deleted messages,
// read marks and the folder's own deletion are not changes to back up.
// Made, notified and destroyed on one thread, which runs the message loop.
#include <mutex>
#include <vector>

#include "StoreNamespace.h"
#include "platform/messages/MessageWindow.h"
#include "shared/OEFolderPath.h"

namespace OutlookX {

class OEFolderChangeMonitor : public platform::CMessageWindowImpl {
public:
    class IChangeEvent {
    public:
        // On the window's thread, with the subscriber lock held.
        virtual void OnFolderChanged(const OEFolderPath& path) = 0;

    protected:
        ~IChangeEvent() = default;
    };

    OEFolderChangeMonitor() = default;
    ~OEFolderChangeMonitor() override;

    // Opens the folder in the store and registers the window for its
    // notifications. False, with no window and no folder held, when the
    // folder is not in the store or cannot be registered.
    bool Start(const OEFolderPath& path, StoreNamespace& store);
    // Unregisters and destroys the window; nothing when not started.
    void Stop();
    // No test for duplicates.
    void Subscribe(IChangeEvent* subscriber);

    BOOL ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void NotifySubscribers();

    CComPtr<IStoreFolder> folder_;
    OEFolderPath path_;
    std::mutex subscriberLock_;
    std::vector<IChangeEvent*> subscribers_;
};

}  // namespace OutlookX
