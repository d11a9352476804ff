/*
 * Tests the accounts monitors: the factory picks one by the simulated system profile, and the
 * registry-based monitor watches an identity's accounts key. The file-based monitor watches a mail
 * folder for account files. Every monitor reports the path given to SetPath, never the key or file
 * that changed, and ChangeRecorder collects these reports from any thread. Probe and settle give
 * each test a moment when the registry or the folder watch has surely passed a change on, so a
 * test can then assert that nothing was reported. The tests also cover Start, Pause, Resume and
 * Stop in different orders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ChangeRecorder.h"
#include "express/AccountLocations.h"
#include "express/OEAccountsMonitor.h"
#include "express/WMailAccountsMonitor.h"
#include "realtime/DirectoryChangeMonitor.h"
#include "realtime/RegistryMonitor.h"
#include "support/ChildProcess.h"
#include "support/ExpressTestTools.h"
#include "support/ScopedOsProfile.h"
#include "support/expressmail/ExpressMailSim.h"

namespace {

namespace fs = std::filesystem;
using namespace OutlookX;

using expresstest::c;

// Tests compare reports against this path's ToString, so it is the value a monitor should echo
// back.
OEFolderPath accountsOf(const char* userName) {
    OEFolderPath path(true);
    path.Append(c(userName));
    return path;
}

bool keyExists(const CString& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Without a profile the simulation yields the folder-based monitor; under the ScopedOsProfile
// shown, the factory returns the registry-based one.
TEST(AccountsMonitorFactory, PicksTheSystemsMailClient) {
    testsupport::ExpressMailSim sim;
    EXPECT_NE(dynamic_cast<WMailAccountsMonitor*>(CreateAccountsMonitor().get()), nullptr);
    testsupport::ScopedOsProfile xp({5, 1, 2600, true});
    EXPECT_NE(dynamic_cast<OEAccountsMonitor*>(CreateAccountsMonitor().get()), nullptr);
}

// Outlook Express runs on the systems before Vista.
class OEAccountsMonitorTest : public ::testing::Test {
protected:
    // The default identity (the empty string), Alice and Bob each get an account, so their keys
    // exist before any Start; a monitor with no key fails to start.
    void SetUp() override {
        alice = sim.addIdentity("Alice");
        bob = sim.addIdentity("Bob");
        for (const std::string& identity : {std::string(), alice, bob})
            sim.setAccountString(identity, "Accounts\\00000001", "Account Name", "mail");
    }

    // Tells once a key below the accounts key of `identity` changed, for a
    // test that must know the registry has passed a write on.
    struct Probe : RealtimeBackup::RegistryMonitor::IChangeEvent {
        // Watches the whole subtree for value writes, as a second watch beside the monitor's own,
        // and subscribes only after Start succeeds.
        explicit Probe(const std::string& identity) {
            monitor.SetKeyInfo({HKEY_CURRENT_USER, c(testsupport::ExpressMailSim::accountsKey(identity)), true,
                                REG_NOTIFY_CHANGE_LAST_SET});
            EXPECT_TRUE(monitor.Start());
            monitor.Subscribe(this);
        }
        ~Probe() override { monitor.Stop(); }
        // The flag is set under the lock before notify, so the predicate in wait cannot miss it.
        void OnRegistryChange(const RealtimeBackup::RegistryKeyInfo&) override {
            {
                std::lock_guard lock(mutex);
                changed = true;
            }
            seen.notify_all();
        }
        bool wait() {
            std::unique_lock lock(mutex);
            // Gives up after ten seconds and returns false, so a lost change fails the test rather
            // than hanging it.
            return seen.wait_for(lock, std::chrono::seconds(10), [&] { return changed; });
        }
        RealtimeBackup::RegistryMonitor monitor;
        std::mutex mutex;
        std::condition_variable seen;
        bool changed = false;
    };

    // Declared before sim, so the profile is constructed before the simulation and destroyed after
    // it.
    testsupport::ScopedOsProfile xp{{5, 1, 2600, true}};
    testsupport::ExpressMailSim sim;
    std::string alice, bob;
    ChangeRecorder recorder;
};

TEST_F(OEAccountsMonitorTest, WatchesTheKeyOfTheIdentity) {
    const struct {
        const char* name;
        std::function<void(testsupport::ExpressMailSim&)> setUp;
        bool bobWatched;  // else the plain key
        bool asAlice;
    } cases[] = {
        {"default identity", [](auto&) {}, false, true},
        {"other identity", [](auto&) {}, true, false},
        {"no default", [](auto& s) { s.removeDefaultUserId(); }, false, false},
        {"default not text", [](auto&) { testsupport::expressmail::setDword("Identities", "Default User ID", 1); },
         false, false},
    };
    // Traced cases: Alice as default watches the plain key; Bob, when Alice is default, watches
    // his own key; with no default, or a default that is not text, Bob falls back to the plain
    // key.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.setUp(sim);
        recorder.clear();
        OEAccountsMonitor monitor;
        monitor.SetIdentity(c(test.asAlice ? alice : bob));
        monitor.SetPath(accountsOf("Someone"));
        monitor.Subscribe(&recorder);
        ASSERT_TRUE(monitor.Start());
        // Writes to the key the case expects to be watched; the single report carries the SetPath
        // path.
        sim.setAccountString(test.bobWatched ? bob : std::string(), "Accounts\\00000001", "Account Name", test.name);
        ASSERT_TRUE(recorder.waitFor(1));
        monitor.Stop();
        ASSERT_EQ(recorder.count(), 1u);
        EXPECT_EQ(recorder.paths()[0].ToString(), accountsOf("Someone").ToString());
        // Each case's setUp can change the default, so Alice is restored for the next case.
        sim.setDefaultUserId(alice);
    }
}

// Pause returns false before Start and after Stop; while paused, a write that the probe confirms
// was delivered still gives zero reports.
TEST_F(OEAccountsMonitorTest, PausedChangesAreDropped) {
    OEAccountsMonitor monitor;
    monitor.SetIdentity(c(bob));
    monitor.SetPath(accountsOf("Bob"));
    monitor.Subscribe(&recorder);
    EXPECT_FALSE(monitor.Pause());

    ASSERT_TRUE(monitor.Start());
    EXPECT_TRUE(monitor.Pause());
    {
        // Made after Pause, so a true wait means the registry passed the write on while the
        // monitor was paused.
        Probe probe(bob);
        sim.setAccountString(bob, "Accounts\\00000001", "SMTP Server", "paused");
        ASSERT_TRUE(probe.wait());
    }
    monitor.Stop();
    EXPECT_EQ(recorder.count(), 0u);

    ASSERT_TRUE(monitor.Start());
    EXPECT_TRUE(monitor.Pause());
    // A second Resume still yields exactly one report for one write.
    monitor.Resume();
    monitor.Resume();
    sim.setAccountString(bob, "Accounts\\00000001", "SMTP Server", "resumed");
    ASSERT_TRUE(recorder.waitFor(1));
    monitor.Stop();
    EXPECT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.paths()[0].ToString(), accountsOf("Bob").ToString());
    EXPECT_FALSE(monitor.Pause());
}

// Resume subscribes again to the watch that ran through the pause, whatever
// the registry now says of the identity's key; a watch that ended with its
// key is started afresh, and a key gone for good stops the monitor and says
// so.
TEST_F(OEAccountsMonitorTest, ResumeGoesOnWatchingOrSaysItCannot) {
    using testsupport::expressmail::deleteKey;
    const struct {
        const char* name;
        std::function<void(testsupport::ExpressMailSim&, const std::string& bob)> duringPause;
        bool keyTouched;
        bool watching;
    } cases[] = {
        {"nothing changed", [](auto&, auto&) {}, false, true},
        {"the identity became the default one, without a plain key",
         [](auto& s, auto& b) {
             s.setDefaultUserId(b);
             deleteKey(testsupport::ExpressMailSim::accountsKey(""));
         },
         false, true},
        {"the key deleted and made anew",
         [](auto& s, auto& b) {
             deleteKey(testsupport::ExpressMailSim::accountsKey(b));
             s.setAccountString(b, "Accounts\\00000001", "Account Name", "made anew");
         },
         true, true},
        {"the key deleted for good", [](auto&, auto& b) { deleteKey(testsupport::ExpressMailSim::accountsKey(b)); },
         true, false},
    };
    // Traced: a new default and a missing plain key leave the watch on Bob's key; a key deleted
    // and remade is watched afresh; a key deleted for good makes Resume and Pause return false.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Earlier cases delete keys and change the default, so both keys and the default are reset
        // each round.
        sim.setDefaultUserId(alice);
        for (const std::string& identity : {std::string(), bob})
            sim.setAccountString(identity, "Accounts\\00000001", "Account Name", "mail");
        recorder.clear();
        OEAccountsMonitor monitor;
        monitor.SetIdentity(c(bob));
        monitor.SetPath(accountsOf("Bob"));
        monitor.Subscribe(&recorder);
        ASSERT_TRUE(monitor.Start());
        ASSERT_TRUE(monitor.Pause());
        {
            // Told after the monitor's own watch, whose last round a deleted
            // key ends.
            Probe probe(bob);
            test.duringPause(sim, bob);
            // Only these cases write to Bob's key; in the others the probe would wait out its full
            // bound.
            if (test.keyTouched) {
                ASSERT_TRUE(probe.wait());
            }
        }
        EXPECT_EQ(monitor.Resume(), test.watching);
        EXPECT_EQ(monitor.Pause(), test.watching);
        // A monitor that cannot watch gets no more steps; it is simply destroyed at the end of the
        // round.
        if (!test.watching) continue;
        monitor.Resume();
        sim.setAccountString(bob, "Accounts\\00000001", "SMTP Server", test.name);
        ASSERT_TRUE(recorder.waitFor(1));
        monitor.Stop();
        EXPECT_EQ(recorder.count(), 1u);
    }
}

// SetUp gave Carol no account, so her key is missing; Start fails, Pause stays false, and Start
// does not create the key.
TEST_F(OEAccountsMonitorTest, MissingKeyStartsNothing) {
    const std::string carol = sim.addIdentity("Carol");
    OEAccountsMonitor monitor;
    monitor.SetIdentity(c(carol));
    EXPECT_FALSE(monitor.Start());
    EXPECT_FALSE(monitor.Pause());
    EXPECT_FALSE(keyExists(GetAccountsKeyPath(c(carol), false)));
}

class WMailAccountsMonitorTest : public ::testing::Test {
protected:
    // Makes the sub folder before Start, so the nested case writes into a folder that already
    // exists.
    void SetUp() override {
        sim.addAccountFile("sub/readme.txt", "");
        monitor.SetPath(accountsOf("Alice"));
        monitor.Subscribe(&recorder);
    }
    fs::path folder() const { return sim.windowsMailFolder(); }
    static void write(const fs::path& file) { std::ofstream(file, std::ios::binary) << "[account]"; }
    // Returns once every folder watch has passed on what the kernel queued.
    static void settle() {
        const CString nothing(u"/nonexistent/settle");
        RealtimeBackup::DirectoryChangeMonitor::LockFileForRealtime(nothing);
        RealtimeBackup::DirectoryChangeMonitor::UnlockFileForRealtime(nothing);
    }

    testsupport::ExpressMailSim sim;
    ChangeRecorder recorder;
    WMailAccountsMonitor monitor;
};

TEST_F(WMailAccountsMonitorTest, ReportsAccountFilesOnly) {
    const struct {
        std::string name;
        bool folder;
        bool reported;
    } cases[] = {
        {"a.oeaccount", false, true},      {"B.OEACCOUNT", false, true},   {"oeaccount", false, false},
        {"a.oeaccount.bak", false, false}, {"noext", false, false},        {"x.oeaccount", true, false},
        {"sub/c.oeaccount", false, true},  {"a|b.oeaccount", false, true}, {"\xff\xfe.oeaccount", false, true},
    };
    // Traced: the extension matches in any letter case; a bare name, a further suffix and a folder
    // are not reported; nested files and names with a pipe or raw high bytes are.
    ASSERT_TRUE(monitor.Start());
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        recorder.clear();
        if (test.folder)
            fs::create_directory(folder() / test.name);
        else
            write(folder() / test.name);
        // Settling before counting makes a missing report a real absence rather than a late one.
        settle();
        EXPECT_EQ(recorder.count() > 0, test.reported);
        for (const OEFolderPath& path : recorder.paths()) EXPECT_EQ(path.ToString(), accountsOf("Alice").ToString());
    }
}

// The earlier write is settled before Start, so it cannot count; the later one comes after Stop.
TEST_F(WMailAccountsMonitorTest, ChangesWhileStoppedAreDropped) {
    write(folder() / "before.oeaccount");
    settle();
    ASSERT_TRUE(monitor.Start());
    monitor.Stop();
    write(folder() / "after.oeaccount");
    settle();
    EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(WMailAccountsMonitorTest, ReportsAnotherProcesssWrite) {
    ASSERT_TRUE(monitor.Start());
    const fs::path file = folder() / "child.oeaccount";
    // A zero exit code shows the child made the write, which the watch must still report.
    EXPECT_EQ(testsupport::runInChild([&] { write(file); }).exitCode, 0);
    settle();
    EXPECT_GT(recorder.count(), 0u);
}

}  // namespace
