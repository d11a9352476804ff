#include "MailFoldersMonitor.h"

#include <algorithm>
#include <thread>

#include "platform/com/Com.h"
#include "platform/errors/LastError.h"
#include "platform/messages/ThreadMessages.h"
#include "shared/ApiErrorText.h"
#include "shared/BeginThread.h"
#include "shared/SEException.h"
#include "shared/SehReport.h"
#include "shared/Trace.h"

namespace OutlookX {
namespace {

// The thread reads the registry and the store, whose libraries need more
// than 64 KiB of stack here (far more under the address sanitizer).
constexpr UINT kStackSize = 512 * 1024;

}  // namespace

MailFoldersMonitor::~MailFoldersMonitor() {
    // A thread left running would wait for its quit message for ever and
    // block the join.
    Stop();
}

void MailFoldersMonitor::Subscribe(IChangeFolder* subscriber) {
    std::lock_guard guard(subscriberLock_);
    if (std::find(subscribers_.begin(), subscribers_.end(), subscriber) == subscribers_.end())
        subscribers_.push_back(subscriber);
}

void MailFoldersMonitor::Unsubscribe(IChangeFolder* subscriber) {
    std::lock_guard guard(subscriberLock_);
    std::erase(subscribers_, subscriber);
}

bool MailFoldersMonitor::StartThread() {
    Stop();
    thread_ = beginThread(&MonitorThreadProc, this, THREAD_PRIORITY_NORMAL, kStackSize, CREATE_SUSPENDED);
    if (!thread_) return false;
    thread_->ResumeThread();
    return true;
}

void MailFoldersMonitor::Stop() {
    if (!thread_) return;
    // The post fails until the thread has its queue. A thread that ended
    // early (no COM, no store) never takes the message: stop asking then.
    for (DWORD code = STILL_ACTIVE; GetExitCodeThread(thread_->m_hThread, &code) && code == STILL_ACTIVE;) {
        if (PostThreadMessageW(thread_->m_nThreadID, WM_QUIT, 0, 0)) break;
        std::this_thread::yield();
    }
    thread_.reset();
}

void MailFoldersMonitor::OnFolderChanged(const OEFolderPath& path) {
    std::lock_guard guard(subscriberLock_);
    for (IChangeFolder* subscriber : subscribers_) subscriber->OnChangeFolder(path);
}

UINT MailFoldersMonitor::MonitorThreadProc(void* param) {
    installSETranslator();
    // The queue first: Stop's quit message need not wait for the store to
    // open.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return static_cast<UINT>(-1);
    try {
        static_cast<MailFoldersMonitor*>(param)->run();
    } catch (const CSE& e) {
        try {
            reportSEHException(u"[ MailFoldersMonitor::MonitorThreadProc ]", e);
        } catch (const std::exception&) {
            // Without settings nothing can be reported.
        }
    } catch (...) {
        trace(u"[ MailFoldersMonitor::MonitorThreadProc ] <error> catch unknown exception, GetLastError(): %s",
              getApiErrorText(GetLastError()));
    }
    CoUninitialize();
    return 0;
}

void MailFoldersMonitor::run() {
    StoreNamespace store;
    if (FAILED(store.InitIdentity(identity_))) return;
    std::vector<std::shared_ptr<OEFolderChangeMonitor>> monitors;
    for (const OEFolderPath& path : folders_) {
        auto monitor = std::make_shared<OEFolderChangeMonitor>();
        if (!monitor->Start(path, store)) continue;
        monitor->Subscribe(this);
        monitors.push_back(std::move(monitor));
    }
    MSG msg;
    for (BOOL got; (got = GetMessageW(&msg, nullptr, 0, 0)) != 0;)
        if (got != -1) DispatchMessageW(&msg);
    // Each window goes on the thread that made it.
    monitors.clear();
}

}  // namespace OutlookX
