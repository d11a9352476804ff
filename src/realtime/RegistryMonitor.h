#pragma once
// Watches one registry key on a worker thread and tells every subscriber each
// time it changes (values with REG_NOTIFY_CHANGE_LAST_SET, subkeys with
// REG_NOTIFY_CHANGE_NAME, the whole subtree when asked); changes other
// processes make arrive as well. The monitor knows nothing of what the key
// means: each subscriber reads again what it needs.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/process/Thread.h"
#include "platform/registry/Registry.h"
#include "platform/text/CString.h"

namespace RealtimeBackup {

struct RegistryKeyInfo {
    HKEY root = nullptr;  // a predefined root, such as HKEY_CURRENT_USER
    CString subkey;
    bool watchSubtree = false;
    DWORD notifyFilter = 0;  // REG_NOTIFY_CHANGE_* bits
};

class RegistryMonitor {
public:
    class IChangeEvent {
    public:
        virtual ~IChangeEvent() = default;
        // On the monitor's worker, with the subscriber lock held: never wait
        // here for a thread that subscribes to or unsubscribes from this
        // monitor.
        virtual void OnRegistryChange(const RegistryKeyInfo& key) = 0;
    };

    RegistryMonitor();
    ~RegistryMonitor();
    RegistryMonitor(const RegistryMonitor&) = delete;
    RegistryMonitor& operator=(const RegistryMonitor&) = delete;

    // What Start watches; set before it.
    void SetKeyInfo(const RegistryKeyInfo& key);
    RegistryKeyInfo GetKeyInfo() const;

    // Opens the key (never creates it) and starts the worker; false when the
    // key cannot be opened or no thread starts. A running monitor is stopped
    // first. A deleted key notifies once more, then its worker ends; Start
    // again to watch a key made anew.
    bool Start();
    // Ends the worker and waits for it; no subscriber is called once it
    // returns. Nothing happens on a monitor that is not running.
    void Stop();

    // The same subscriber may be added twice and is then called twice.
    // Any thread; the caller keeps the subscriber alive until it unsubscribes.
    void Subscribe(IChangeEvent* subscriber);
    // Removes every entry of the subscriber.
    void Unsubscribe(IChangeEvent* subscriber);
    // Subscribe while the monitor watches; false, with nothing done, once
    // Stop ran or the key was deleted (the subscribers of that moment are
    // still told of the deletion).
    bool SubscribeIfWatching(IChangeEvent* subscriber);

private:
    // What the registry's notifier thread and the worker share; it outlives
    // the monitor's run, since a notification may come after the worker ended.
    struct Signal {
        std::mutex mutex;
        std::condition_variable changed;
        bool notified = false;
        bool stopping = false;
    };

    static UINT MonitorThreadProc(void* param);
    void run();
    bool arm();
    void notifySubscribers();
    void setWatching(bool watching);

    mutable std::mutex keyInfoMutex_;
    RegistryKeyInfo keyInfo_;
    HKEY key_ = nullptr;
    std::shared_ptr<Signal> signal_;
    std::unique_ptr<CWinThread> thread_;

    std::recursive_mutex subscriberMutex_;
    std::vector<IChangeEvent*> subscribers_;
    bool watching_ = false;
};

}  // namespace RealtimeBackup
