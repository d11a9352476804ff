// The mail monitors report on threads of their own while subscribers come
// and go on others: no report reaches a subscriber after its Unsubscribe has
// returned, and nothing races.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "express/MailFoldersMonitor.h"
#include "express/OEAccountsMonitor.h"
#include "express/WMailAccountsMonitor.h"
#include "platform/mail/oestore/StoreNotifications.h"
#include "realtime/DirectoryChangeMonitor.h"
#include "support/ExpressTestTools.h"
#include "support/ScopedOsProfile.h"
#include "support/expressmail/ExpressMailSim.h"

namespace {

using namespace OutlookX;

// The number of changes the changer thread makes in each run.
constexpr int kChanges = 20;
// The fewest subscribe and unsubscribe rounds; the loop also goes on until every change is made.
constexpr int kRounds = 200;

using expresstest::c;

// Fails the test when called while not listening.
class Listener : public AccountsMonitor::IChangeAccounts, public MailFoldersMonitor::IChangeFolder {
public:
    // Both monitor interfaces report through heard, so one Listener serves every monitor here.
    void OnChangeAccounts(const OEFolderPath&) override { heard(); }
    void OnChangeFolder(const OEFolderPath&) override { heard(); }
    // Set before Subscribe and cleared only after Unsubscribe returns, so a report outside that
    // span fails the test.
    std::atomic<bool> listening{false};
    // Atomic, since reports come on the monitor's thread while the test reads the count on
    // another.
    std::atomic<int> calls{0};

private:
    void heard() {
        EXPECT_TRUE(listening.load());
        ++calls;
    }
};

// Subscribes and unsubscribes listeners while `change` runs kChanges times
// on a thread of its own; `toggle` runs between rounds on the caller's. The
// reports a listener subscribed throughout heard.
template <class Monitor>
int churn(Monitor& monitor, const std::function<void(int)>& change, const std::function<void(int)>& toggle) {
    // Subscribed before any change and removed only after both threads join, so it should hear
    // every report.
    Listener steady;
    steady.listening = true;
    monitor.Subscribe(&steady);
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; i < kChanges; ++i) change(i);
        done = true;
    });
    Listener listeners[2];
    std::thread subscriber([&] {
        // The loop runs at least kRounds times, and keeps going until the changer is done.
        for (int round = 0; round < kRounds || !done; ++round) {
            // Two listeners alternate, so each Subscribe follows the other listener's Unsubscribe
            // at once.
            Listener& listener = listeners[round % 2];
            listener.listening = true;
            monitor.Subscribe(&listener);
            monitor.Unsubscribe(&listener);
            listener.listening = false;
        }
    });
    // The calling thread works on the monitor until the changer finishes, making a third thread in
    // the race.
    for (int round = 0; !done; ++round) toggle(round);
    changer.join();
    subscriber.join();
    monitor.Unsubscribe(&steady);
    return steady.calls;
}

TEST(MailMonitorsConcurrency, WindowsMailAccountsMonitor) {
    testsupport::ExpressMailSim sim;
    sim.addAccountFile("first.oeaccount", "");
    WMailAccountsMonitor monitor;
    monitor.SetPath(OEFolderPath(true));
    ASSERT_TRUE(monitor.Start());
    const std::filesystem::path folder = sim.windowsMailFolder();
    const int heard = churn(
        monitor,
        [&](int i) {
            // Stopped once while reports are on their way.
            if (i == kChanges / 2) {
                // A restart mid-run; files written after it must still reach the steady listener.
                monitor.Stop();
                monitor.Start();
            }
            // Each file has a new name taken from its index, so every change is a distinct new
            // file.
            std::ofstream(folder / (std::to_string(i) + ".oeaccount")) << i;
            // Reported before the next one is written.
            RealtimeBackup::DirectoryChangeMonitor::LockFileForRealtime(u"/nonexistent/settle");
            RealtimeBackup::DirectoryChangeMonitor::UnlockFileForRealtime(u"/nonexistent/settle");
        },
        [](int) { std::this_thread::yield(); });
    monitor.Stop();
    // At least one report per file written, even across the restart.
    EXPECT_GE(heard, kChanges);
}

TEST(MailMonitorsConcurrency, OutlookExpressAccountsMonitor) {
    testsupport::ScopedOsProfile xp({5, 1, 2600, true});
    testsupport::ExpressMailSim sim;
    const std::string alice = sim.addIdentity("Alice");
    sim.setAccountString("", "Accounts\\00000001", "Account Name", "mail");
    OEAccountsMonitor monitor;
    monitor.SetIdentity(c(alice));
    ASSERT_TRUE(monitor.Start());
    churn(
        monitor, [&](int i) { sim.setAccountString("", "Accounts\\00000001", "Account Name", std::to_string(i)); },
        [&](int round) {
            // Resumes only after a Pause that succeeded, and only on even rounds.
            if (round % 2 == 0 && monitor.Pause()) monitor.Resume();
            std::this_thread::yield();
        });
    monitor.Stop();
}

TEST(MailMonitorsConcurrency, MailFoldersMonitor) {
    testsupport::ExpressMailSim sim;
    const std::string alice = sim.addIdentity("Alice");
    sim.addFolder(alice, "Inbox");
    MailFoldersMonitor monitor;
    monitor.SetIdentity(c(alice));
    OEFolderPath inbox;
    inbox.Append(c("Alice"));
    inbox.Append(c("Inbox"));
    monitor.AddFolder(inbox);
    ASSERT_TRUE(monitor.StartThread());
    // This run is judged only by the listener checks and the race checks; the steady count is not
    // compared.
    churn(
        monitor, [&](int i) { sim.addMessage(alice, "Inbox", "Subject: " + std::to_string(i) + "\r\n\r\n"); },
        [](int) { std::this_thread::yield(); });
    monitor.Stop();
    // Notifications are shut down after Stop, the same order MailFoldersMonitorTest's TearDown
    // keeps.
    platform::oestore::shutdownNotifications();
}

}  // namespace
