#pragma once
// Watches an identity's mail folders for new messages on a thread of its own:
// the thread opens the identity's store, makes one folder monitor per folder
// it finds there and runs their message loop until Stop. Folders and
// identity are read when the thread starts; set them while none runs.
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "OEFolderChangeMonitor.h"
#include "platform/process/Thread.h"

namespace OutlookX {

class MailFoldersMonitor final : public OEFolderChangeMonitor::IChangeEvent {
public:
    class IChangeFolder {
    public:
        // On the monitor's thread, with its subscriber lock held: never
        // subscribe or unsubscribe from here.
        virtual void OnChangeFolder(const OEFolderPath& path) = 0;

    protected:
        ~IChangeFolder() = default;
    };

    MailFoldersMonitor() = default;
    // Stops the thread.
    ~MailFoldersMonitor();
    MailFoldersMonitor(const MailFoldersMonitor&) = delete;
    MailFoldersMonitor& operator=(const MailFoldersMonitor&) = delete;

    void SetIdentity(const CString& identity) { identity_ = identity; }
    void ClearFolders() { folders_.clear(); }
    void AddFolder(const OEFolderPath& path) { folders_.insert(path); }

    // A subscriber listed already is not added again. The caller keeps it
    // alive until Unsubscribe has returned; no call reaches it after that.
    void Subscribe(IChangeFolder* subscriber);
    void Unsubscribe(IChangeFolder* subscriber);

    // Stops a thread that runs. False, with no thread kept, when none could
    // be started. A store that cannot be opened ends the thread at once,
    // watching nothing.
    bool StartThread();
    // Ends the thread and waits for it; nothing when none runs. Never from
    // a subscriber's call: the thread would wait for itself.
    void Stop();

    void OnFolderChanged(const OEFolderPath& path) override;

private:
    static UINT MonitorThreadProc(void* param);
    void run();

    CString identity_;
    std::set<OEFolderPath> folders_;
    std::unique_ptr<CWinThread> thread_;
    std::mutex subscriberLock_;
    std::vector<IChangeFolder*> subscribers_;
};

}  // namespace OutlookX
