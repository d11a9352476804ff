// The registry monitor over the registry store in a temporary folder.
#include "realtime/RegistryMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

using RealtimeBackup::RegistryKeyInfo;
using RealtimeBackup::RegistryMonitor;
using namespace std::chrono_literals;

// Every wait on a condition gives up after this bound and reports false rather than hanging the
// test.
constexpr auto kBound = 10s;

// Counts its calls and reads the key's "n" value at each.
class Recorder : public RegistryMonitor::IChangeEvent {
public:
    // Reads "n" on the worker at the time of the call, so lastSeen_ is what a subscriber could see
    // then; if the key cannot be opened it records 0.
    void OnRegistryChange(const RegistryKeyInfo& key) override {
        DWORD n = 0;
        HKEY k = nullptr;
        if (RegOpenKeyExW(key.root, key.subkey, 0, KEY_QUERY_VALUE, &k) == ERROR_SUCCESS) {
            DWORD size = sizeof n;
            RegQueryValueExW(k, u"n", nullptr, nullptr, reinterpret_cast<BYTE*>(&n), &size);
            RegCloseKey(k);
        }
        std::lock_guard guard(mutex_);
        ++calls_;
        lastSeen_ = n;
        subkey_ = key.subkey;
        changed_.notify_all();
    }
    // True once at least the given number of calls came within kBound, false on timeout.
    bool waitForCalls(int calls) {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, kBound, [&] { return calls_ >= calls; });
    }
    // Waits for a call that saw exactly n, not just for any call.
    bool waitForValue(DWORD n) {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, kBound, [&] { return lastSeen_ == n; });
    }
    int calls() {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    CString subkey() {
        std::lock_guard guard(mutex_);
        return subkey_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    DWORD lastSeen_ = 0;
    CString subkey_;
};

// A notification of the registry itself, armed on a handle of its own: once
// it fired, the registry has seen the change that the monitor may or may not
// tell.
class Seen {
public:
    // Opens the key on its own handle and arms a notification whose callback sets fired_ under the
    // lock, so wait can see it.
    Seen(const char16_t* subkey, bool subtree) {
        RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_NOTIFY, &key_);
        RegNotifyChangeKeyValue(key_, subtree, REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_NAME, [this] {
            std::lock_guard guard(mutex_);
            fired_ = true;
            changed_.notify_all();
        });
    }
    ~Seen() { RegCloseKey(key_); }
    bool wait() {
        std::unique_lock guard(mutex_);
        return changed_.wait_for(guard, kBound, [&] { return fired_; });
    }

private:
    HKEY key_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool fired_ = false;
};

// Members are built in order: the tree, then the two variables that point the registry store into
// it, and only then the monitor, so the monitor uses the temporary store. TearDown stops the
// monitor before the recorder is destroyed.
class RegistryMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Creates Watched and Watched\Below so that both exist for every test.
        makeKey(u"Watched\\Below");
        monitor.SetKeyInfo({HKEY_CURRENT_USER, u"Watched", false, REG_NOTIFY_CHANGE_LAST_SET});
    }
    void TearDown() override { monitor.Stop(); }

    static void makeKey(const char16_t* path) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Returns the error of the open or of the write, so a test can assert ERROR_SUCCESS on either
    // step.
    static LONG setValue(const char16_t* path, const char16_t* name, DWORD value) {
        HKEY key = nullptr;
        LONG r = RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_SET_VALUE, &key);
        if (r != ERROR_SUCCESS) return r;
        r = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
        return r;
    }
    // ASSERT_TRUE inside this void helper ends only the helper on failure, not the test.
    void watch(bool subtree, DWORD filter) {
        monitor.SetKeyInfo({HKEY_CURRENT_USER, u"Watched", subtree, filter});
        ASSERT_TRUE(monitor.Start());
    }

    testsupport::TempTree tree;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", (tree / "config").string()};
    testsupport::ScopedEnv system{"BRIMVEL_SYSTEM_CONFIG_DIR", (tree / "system").string()};
    RegistryMonitor monitor;
    Recorder recorder;
};

TEST_F(RegistryMonitorTest, ValuesSetHereAndInAnotherProcessNotify) {
    monitor.Subscribe(&recorder);
    watch(false, REG_NOTIFY_CHANGE_LAST_SET);
    ASSERT_EQ(setValue(u"Watched", u"n", 1), ERROR_SUCCESS);
    ASSERT_TRUE(recorder.waitForValue(1));
    EXPECT_EQ(recorder.subkey(), CString(u"Watched"));

    // The child writes through its own process and reports success by its exit code, so the
    // notification must cross processes.
    const auto child = testsupport::runInChild([] { _exit(setValue(u"Watched", u"n", 2) == ERROR_SUCCESS ? 0 : 1); });
    ASSERT_EQ(child.exitCode, 0) << child.err;
    EXPECT_TRUE(recorder.waitForValue(2));
}

TEST_F(RegistryMonitorTest, FilterAndSubtreeDecideWhatNotifies) {
    struct Case {
        const char* what;
        bool subtree;
        DWORD filter;
        const char16_t* changedKey;  // a value set there
        bool notifies;
    };
    // A value set below the key notifies only with subtree on, and a value set on the key notifies
    // only when the filter has REG_NOTIFY_CHANGE_LAST_SET.
    const std::vector<Case> cases = {
        {"a value below, subtree on", true, REG_NOTIFY_CHANGE_LAST_SET, u"Watched\\Below", true},
        {"a value below, subtree off", false, REG_NOTIFY_CHANGE_LAST_SET, u"Watched\\Below", false},
        {"a value of the key, names only", false, REG_NOTIFY_CHANGE_NAME, u"Watched", false},
        {"a value of the key, attributes and security", false,
         REG_NOTIFY_CHANGE_ATTRIBUTES | REG_NOTIFY_CHANGE_SECURITY, u"Watched", false},
    };
    DWORD n = 0;
    for (const Case& c : cases) {
        Recorder calls;
        monitor.Subscribe(&calls);
        watch(c.subtree, c.filter);
        {
            // Seen watches the changed key itself, so its firing proves the write is done before
            // the checks below.
            Seen seen(c.changedKey, false);
            ASSERT_EQ(setValue(c.changedKey, u"v", ++n), ERROR_SUCCESS);
            ASSERT_TRUE(seen.wait()) << c.what;
        }
        // The monitor was armed first, so its notification came before the
        // test's: a change it was told of is called before Stop returns.
        if (c.notifies) {
            EXPECT_TRUE(calls.waitForCalls(1)) << c.what;
        }
        // Cases that must stay silent are checked only after Stop, once no later call can arrive.
        monitor.Stop();
        if (!c.notifies) {
            EXPECT_EQ(calls.calls(), 0) << c.what;
        }
        // Unsubscribing before the local Recorder goes out of scope keeps the monitor from holding
        // a pointer to it.
        monitor.Unsubscribe(&calls);
    }

    // A subkey made is a name change.
    Recorder names;
    monitor.Subscribe(&names);
    watch(false, REG_NOTIFY_CHANGE_NAME);
    // Creating a subkey is a name change, so REG_NOTIFY_CHANGE_NAME alone notifies.
    makeKey(u"Watched\\New");
    EXPECT_TRUE(names.waitForCalls(1));
}

TEST_F(RegistryMonitorTest, ASubscriberAddedTwiceIsCalledTwiceAndRemovedAtOnce) {
    Recorder other;
    // Called in list order: once the last one was called, the round is over.
    monitor.Subscribe(&recorder);
    monitor.Subscribe(&recorder);
    monitor.Subscribe(&other);
    watch(false, REG_NOTIFY_CHANGE_LAST_SET);
    ASSERT_EQ(setValue(u"Watched", u"n", 1), ERROR_SUCCESS);
    ASSERT_TRUE(other.waitForCalls(1));
    // other is last in the list, so once it was called the round is over and recorder, listed
    // twice, has been called twice.
    EXPECT_EQ(recorder.calls(), 2);

    // One Unsubscribe removes both entries, so recorder stays at 2 while other counts the next
    // change.
    monitor.Unsubscribe(&recorder);
    ASSERT_EQ(setValue(u"Watched", u"n", 2), ERROR_SUCCESS);
    ASSERT_TRUE(other.waitForCalls(2));
    EXPECT_EQ(recorder.calls(), 2);
}

TEST_F(RegistryMonitorTest, StartAndStopKeepTheirPromises) {
    // Stop without Start does nothing; a missing key is never created.
    monitor.Stop();
    monitor.SetKeyInfo({HKEY_CURRENT_USER, u"Missing", false, REG_NOTIFY_CHANGE_LAST_SET});
    // Start on a missing key fails, and the check below shows it does not create the key.
    EXPECT_FALSE(monitor.Start());
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    // Stop while the worker waits returns at once, and nobody is called after.
    monitor.Subscribe(&recorder);
    watch(false, REG_NOTIFY_CHANGE_LAST_SET);
    // A second Start while running stops and restarts rather than failing.
    ASSERT_TRUE(monitor.Start());  // running: stopped and started again
    const auto before = std::chrono::steady_clock::now();
    monitor.Stop();
    // Stop must not wait out the worker's wait; 2 s is the bound allowed.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    {
        Seen seen(u"Watched", false);
        ASSERT_EQ(setValue(u"Watched", u"n", 1), ERROR_SUCCESS);
        ASSERT_TRUE(seen.wait());
    }
    // The registry saw the write, but the stopped monitor called no one.
    EXPECT_EQ(recorder.calls(), 0);
}

TEST_F(RegistryMonitorTest, TheLastOfABurstOfWritesIsTold) {
    monitor.Subscribe(&recorder);
    watch(false, REG_NOTIFY_CHANGE_LAST_SET);
    for (DWORD n = 1; n <= 100; ++n) ASSERT_EQ(setValue(u"Watched", u"n", n), ERROR_SUCCESS);
    // A burst of 100 writes may be told in fewer calls, so only a call that saw the last value is
    // required.
    EXPECT_TRUE(recorder.waitForValue(100));
}

TEST_F(RegistryMonitorTest, ADeletedKeyNotifiesOnceAndEndsTheWorker) {
    monitor.Subscribe(&recorder);
    watch(true, REG_NOTIFY_CHANGE_LAST_SET);
    // Deleting the watched tree gives one call, and after it the worker ends.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Watched"), ERROR_SUCCESS);
    ASSERT_TRUE(recorder.waitForCalls(1));

    // The key made anew is not watched until the owner starts again.
    makeKey(u"Watched");
    {
        Seen seen(u"Watched", false);
        ASSERT_EQ(setValue(u"Watched", u"n", 1), ERROR_SUCCESS);
        ASSERT_TRUE(seen.wait());
    }
    // Still one call: the remade key changed, but no worker was watching it.
    EXPECT_EQ(recorder.calls(), 1);
    // A new Start watches the remade key, and the next write is told again.
    ASSERT_TRUE(monitor.Start());
    ASSERT_EQ(setValue(u"Watched", u"n", 2), ERROR_SUCCESS);
    EXPECT_TRUE(recorder.waitForValue(2));
}

// Subscribers come and go on other threads while the worker calls them: a
// subscriber is never called once its Unsubscribe has returned, and one that
// stays is told of the last change.
class RegistryMonitorConcurrency : public RegistryMonitorTest {};

// Counts calls that arrive while its flag says unsubscribed; the flag is set before Subscribe and
// cleared only after Unsubscribe returns, so any such call came after the removal.
class Guarded : public RegistryMonitor::IChangeEvent {
public:
    void OnRegistryChange(const RegistryKeyInfo&) override {
        if (!subscribed) ++lateCalls;
    }
    std::atomic<bool> subscribed{false};
    std::atomic<int> lateCalls{0};
};

TEST_F(RegistryMonitorConcurrency, SubscribersComeAndGoDuringNotifications) {
    monitor.Subscribe(&recorder);
    watch(false, REG_NOTIFY_CHANGE_LAST_SET);
    std::atomic<bool> writing{true};
    std::vector<std::thread> churners;
    std::vector<std::unique_ptr<Guarded>> guarded;
    for (int t = 0; t < 3; ++t) {
        guarded.push_back(std::make_unique<Guarded>());
        churners.emplace_back([this, &writing, g = guarded.back().get()] {
            while (writing) {
                g->subscribed = true;
                // Subscribing twice means one Unsubscribe must remove both entries, or late calls
                // would follow.
                monitor.Subscribe(g);
                monitor.Subscribe(g);
                std::this_thread::yield();
                monitor.Unsubscribe(g);
                g->subscribed = false;
            }
        });
    }
    for (DWORD n = 1; n <= 50; ++n) ASSERT_EQ(setValue(u"Watched", u"n", n), ERROR_SUCCESS);
    // The recorder stays subscribed throughout and must still see the last write despite the
    // churn.
    EXPECT_TRUE(recorder.waitForValue(50));
    writing = false;
    for (auto& c : churners) c.join();
    // Stopping after the joins means no call can still be running when the late counts are read.
    monitor.Stop();
    for (const auto& g : guarded) EXPECT_EQ(g->lateCalls, 0);
}

}  // namespace
