#include "RegistryMonitor.h"

#include <algorithm>

#include "platform/errors/LastError.h"
#include "shared/ApiErrorText.h"
#include "shared/BeginThread.h"
#include "shared/SEException.h"
#include "shared/SehReport.h"
#include "shared/Trace.h"

namespace RealtimeBackup {
namespace {

// Subscribers read the registry and the mail stores on the worker; the
// libraries below them need more stack here than 64 KiB (far more under the
// address sanitizer).
constexpr UINT kStackSize = 512 * 1024;

}  // namespace

RegistryMonitor::RegistryMonitor() = default;

RegistryMonitor::~RegistryMonitor() {
    Stop();
}

void RegistryMonitor::SetKeyInfo(const RegistryKeyInfo& key) {
    std::lock_guard guard(keyInfoMutex_);
    keyInfo_ = key;
}

RegistryKeyInfo RegistryMonitor::GetKeyInfo() const {
    std::lock_guard guard(keyInfoMutex_);
    return keyInfo_;
}

bool RegistryMonitor::Start() {
    Stop();
    const RegistryKeyInfo key = GetKeyInfo();
    HKEY opened = nullptr;
    if (const LONG r = RegOpenKeyExW(key.root, key.subkey, 0, KEY_NOTIFY, &opened); r != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(r));
        return false;
    }
    key_ = opened;
    signal_ = std::make_shared<Signal>();
    // Armed before Start returns, so a change right after it is told.
    if (arm()) thread_ = beginThread(&MonitorThreadProc, this, THREAD_PRIORITY_NORMAL, kStackSize, CREATE_SUSPENDED);
    if (!thread_) {
        RegCloseKey(key_);
        key_ = nullptr;
        signal_.reset();
        return false;
    }
    setWatching(true);
    thread_->ResumeThread();
    return true;
}

void RegistryMonitor::Stop() {
    setWatching(false);
    if (!thread_) return;
    {
        std::lock_guard guard(signal_->mutex);
        signal_->stopping = true;
    }
    signal_->changed.notify_all();
    thread_.reset();
    // Closing the key fires its pending notification into the old signal,
    // which nobody waits for any more.
    RegCloseKey(key_);
    key_ = nullptr;
    signal_.reset();
}

void RegistryMonitor::Subscribe(IChangeEvent* subscriber) {
    std::lock_guard guard(subscriberMutex_);
    subscribers_.push_back(subscriber);
}

bool RegistryMonitor::SubscribeIfWatching(IChangeEvent* subscriber) {
    std::lock_guard guard(subscriberMutex_);
    if (watching_) subscribers_.push_back(subscriber);
    return watching_;
}

void RegistryMonitor::setWatching(bool watching) {
    std::lock_guard guard(subscriberMutex_);
    watching_ = watching;
}

void RegistryMonitor::Unsubscribe(IChangeEvent* subscriber) {
    std::lock_guard guard(subscriberMutex_);
    std::erase(subscribers_, subscriber);
}

UINT RegistryMonitor::MonitorThreadProc(void* param) {
    installSETranslator();
    try {
        static_cast<RegistryMonitor*>(param)->run();
    } catch (const CSE& e) {
        try {
            reportSEHException(u"[ RegistryMonitor::MonitorThreadProc ]", e);
        } catch (const std::exception&) {
            // Without settings nothing can be reported.
        }
    } catch (...) {
        trace(u"[ RegistryMonitor::MonitorThreadProc ] <error> catch unknown exception, GetLastError(): %s",
              getApiErrorText(GetLastError()));
    }
    return GetLastError();
}

// The notification is one-shot: it is armed again before the subscribers
// run, so what changes while they run gives one more round.
bool RegistryMonitor::arm() {
    const RegistryKeyInfo key = GetKeyInfo();
    std::weak_ptr<Signal> weak = signal_;
    const LONG r = RegNotifyChangeKeyValue(key_, key.watchSubtree, key.notifyFilter, [weak] {
        if (const std::shared_ptr<Signal> signal = weak.lock()) {
            {
                std::lock_guard guard(signal->mutex);
                signal->notified = true;
            }
            signal->changed.notify_all();
        }
    });
    if (r != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(r));
    return r == ERROR_SUCCESS;
}

void RegistryMonitor::run() {
    Signal& signal = *signal_;
    for (bool armed = true; armed;) {
        {
            std::unique_lock guard(signal.mutex);
            signal.changed.wait(guard, [&signal] { return signal.notified || signal.stopping; });
            // A change that came before the stop is still told.
            if (!signal.notified) return;
            signal.notified = false;
        }
        // A deleted key cannot be armed again: its last round ends the worker.
        armed = arm();
        if (!armed) setWatching(false);
        notifySubscribers();
    }
}

void RegistryMonitor::notifySubscribers() {
    const RegistryKeyInfo key = GetKeyInfo();
    std::lock_guard guard(subscriberMutex_);
    // A subscriber may subscribe or unsubscribe from inside its call: each
    // one of this round is called while it is still subscribed.
    const std::vector<IChangeEvent*> round = subscribers_;
    for (IChangeEvent* subscriber : round) {
        if (std::find(subscribers_.begin(), subscribers_.end(), subscriber) != subscribers_.end())
            subscriber->OnRegistryChange(key);
    }
}

}  // namespace RealtimeBackup
