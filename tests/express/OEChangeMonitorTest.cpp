/*
 * Tests the OEChangeMonitor against a simulated Outlook Express store and registry under a scoped
 * OS profile. The fixture installs one monitor as the process's instance and gives it a
 * RealtimeChangeCollector and six folder paths, three for each of two identities. Each test starts
 * the monitor, changes mail or account strings through the simulation, and polls the collector
 * until a flush returns the changed item. A switch of the "Last User ID" value makes the monitor
 * open the new identity's store and register its folders again. OEChangeMonitorRestart objects
 * pause the monitor for their scope, and TearDown stops, shuts down and uninstalls it in that
 * order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "express/OEChangeMonitor.h"
#include "realtime/RealtimeChangeCollector.h"
#include "support/ExpressTestTools.h"
#include "support/ScopedOsProfile.h"
#include "support/expressmail/ExpressMailSim.h"

namespace {

using namespace OutlookX;
using testsupport::ExpressPoint;
using testsupport::MessageBuilder;

using expresstest::c;

// The accounts flag goes to the OEFolderPath constructor, and each component is appended after
// conversion with c. The fixture sets the flag on the Accounts entries.
OEFolderPath pathOf(std::initializer_list<const char*> components, bool accounts = false) {
    OEFolderPath path(accounts);
    for (const char* component : components) path.Append(c(component));
    return path;
}

using expresstest::waitUntil;

// Gives an empty string when the file can't be opened or is empty, because getline leaves the
// string untouched on a failed stream.
std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The process's own threads that have not begun to exit. A thread that
// pthread_join has returned for can still be listed for a moment after,
// flagged PF_EXITING; in a process that ran other tests before, the last
// test's threads would still count. GLib's workers carry names of their own
// ("pool", "gmain"), and an idle "pool" thread ends by itself 15 s later,
// whenever that falls.
size_t threadCount() {
    constexpr unsigned long kExiting = 0x4;
    // Threads are counted only when their comm equals the process's own name, so worker threads
    // that set names of their own are left out.
    const std::string ownName = firstLine("/proc/self/comm");
    size_t count = 0;
    std::error_code error;
    // An error while opening or walking the task directory ends the loop with the count so far, so
    // it gives 0 when the directory can't be opened.
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); ++it) {
        if (firstLine(it->path() / "comm") != ownName) continue;
        const std::string line = firstLine(it->path() / "stat");
        // An empty stat line means the thread ended between listing and reading, so it is not
        // counted.
        if (line.empty()) continue;
        // After the name: state, ppid, pgrp, session, tty, tpgid, flags.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        std::string skipped;
        // Starting with the exiting bit set means a flags field that fails to parse counts as
        // exiting, so that thread is not counted.
        unsigned long flags = kExiting;
        for (int i = 0; i < 6; ++i) fields >> skipped;
        fields >> flags;
        if (!(flags & kExiting)) ++count;
    }
    return count;
}

// Two identities, each with its accounts and two folders; the monitor is
// the process's for the test. Outlook Express keeps each identity's
// accounts in its own key.
class OEChangeMonitorTest : public ::testing::Test {
protected:
    // Identities and their folders exist before the account strings are written. The monitor is
    // installed before it is given its collector and folders.
    void SetUp() override {
        alice = sim.addIdentity("Alice");
        bob = sim.addIdentity("Bob");
        for (const std::string& identity : {alice, bob}) {
            sim.addFolder(identity, "Inbox");
            sim.addFolder(identity, "Zz");
        }
        // An empty identity writes the plain key, which is the same key changeAccounts(alice, ...)
        // writes.
        for (const std::string& identity : {std::string(), bob}) changeAccounts(identity, "mail");
        OEChangeMonitor::Install(&monitor);
        monitor.SetCollector(&collector);
        // Inbox, Zz and an accounts node for each identity. Only the current identity's entries
        // get opened, as the tests below show.
        monitor.SetFolders({pathOf({"Alice", "Inbox"}), pathOf({"Alice", "Zz"}), pathOf({"Alice", "Accounts"}, true),
                            pathOf({"Bob", "Inbox"}), pathOf({"Bob", "Zz"}), pathOf({"Bob", "Accounts"}, true)});
    }
    // The default identity (Alice) keeps hers in the plain key.
    void changeAccounts(const std::string& identity, const char* value) {
        sim.setAccountString(identity == alice ? std::string() : identity, "Accounts\\00000001", "Account Name", value);
    }
    // Stop comes before Shutdown. Installing nullptr afterwards leaves no installed pointer to
    // this fixture's monitor, which is destroyed with the fixture.
    void TearDown() override {
        monitor.Stop();
        monitor.Shutdown();
        OEChangeMonitor::Install(nullptr);
    }

    // Starts and waits until both folders of the identity are being
    // registered, the second after the first is watched.
    void startWatching(const std::string& identity) {
        // The baselines are read before Start, so registrations and opens from earlier starts in
        // the same test can't satisfy the wait.
        const unsigned registered = sim.calls(ExpressPoint::RegisterNotification);
        const unsigned opens = sim.storeOpens(identity);
        monitor.Start();
        ASSERT_TRUE(monitor.IsRunning());
        waitForFolders(identity, registered, opens);
    }
    void waitForFolders(const std::string& identity, unsigned registered, unsigned opens) {
        // The first wait is for a new open of the identity's store. The second is for at least two
        // more RegisterNotification calls than the baseline, one for each of Inbox and Zz.
        ASSERT_TRUE(waitUntil([&] { return sim.storeOpens(identity) > opens; }));
        ASSERT_TRUE(waitUntil([&] { return sim.calls(ExpressPoint::RegisterNotification) >= registered + 2; }));
    }
    // The collector's list once something came.
    std::vector<CString> waitForChanges() {
        std::vector<CString> list;
        // The result of waitUntil is ignored. On a timeout the list stays empty and the caller's
        // comparison reports it.
        waitUntil([&] { return collector.flush(list); });
        return list;
    }
    static std::vector<CString> itemOf(std::initializer_list<OEFolderPath> paths) {
        // The expected item is a single string: the "///E/" prefix followed by the joined paths.
        return {CString(u"///E/") + JoinOEFolderPaths(paths)};
    }

    testsupport::ScopedOsProfile xp{{5, 1, 2600, true}};
    testsupport::ExpressMailSim sim;
    std::string alice, bob;
    // Every reading is later than the last: a change has settled at the next
    // flush.
    std::atomic<uint64_t> now{0};
    // Each reading adds kQuietMs. If the first reading gives kQuietMs and the next gives
    // 2·kQuietMs, a change recorded at the first reading has been quiet for a full period when the
    // next flush reads the clock.
    RealtimeChangeCollector collector{[this] { return now += RealtimeChangeCollector::kQuietMs; }};
    // The monitor is declared last, so it is destroyed before the collector and the simulation it
    // uses.
    OEChangeMonitor monitor;
};

TEST_F(OEChangeMonitorTest, WatchesTheCurrentIdentityAndFollowsItsSwitch) {
    startWatching(alice);
    // While Alice is current, Bob's store is never opened.
    EXPECT_EQ(sim.storeOpens(bob), 0u);

    // Bob's message comes first, so if Bob were watched, his Inbox would show up in the same flush
    // and the comparison would fail.
    sim.childAddMessage(bob, "Inbox", MessageBuilder().subject("unwatched").build());
    sim.childAddMessage(alice, "Inbox", MessageBuilder().subject("watched").build());
    EXPECT_EQ(waitForChanges(), itemOf({pathOf({"Alice", "Inbox"})}));
    changeAccounts(alice, "changed");
    EXPECT_EQ(waitForChanges(), itemOf({pathOf({"Alice", "Accounts"}, true)}));

    const unsigned registered = sim.calls(ExpressPoint::RegisterNotification);
    // The opens baseline is 0 because Bob's store has not been opened before this switch.
    sim.childSetLastUserId(bob);
    waitForFolders(bob, registered, 0);
    EXPECT_TRUE(monitor.IsRunning());
    // After the switch, a change to Alice's accounts must not show up in the next flush, which
    // expects only Bob's Inbox.
    changeAccounts(alice, "unwatched");
    sim.childAddMessage(bob, "Inbox", MessageBuilder().subject("watched").build());
    EXPECT_EQ(waitForChanges(), itemOf({pathOf({"Bob", "Inbox"})}));
    changeAccounts(bob, "changed");
    EXPECT_EQ(waitForChanges(), itemOf({pathOf({"Bob", "Accounts"}, true)}));
}

TEST_F(OEChangeMonitorTest, OnlyASwitchOfTheCurrentIdentityRestarts) {
    startWatching(alice);
    // A value other than "Last User ID" changes under Identities, and "Last User ID" is rewritten
    // to Alice unchanged. Alice's store still counts a single open, so neither write restarted the
    // monitor.
    testsupport::expressmail::setDword("Identities", "Other", 1);
    sim.setLastUserId(alice);
    const unsigned registered = sim.calls(ExpressPoint::RegisterNotification);
    sim.childSetLastUserId(bob);
    waitForFolders(bob, registered, 0);
    EXPECT_EQ(sim.storeOpens(alice), 1u);
}

// Each case spoils the current identity in a different way. The monitor must refuse to run, and
// Stop resets it before the next case.
TEST_F(OEChangeMonitorTest, NoCurrentIdentityWatchesNothing) {
    const struct {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"no Last User ID", [&] { sim.removeLastUserId(); }},
        {"not text", [&] { testsupport::expressmail::setDword("Identities", "Last User ID", 1); }},
        {"unknown identity", [&] { sim.setLastUserId("{00000000-0000-0000-0000-000000000000}"); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.spoil();
        monitor.Start();
        EXPECT_FALSE(monitor.IsRunning());
        monitor.Stop();
    }
    // Across all three cases the store namespace is never initialized.
    EXPECT_EQ(sim.calls(ExpressPoint::Initialize), 0u);
}

TEST_F(OEChangeMonitorTest, OnlyTheFirstAccountsNodeOfTheIdentityIsWatched) {
    // The flagged Zz path comes before the Accounts path. The accounts change is reported under
    // the Accounts path alone.
    monitor.SetFolders({pathOf({"Alice", "Zz"}, true), pathOf({"Alice", "Accounts"}, true)});
    monitor.Start();
    ASSERT_TRUE(monitor.IsRunning());
    changeAccounts(alice, "changed");
    EXPECT_EQ(waitForChanges(), itemOf({pathOf({"Alice", "Accounts"}, true)}));
}

TEST_F(OEChangeMonitorTest, StopAndPausesLeaveAStoppedMonitorStopped) {
    // Stop on a monitor that was never started, then pauses that begin and end while it is
    // stopped.
    monitor.Stop();
    {
        OEChangeMonitorRestart pause;
        const AccountsMonitorResume accounts;
    }
    EXPECT_FALSE(monitor.IsRunning());
    startWatching(alice);
    monitor.Stop();
    // A second Stop on a stopped monitor leaves it stopped.
    monitor.Stop();
    EXPECT_FALSE(monitor.IsRunning());
    { OEChangeMonitorRestart pause; }
    EXPECT_FALSE(monitor.IsRunning());
    // A single store open shows that the pause after Stop did not start the monitor again.
    EXPECT_EQ(sim.storeOpens(alice), 1u);
}

TEST_F(OEChangeMonitorTest, AnIdentitySwitchDuringAPauseCountsAtItsEnd) {
    startWatching(alice);
    const unsigned registered = sim.calls(ExpressPoint::RegisterNotification);
    {
        OEChangeMonitorRestart pause;
        EXPECT_FALSE(monitor.IsRunning());
        // The identity switches while the monitor is paused. It is read when the pause ends, so
        // the restart opens Bob's store.
        sim.childSetLastUserId(bob);
    }
    EXPECT_TRUE(monitor.IsRunning());
    waitForFolders(bob, registered, 0);
    sim.childAddMessage(bob, "Inbox", MessageBuilder().subject("watched").build());
    EXPECT_EQ(waitForChanges(), itemOf({pathOf({"Bob", "Inbox"})}));
}

TEST_F(OEChangeMonitorTest, ShutdownEndsEveryThreadAndStartWorksAgain) {
    startWatching(alice);
    monitor.Stop();
    monitor.Shutdown();
    const size_t before = threadCount();
    // Shutdown clears the collector, as the last check shows, so it is given again before the
    // restart.
    monitor.SetCollector(&collector);
    startWatching(alice);
    // The restart creates new threads. The second Shutdown must bring the count back to the level
    // after the first one.
    EXPECT_GT(threadCount(), before);
    sim.childAddMessage(alice, "Inbox", MessageBuilder().subject("watched").build());
    EXPECT_EQ(waitForChanges(), itemOf({pathOf({"Alice", "Inbox"})}));
    monitor.Stop();
    monitor.Shutdown();
    EXPECT_EQ(threadCount(), before);
    EXPECT_EQ(monitor.collector(), nullptr);
}

// Pauses from two threads overlap: the monitor stays stopped until the last
// ends, then one folder thread watches again.
class OEChangeMonitorConcurrency : public OEChangeMonitorTest {};

TEST_F(OEChangeMonitorConcurrency, OverlappingPauses) {
    startWatching(alice);
    const size_t watching = threadCount();
    // Handshake: the main thread pauses and sets 1. The second thread starts its own pause and
    // sets 2. The main thread ends its pause while the second still holds its own, then sets 3.
    // The second thread checks that the monitor is still stopped and ends its pause.
    std::atomic<int> step{0};
    std::thread second([&] {
        waitUntil([&] { return step == 1; });
        {
            OEChangeMonitorRestart pause;
            step = 2;
            waitUntil([&] { return step == 3; });
            EXPECT_FALSE(monitor.IsRunning());
            // This message is added while both pauses have not yet ended. The flush below expects
            // only Zz, so the Inbox message is not reported.
            sim.childAddMessage(alice, "Inbox", MessageBuilder().subject("paused").build());
        }
    });
    const unsigned registered = sim.calls(ExpressPoint::RegisterNotification);
    {
        OEChangeMonitorRestart pause;
        step = 1;
        waitUntil([&] { return step == 2; });
    }
    step = 3;
    second.join();
    EXPECT_TRUE(monitor.IsRunning());
    // An opens baseline of 1 waits for a second open of Alice's store, the one made after the last
    // pause ended.
    waitForFolders(alice, registered, 1);
    // The thread count returns to what a single watching monitor had, so the overlapping pauses
    // left one set of folder threads.
    EXPECT_EQ(threadCount(), watching);
    sim.childAddMessage(alice, "Zz", MessageBuilder().subject("watched").build());
    EXPECT_EQ(waitForChanges(), itemOf({pathOf({"Alice", "Zz"})}));
}

}  // namespace
