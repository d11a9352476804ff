/*
 * Runs MailFoldersMonitor on its own thread against the simulated mail store and checks what it
 * reports and what it posts. The fixture gives Alice the folders Inbox, Inbox/Sub and Zz. It
 * records every window message posted through the post observer and subscribes a ChangeRecorder.
 * watch chooses the folders to monitor. startAndWait starts the thread and waits on the sim's
 * registration count before any change is made. TearDown stops the monitor, drops the observer,
 * shuts down store notifications and checks that the live COM object count is back where SetUp
 * found it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "ChangeRecorder.h"
#include "express/MailFoldersMonitor.h"
#include "platform/com/ComObject.h"
#include "platform/mail/oestore/Store.h"
#include "platform/mail/oestore/StoreNotifications.h"
#include "platform/mail/oestore/TableChanges.h"
#include "platform/messages/ThreadMessages.h"
#include "support/ExpressTestTools.h"
#include "support/expressmail/ExpressMailSim.h"

namespace {

namespace fs = std::filesystem;
using namespace OutlookX;
using namespace platform::oestore;
using testsupport::ExpressPoint;

using expresstest::c;

OEFolderPath folderOf(std::initializer_list<const char*> components) {
    OEFolderPath path;
    for (const char* component : components) path.Append(c(component));
    return path;
}

using expresstest::waitUntil;

using expresstest::filesBelow;

class MailFoldersMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This is the baseline for TearDown; every COM object the monitor makes must be released
        // by then.
        live = platform::com::liveObjects();
        alice = sim.addIdentity("Alice");
        sim.addFolder(alice, "Inbox/Sub");
        // Registered last: once its registration has begun, the folders
        // before it are watched.
        sim.addFolder(alice, "Zz");
        // Posts arrive on the monitor's thread, so the list is guarded by postsMutex.
        setPostObserverForTesting([this](HWND window, UINT message, uint32_t, const std::vector<uint32_t>&) {
            std::lock_guard lock(postsMutex);
            posts.emplace_back(window, message);
        });
        monitor.SetIdentity(c(alice));
        monitor.Subscribe(&recorder);
    }
    void TearDown() override {
        monitor.Stop();
        // Dropped once the monitor has stopped, so the observer holding this fixture is not left
        // installed.
        setPostObserverForTesting({});
        shutdownNotifications();
        EXPECT_EQ(platform::com::liveObjects(), live);
    }

    void watch(std::initializer_list<OEFolderPath> folders) {
        monitor.ClearFolders();
        for (const OEFolderPath& folder : folders) monitor.AddFolder(folder);
    }
    // Waits until `registrations` folders have begun registering.
    void startAndWait(unsigned registrations) {
        // The sim's counts run across the whole test, so only the rise since this call counts.
        const unsigned before = sim.calls(ExpressPoint::RegisterNotification);
        ASSERT_TRUE(monitor.StartThread());
        ASSERT_TRUE(waitUntil([&] { return sim.calls(ExpressPoint::RegisterNotification) - before >= registrations; }));
    }
    // The window a notification of this kind was posted to; null when none
    // came within the bound.
    HWND waitForPost(UINT message) {
        HWND window = nullptr;
        // Each pass scans every post and the last match wins; when no match comes before the
        // bound, the window stays null.
        waitUntil([&] {
            std::lock_guard lock(postsMutex);
            for (const auto& [to, posted] : posts)
                if (posted == message) window = to;
            return window != nullptr;
        });
        return window;
    }

    testsupport::ExpressMailSim sim;
    size_t live = 0;
    std::string alice;
    ChangeRecorder recorder;
    MailFoldersMonitor monitor;
    std::mutex postsMutex;
    std::vector<std::pair<HWND, UINT>> posts;
};

TEST_F(MailFoldersMonitorTest, OnlyNewMessagesOfWatchedFoldersAreReported) {
    const auto old = sim.addMessage(alice, "Inbox", testsupport::MessageBuilder().subject("old").build());
    const auto unread =
        sim.addMessage(alice, "Inbox", testsupport::MessageBuilder().subject("unread").build(), kUnreadFlag);
    watch({folderOf({"Alice", "Inbox"}), folderOf({"Alice", "Zz"})});
    // Waiting for both folders means the change below cannot come before Inbox is watched.
    startAndWait(2);

    sim.childAddMessage(alice, "Inbox", testsupport::MessageBuilder().subject("new").build());
    // The recorder hears only new messages; deletions, read marks and the folder deletion are
    // checked as posts alone.
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.paths()[0].ToString(), folderOf({"Alice", "Inbox"}).ToString());
    // Every later kind of notice must reach this same window that took the new-message notice.
    const HWND inbox = waitForPost(kNotifyNewMessages);
    ASSERT_NE(inbox, nullptr);

    sim.childDeleteMessage(old);
    ASSERT_EQ(waitForPost(kNotifyDeletedMessages), inbox);
    sim.childMarkRead(unread, true);
    ASSERT_EQ(waitForPost(kNotifyMarkedRead), inbox);
    sim.childMarkRead(unread, false);
    ASSERT_EQ(waitForPost(kNotifyMarkedUnread), inbox);
    // Inbox/Sub is not watched, so this message must add nothing to the recorder.
    sim.childAddMessage(alice, "Inbox/Sub", testsupport::MessageBuilder().subject("below").build());
    sim.childDeleteFolder(alice, "Inbox");
    ASSERT_EQ(waitForPost(kNotifyDeletedFolder), inbox);
    // Behind everything posted before it on the window's queue, and the
    // quit message behind it.
    ASSERT_TRUE(platform::postToMessageWindow(inbox, kNotifyNewMessages, 0, 0));
    // The second report comes from the direct post, not from Inbox/Sub, as the count of exactly
    // two after Stop shows.
    ASSERT_TRUE(recorder.waitFor(2));
    monitor.Stop();
    EXPECT_EQ(recorder.count(), 2u);
    // Stop destroys the window the notices went to.
    EXPECT_FALSE(platform::isMessageWindow(inbox));
}

TEST_F(MailFoldersMonitorTest, FoldersNotInTheStoreAreSkipped) {
    // Gone is not in Alice's store, so waiting for two registrations covers every registration
    // that will be made.
    watch({folderOf({"Alice", "Gone"}), folderOf({"Alice", "Inbox"}), folderOf({"Alice", "Zz"})});
    startAndWait(2);
    sim.childAddMessage(alice, "Inbox", testsupport::MessageBuilder().subject("new").build());
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.paths()[0].ToString(), folderOf({"Alice", "Inbox"}).ToString());
    monitor.Stop();
    // Exactly two: the missing folder never reached registration.
    EXPECT_EQ(sim.calls(ExpressPoint::RegisterNotification), 2u);
}

TEST_F(MailFoldersMonitorTest, WithoutFoldersTheStoreIsHeldUntilStop) {
    ASSERT_TRUE(monitor.StartThread());
    // With nothing to watch, the thread still opens Alice's store once and holds its COM objects
    // until Stop.
    ASSERT_TRUE(waitUntil([&] { return sim.storeOpens(alice) == 1; }));
    EXPECT_GT(platform::com::liveObjects(), live);
    monitor.Stop();
    EXPECT_EQ(platform::com::liveObjects(), live);
    EXPECT_EQ(sim.calls(ExpressPoint::RegisterNotification), 0u);
}

TEST_F(MailFoldersMonitorTest, StopRightAfterStart) {
    watch({folderOf({"Alice", "Inbox"})});
    // Stop right after StartThread, three times over, must neither hang nor leak, and the last
    // Stop on a stopped monitor must do nothing.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(monitor.StartThread());
        monitor.Stop();
    }
    monitor.Stop();
}

// A store that cannot be had ends the thread before any folder is opened,
// and nothing of the store is touched.
TEST_F(MailFoldersMonitorTest, HostileStoresEndTheThreadQuietly) {
    const struct {
        const char* name;
        std::function<void()> spoil;
        std::function<unsigned()> reached;
    } cases[] = {
        {"no COM", [&] { sim.armFault(ExpressPoint::CoInitializeEx); },
         [&] { return sim.calls(ExpressPoint::CoInitializeEx); }},
        {"store not opened", [&] { sim.armFault(ExpressPoint::Initialize); },
         [&] { return sim.calls(ExpressPoint::Initialize); }},
        {"damaged folder table", [&] { sim.damageFolderTable(alice); },
         [&] { return sim.calls(ExpressPoint::Initialize); }},
    };
    // The watched folders exist, so any OpenFolder call would mean the thread went on past the
    // failed store.
    watch({folderOf({"Alice", "Inbox"}), folderOf({"Alice", "Zz"})});
    const fs::path root = sim.storeRoot(alice);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.spoil();
        const auto before = filesBelow(root);
        // Taken before the start, so the wait proves the thread reached the faulted step.
        const unsigned reached = test.reached();
        ASSERT_TRUE(monitor.StartThread());
        ASSERT_TRUE(waitUntil([&] { return test.reached() > reached; }));
        monitor.Stop();
        // These counts run across all rounds, so zero means no round opened or registered a
        // folder.
        EXPECT_EQ(sim.calls(ExpressPoint::OpenFolder), 0u);
        EXPECT_EQ(sim.calls(ExpressPoint::RegisterNotification), 0u);
        EXPECT_EQ(filesBelow(root), before);
        EXPECT_EQ(recorder.count(), 0u);
        // Clears the armed faults, so the next case meets only its own.
        platform::faults::reset();
    }
}

}  // namespace
