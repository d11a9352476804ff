/*
 * Watches the selected folders and accounts of the mail identity last used and reports each change
 * to a collector. startWatching builds the registry, accounts and folders monitors and a restart
 * worker thread, then watches only the selected paths under that identity's user name. A change of
 * the last user id in the registry sets restartPending_ and wakes the worker, which stops watching
 * and starts again. pause and resume count nested pauses. lock_ guards the watching state,
 * identityLock_ guards the identity and worker flags, and collectorLock_ guards the collector.
 */
#include "express/OEChangeMonitor.h"

#include <atomic>

#include "MailIdentities.h"
#include "platform/mail/oestore/StoreNotifications.h"
#include "realtime/RealtimeChangeCollector.h"
#include "shared/Trace.h"

namespace OutlookX {

namespace {

// When set, Install's monitor replaces the function-static one in Instance; installing null brings
// the static one back.
std::atomic<OEChangeMonitor*> installed{nullptr};

}  // namespace

OEChangeMonitor::OEChangeMonitor()
    : identitiesKey_{HKEY_CURRENT_USER, CString(u"Identities"), false, REG_NOTIFY_CHANGE_LAST_SET} {}

OEChangeMonitor::~OEChangeMonitor() {
    {
        std::lock_guard guard(lock_);
        if (running_) stopWatching();
    }
    {
        std::lock_guard guard(identityLock_);
        endWorker_ = true;
    }
    restartWanted_.notify_all();
    if (worker_.joinable()) worker_.join();
}

OEChangeMonitor& OEChangeMonitor::Instance() {
    if (OEChangeMonitor* monitor = installed.load()) return *monitor;
    static OEChangeMonitor own;
    return own;
}

void OEChangeMonitor::Install(OEChangeMonitor* monitor) {
    installed = monitor;
}

void OEChangeMonitor::SetFolders(const std::vector<OEFolderPath>& folders) {
    std::lock_guard guard(lock_);
    folders_ = std::set<OEFolderPath>(folders.begin(), folders.end());
}

void OEChangeMonitor::Start() {
    std::lock_guard guard(lock_);
    wanted_ = true;
    // While paused, Start only records the wish to watch; the last resume starts watching.
    if (pauses_ > 0) return;
    // Watching is restarted so that a changed folder set takes effect.
    if (running_) stopWatching();
    // Stays false when the identity has no user name or the registry watch fails to start.
    running_ = startWatching();
}

void OEChangeMonitor::Stop() {
    std::lock_guard guard(lock_);
    wanted_ = false;
    if (running_) stopWatching();
}

void OEChangeMonitor::SetCollector(RealtimeChangeCollector* collector) {
    std::lock_guard guard(collectorLock_);
    collector_ = collector;
}

RealtimeChangeCollector* OEChangeMonitor::collector() const {
    std::lock_guard guard(collectorLock_);
    return collector_;
}

void OEChangeMonitor::Shutdown() {
    {
        std::lock_guard guard(lock_);
        wanted_ = false;
        if (running_) stopWatching();
        // The Windows Mail accounts monitor's thread ends with the object.
        mailFolders_.reset();
        accounts_.reset();
        registry_.reset();
    }
    {
        std::lock_guard guard(identityLock_);
        endWorker_ = true;
    }
    restartWanted_.notify_all();
    if (worker_.joinable()) worker_.join();
    // The folder monitors were the store notifications' registrants.
    platform::oestore::shutdownNotifications();
    std::lock_guard guard(collectorLock_);
    collector_ = nullptr;
}

bool OEChangeMonitor::IsRunning() const {
    std::lock_guard guard(lock_);
    return running_;
}

bool OEChangeMonitor::PauseAccounts() {
    std::lock_guard guard(lock_);
    return accounts_ && accounts_->Pause();
}

void OEChangeMonitor::ResumeAccounts() {
    std::lock_guard guard(lock_);
    if (accounts_ && !accounts_->Resume())
        trace(u"[ OEChangeMonitor::ResumeAccounts ] <error> The accounts are no longer watched");
}

void OEChangeMonitor::pause() {
    std::lock_guard guard(lock_);
    ++pauses_;
    if (running_) stopWatching();
}

void OEChangeMonitor::resume() {
    std::lock_guard guard(lock_);
    // With two nested pauses, the first resume leaves the count at 1 and does nothing; the second
    // brings it to 0 and starts watching if Start was wanted.
    if (--pauses_ == 0 && wanted_) running_ = startWatching();
}

void OEChangeMonitor::OnRegistryChange(const RealtimeBackup::RegistryKeyInfo&) {
    const CString lastUserId = GetLastUserId();
    {
        std::lock_guard guard(identityLock_);
        // The key changes for other values too; only a different last user id causes a restart.
        if (lastUserId == identity_) return;
        trace(u"[ OEChangeMonitor::OnRegistryChange ] <trace> Change Last User ID: %s", lastUserId);
        identity_ = lastUserId;
        restartPending_ = true;
    }
    restartWanted_.notify_all();
}

void OEChangeMonitor::OnChangeAccounts(const OEFolderPath& path) {
    trace(u"[ OEChangeMonitor::OnChangeAccounts ] <trace> Change in accounts: %s", path.GetDisplayPath());
    report(path);
}

void OEChangeMonitor::OnChangeFolder(const OEFolderPath& path) {
    trace(u"[ OEChangeMonitor::OnChangeFolder ] <trace> Change in folder: %s", path.GetDisplayPath());
    report(path);
}

void OEChangeMonitor::report(const OEFolderPath& path) {
    std::lock_guard guard(collectorLock_);
    // The lock is held across the call, so SetCollector or Shutdown cannot clear the collector in
    // the middle of it.
    if (collector_)
        collector_->addOEFolderChange(path);
    else
        trace(u"[ OEChangeMonitor::report ] <warning> No collector, change dropped: %s", path.GetDisplayPath());
}

bool OEChangeMonitor::startWatching() {
    makeMonitors();
    // Read afresh: a switch while nothing watched the key counts too.
    const CString identity = GetLastUserId();
    {
        std::lock_guard guard(identityLock_);
        identity_ = identity;
    }
    const IdentityMap identities = MakeIdentityMap(false);
    const auto found = identities->find(identity);
    // The monitors and the worker are already running here, so a later registry change can still
    // restart the watch.
    if (found == identities->end()) return false;
    const CString& userName = found->second;

    registry_->SetKeyInfo(identitiesKey_);
    if (!registry_->Start()) return false;

    // Only the first accounts path under this user name is watched.
    for (const OEFolderPath& path : folders_) {
        if (!path.IsAccounts() || path.GetFirstComponent() != userName) continue;
        accounts_->SetPath(path);
        accounts_->SetIdentity(identity);
        accounts_->Start();
        break;
    }

    mailFolders_->ClearFolders();
    for (const OEFolderPath& path : folders_)
        if (!path.IsAccounts() && path.GetFirstComponent() == userName) mailFolders_->AddFolder(path);
    mailFolders_->SetIdentity(identity);
    mailFolders_->StartThread();

    // Subscribing comes last, after every monitor has been started.
    registry_->Subscribe(this);
    accounts_->Subscribe(this);
    mailFolders_->Subscribe(this);
    return true;
}

void OEChangeMonitor::stopWatching() {
    running_ = false;
    registry_->Unsubscribe(this);
    accounts_->Unsubscribe(this);
    mailFolders_->Unsubscribe(this);
    registry_->Stop();
    accounts_->Stop();
    mailFolders_->Stop();
}

void OEChangeMonitor::makeMonitors() {
    if (!registry_) {
        registry_ = std::make_unique<RealtimeBackup::RegistryMonitor>();
        accounts_ = CreateAccountsMonitor();
        mailFolders_ = std::make_unique<MailFoldersMonitor>();
    }
    if (!worker_.joinable()) {
        {
            std::lock_guard guard(identityLock_);
            endWorker_ = false;
            restartPending_ = false;
        }
        worker_ = std::thread([this] { restartWorker(); });
    }
}

void OEChangeMonitor::restartWorker() {
    for (;;) {
        {
            std::unique_lock wait(identityLock_);
            // The predicate covers both spurious wakeups and a notification sent before the wait
            // began.
            restartWanted_.wait(wait, [this] { return restartPending_ || endWorker_; });
            if (endWorker_) return;
            restartPending_ = false;
        }
        // A paused monitor reads the identity again when it resumes.
        std::lock_guard guard(lock_);
        if (!running_) continue;
        stopWatching();
        running_ = startWatching();
    }
}

OEChangeMonitorRestart::OEChangeMonitorRestart() : monitor_(OEChangeMonitor::Instance()) {
    monitor_.pause();
}

OEChangeMonitorRestart::~OEChangeMonitorRestart() {
    monitor_.resume();
}

AccountsMonitorResume::AccountsMonitorResume()
    : monitor_(OEChangeMonitor::Instance()), paused_(monitor_.IsRunning() && monitor_.PauseAccounts()) {}

AccountsMonitorResume::~AccountsMonitorResume() {
    if (paused_) monitor_.ResumeAccounts();
}

}  // namespace OutlookX
