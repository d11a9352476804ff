// Folder notifications of the mail store: changes by this process or the
// simulator's child tool reach the registered windows on their own thread,
// one notification per kind and batch, never for what happened before the
// registration or after it ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/com/ComObject.h"
#include "platform/mail/oestore/StoreInterfaces.h"
#include "platform/mail/oestore/StoreNotifications.h"
#include "platform/mail/oestore/TableChanges.h"
#include "platform/messages/MessageWindow.h"
#include "support/expressmail/ExpressMailSim.h"

namespace {

using namespace std::chrono_literals;
using namespace platform::oestore;
using testsupport::ExpressMailSim;
using testsupport::ExpressPoint;
using testsupport::MessageRef;
using testsupport::ScopedExpressFault;

// Posted to the test thread when a wait runs out.
constexpr UINT kTimedOut = WM_USER + 1;

// One notification as a Receiver saw it: the message number and its WPARAM, which the tests expect
// to be the id of the folder that changed. The defaulted == lets EXPECT_EQ compare whole vectors
// of them.
struct Note {
    UINT message = 0;
    WPARAM folder = 0;
    bool operator==(const Note&) const = default;
};

// Message-only window that records, in arrival order, each message from kNotifyNewMessages through
// kNotifyMarkedUnread inclusive, and leaves all other messages unhandled by returning FALSE.
// Notifications carry no lParam; the ids they concern are checked through the post observer
// instead.
class Receiver : public platform::CMessageWindowImpl {
public:
    Receiver() { Create(HWND_MESSAGE); }
    BOOL ProcessWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (message < kNotifyNewMessages || message > kNotifyMarkedUnread) return FALSE;
        EXPECT_EQ(lParam, 0);
        got.push_back(Note{message, wParam});
        result = 0;
        return TRUE;
    }
    // True when any recorded notification has this message number, whatever its folder.
    bool has(UINT message) const {
        for (const Note& note : got)
            if (note.message == message) return true;
        return false;
    }
    std::vector<Note> got;
};

// Dispatches this thread's messages until `done` holds; false when it did
// not within `limit`.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    // When the condition already holds, no timer thread is started and no message is taken off the
    // queue.
    if (done()) return true;
    const DWORD self = GetCurrentThreadId();
    // The timer's PostThreadMessageW to this thread needs the thread to have a message queue, so
    // the queue is made before the timer can post.
    platform::ensureThreadQueue();
    std::mutex mutex;
    std::condition_variable finished;
    bool over = false;
    // Without this timer, GetMessageW would block for good when no notification comes; on time-out
    // the timer wakes it with kTimedOut. If `over` is set first, the wait ends early and nothing
    // is posted.
    std::thread timer([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, limit, [&] { return over; })) PostThreadMessageW(self, kTimedOut, 0, 0);
    });
    bool held = false;
    MSG msg;
    // Stops on the condition, on the time-out message (which is not dispatched), or when
    // GetMessageW returns 0 or -1. The condition is checked after each dispatched message, e.g.
    // right after the one that adds a Note.
    while (!held && GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.message != kTimedOut) {
        DispatchMessageW(&msg);
        held = done();
    }
    {
        // Set under the mutex so the timer's wait predicate cannot miss it between its check and
        // its sleep.
        std::lock_guard lock(mutex);
        over = true;
    }
    finished.notify_one();
    // Joined before returning because the timer captures this frame's locals by reference.
    timer.join();
    // A time-out posted just as the wait ended is not left for the next one.
    while (PeekMessageW(&msg, nullptr, kTimedOut, kTimedOut, PM_REMOVE)) {
    }
    return held;
}

// Dispatches what is queued now.
void dispatchQueued() {
    // Does not wait: only messages already queued, or queued by these dispatches, are handled.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// One post seen by the observer: the target window, the notification and the message ids it
// carried. The observer's other number is not kept.
struct Post {
    HWND window = nullptr;
    UINT message = 0;
    std::vector<uint32_t> ids;
};

class StoreNotificationsConcurrency : public ::testing::Test {
protected:
    // Order matters: COM first, then the simulator's identity and Inbox, which the store then
    // opens by id. The observer records every post so that tests can check ids that the window
    // messages do not carry.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        identity = sim.addIdentity("Alice");
        inbox = sim.addFolder(identity, "Inbox");
        ASSERT_EQ(CoCreateInstance(CLSID_StoreNamespace, nullptr, 0x15, IID_IStoreNamespace,
                                   reinterpret_cast<void**>(&store)),
                  S_OK);
        ASSERT_EQ(store->Initialize(nullptr, 0), S_OK);
        ASSERT_EQ(store->OpenFolder(inbox, 0, &folder), S_OK);
        // The mutex is needed because postedIds reads `posts` on the test thread while this
        // callback appends to it.
        setPostObserverForTesting([this](HWND window, UINT message, uint32_t, const std::vector<uint32_t>& ids) {
            std::lock_guard lock(postsMutex);
            posts.push_back(Post{window, message, ids});
        });
    }
    void TearDown() override {
        // The hold is lifted before the shutdown, so a test that failed while holding does not
        // leave the watcher stuck while it is stopped.
        holdReadingForTesting(false);
        shutdownNotifications();
        // Cleared because the callback captures this fixture, which is about to go.
        setPostObserverForTesting(nullptr);
        // The COM pointers are released before CoUninitialize ends the apartment they were made
        // in.
        folder.Release();
        store.Release();
        CoUninitialize();
    }

    // The ids posted to `window` with `message`, in posting order.
    std::vector<uint32_t> postedIds(HWND window, UINT message) {
        // Ids of all matching posts are joined: posts of {3} then {4, 5} to the same window and
        // message give {3, 4, 5}.
        std::lock_guard lock(postsMutex);
        std::vector<uint32_t> ids;
        for (const Post& post : posts)
            if (post.window == window && post.message == message)
                ids.insert(ids.end(), post.ids.begin(), post.ids.end());
        return ids;
    }

    // Stops the watcher, so that nothing more comes, and hands on what came.
    void finish() {
        // Shutting down first means no post can land after the queue is drained below, so the
        // Receivers' lists are final.
        shutdownNotifications();
        dispatchQueued();
    }

    ExpressMailSim sim;
    std::string identity;
    // Folder id of the Inbox, also the WPARAM each Inbox notification must carry.
    uint32_t inbox = 0;
    CComPtr<IStoreNamespace> store;
    CComPtr<IStoreFolder> folder;
    std::mutex postsMutex;
    std::vector<Post> posts;
};

TEST_F(StoreNotificationsConcurrency, AChildToolCommitReachesTheRegisteredWindow) {
    Receiver window;
    ASSERT_EQ(folder->RegisterNotification(0, window.m_hWnd), S_OK);
    const MessageRef message = sim.childAddMessage(identity, "Inbox", "Subject: hello\r\n\r\nbody", MSG_UNREAD);
    // The commit comes from the simulator's child tool, not through this store object, so the test
    // pumps until the watcher's post arrives.
    ASSERT_TRUE(pumpUntil([&] { return !window.got.empty(); }));
    finish();
    // Exactly one notification: one kind per batch, for the Inbox.
    EXPECT_EQ(window.got, (std::vector<Note>{{kNotifyNewMessages, inbox}}));
    EXPECT_EQ(postedIds(window.m_hWnd, kNotifyNewMessages), std::vector<uint32_t>{message.id});
}

TEST_F(StoreNotificationsConcurrency, EachKindOfChangePostsItsOwnNotification) {
    struct Case {
        const char* name;
        uint32_t flags;  // of the message the change starts from
        UINT expected;
        std::function<void(const MessageRef&)> change;
    };
    // Each case starts from flags that make its change real; for example, the message for "mark
    // read" starts unread.
    const Case cases[] = {
        {"delete", 0, kNotifyDeletedMessages, [&](const MessageRef& m) { sim.childDeleteMessage(m); }},
        {"mark read", MSG_UNREAD, kNotifyMarkedRead, [&](const MessageRef& m) { sim.childMarkRead(m, true); }},
        {"mark unread", 0, kNotifyMarkedUnread, [&](const MessageRef& m) { sim.childMarkRead(m, false); }},
        {"folder delete", 0, kNotifyDeletedFolder,
         [&](const MessageRef& m) { sim.childDeleteFolder(m.identity, m.folderPath); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own subfolder, e.g. "Inbox/mark read", so cases do not see one
        // another's changes.
        const std::string path = std::string("Inbox/") + c.name;
        const uint32_t id = sim.addFolder(identity, path);
        const MessageRef message = sim.addMessage(identity, path, "Subject: s\r\n\r\nbody", c.flags);
        CComPtr<IStoreFolder> watched;
        ASSERT_EQ(store->OpenFolder(id, 0, &watched), S_OK);
        Receiver window;
        ASSERT_EQ(watched->RegisterNotification(0, window.m_hWnd), S_OK);
        c.change(message);
        ASSERT_TRUE(pumpUntil([&] { return !window.got.empty(); }));
        // Shuts the watcher down; the next case's registration starts a new one.
        finish();
        EXPECT_EQ(window.got, (std::vector<Note>{{c.expected, id}}));
        const std::vector<uint32_t> ids =
            c.expected == kNotifyDeletedFolder ? std::vector<uint32_t>{} : std::vector<uint32_t>{message.id};
        EXPECT_EQ(postedIds(window.m_hWnd, c.expected), ids);
        // The Receiver is destroyed at the end of each pass, so its registration is ended first.
        EXPECT_EQ(watched->UnregisterNotification(0, window.m_hWnd), S_OK);
    }
}

TEST_F(StoreNotificationsConcurrency, QuickCommitsReportEveryNewIdOnce) {
    Receiver window;
    ASSERT_EQ(folder->RegisterNotification(0, window.m_hWnd), S_OK);
    std::vector<uint32_t> committed;
    for (int round = 0; round < 5; ++round) {
        // Ten commits from this process in quick succession; the watcher may gather them into any
        // number of batches.
        committed.push_back(sim.addMessage(identity, "Inbox", "first").id);
        committed.push_back(sim.addMessage(identity, "Inbox", "second").id);
    }
    // Waits on the ids, not on notifications, because the number of batches is not fixed: for
    // example, two batches of 4 and 6 ids.
    ASSERT_TRUE(pumpUntil([&] { return postedIds(window.m_hWnd, kNotifyNewMessages).size() >= committed.size(); }));
    finish();
    // Every id once, in commit order, however the commits were batched.
    EXPECT_EQ(postedIds(window.m_hWnd, kNotifyNewMessages), committed);
    EXPECT_GE(window.got.size(), 1u);
    // Each post reached the window as one notification; with a single window, every post is for
    // it.
    EXPECT_EQ(window.got.size(), posts.size());
}

TEST_F(StoreNotificationsConcurrency, ChangesBeforeTheRegistrationAreNotReported) {
    // Committed before any registration, so its creation is reported to nobody.
    const MessageRef before = sim.addMessage(identity, "Inbox", "made before", MSG_UNREAD);
    Receiver first;
    ASSERT_EQ(folder->RegisterNotification(0, first.m_hWnd), S_OK);
    // The watcher has not read this commit yet when the second window
    // registers; it must still go to the first window only.
    holdReadingForTesting(true);
    const MessageRef between = sim.addMessage(identity, "Inbox", "made between");
    Receiver second;
    ASSERT_EQ(folder->RegisterNotification(0, second.m_hWnd), S_OK);
    holdReadingForTesting(false);
    // A change after both registrations, which both windows must hear; waiting for it on both
    // windows also shows the earlier commit was handled.
    sim.markRead(before, true);
    ASSERT_TRUE(pumpUntil([&] { return first.has(kNotifyMarkedRead) && second.has(kNotifyMarkedRead); }));
    finish();
    EXPECT_EQ(first.got, (std::vector<Note>{{kNotifyNewMessages, inbox}, {kNotifyMarkedRead, inbox}}));
    EXPECT_EQ(postedIds(first.m_hWnd, kNotifyNewMessages), std::vector<uint32_t>{between.id});
    // The second window hears only the read mark, for the message made before either registration.
    EXPECT_EQ(second.got, (std::vector<Note>{{kNotifyMarkedRead, inbox}}));
    EXPECT_EQ(postedIds(second.m_hWnd, kNotifyMarkedRead), std::vector<uint32_t>{before.id});
}

TEST_F(StoreNotificationsConcurrency, NothingIsPostedAfterUnregistering) {
    Receiver gone;
    Receiver staying;
    ASSERT_EQ(folder->RegisterNotification(0, gone.m_hWnd), S_OK);
    ASSERT_EQ(folder->RegisterNotification(0, gone.m_hWnd), S_OK);  // still one registration
    ASSERT_EQ(folder->RegisterNotification(0, staying.m_hWnd), S_OK);
    // One call ends the doubled registration, so `gone` gets nothing below.
    ASSERT_EQ(folder->UnregisterNotification(0, gone.m_hWnd), S_OK);
    sim.childAddMessage(identity, "Inbox", "after");
    // Waiting for `staying` also shows the commit was processed, so silence from `gone` means
    // something.
    ASSERT_TRUE(pumpUntil([&] { return !staying.got.empty(); }));
    finish();
    EXPECT_TRUE(gone.got.empty());
    EXPECT_EQ(staying.got, (std::vector<Note>{{kNotifyNewMessages, inbox}}));
}

TEST_F(StoreNotificationsConcurrency, UnregisteringWhileAnotherThreadWritesStopsThePostsAtOnce) {
    const MessageRef message = sim.addMessage(identity, "Inbox", "toggled");
    Receiver keeper;  // keeps the folder watched between the rounds
    ASSERT_EQ(folder->RegisterNotification(0, keeper.m_hWnd), S_OK);
    Receiver window;
    // Starts true, so any post to `window` before its first registration would count as late.
    std::atomic<bool> unregistered{true};
    std::atomic<int> late{0};
    // Replaces the fixture's observer: here posts are counted, not stored, and only those to
    // `window` while it is unregistered.
    setPostObserverForTesting([&](HWND to, UINT, uint32_t, const std::vector<uint32_t>&) {
        if (to == window.m_hWnd && unregistered) ++late;
    });
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // A second store handle, so the writer's changes come from its own thread and handle.
        const auto mailbox = testsupport::expressmail::openStore(identity);
        // Flags alternate 0, MSG_UNREAD, 0, and so on, so each write is a read mark or an unread
        // mark.
        for (uint32_t flags = 0; !stop; flags ^= MSG_UNREAD) mailbox->setFlags(inbox, message.id, flags);
    });
    // Each round unregisters while the writer's changes keep coming.
    for (int round = 0; round < 20; ++round) {
        // Cleared before registering, so posts during the registration are not counted.
        unregistered = false;
        ASSERT_EQ(folder->RegisterNotification(0, window.m_hWnd), S_OK);
        const size_t seen = window.got.size();
        ASSERT_TRUE(pumpUntil([&] { return window.got.size() > seen; }));
        ASSERT_EQ(folder->UnregisterNotification(0, window.m_hWnd), S_OK);
        // From here, any post to `window` counts as late.
        unregistered = true;
    }
    stop = true;
    writer.join();
    finish();
    EXPECT_EQ(late, 0);
}

TEST_F(StoreNotificationsConcurrency, AnOverflowReadsTheFoldersAgainAndReportsTheChangeOnce) {
    Receiver window;
    ASSERT_EQ(folder->RegisterNotification(0, window.m_hWnd), S_OK);
    // Holding the reader lets the commit and the injected overflow sit together, so the watcher
    // has to read the folders again to find the commit.
    holdReadingForTesting(true);
    const MessageRef lost = sim.addMessage(identity, "Inbox", "lost event", MSG_UNREAD);
    injectOverflowForTesting();
    holdReadingForTesting(false);
    // A later change shows that nothing else about the lost one was queued.
    sim.markRead(lost, true);
    ASSERT_TRUE(pumpUntil([&] { return window.has(kNotifyMarkedRead); }));
    finish();
    // The lost message is reported once as new, and the read mark comes as its own later batch;
    // nothing else arrives.
    EXPECT_EQ(window.got, (std::vector<Note>{{kNotifyNewMessages, inbox}, {kNotifyMarkedRead, inbox}}));
    EXPECT_EQ(postedIds(window.m_hWnd, kNotifyNewMessages), std::vector<uint32_t>{lost.id});
}

TEST_F(StoreNotificationsConcurrency, ShutdownJoinsTheWatcherAndEndsItsRegistrations) {
    // After a shutdown the thread id reads 0; a registration starts a watcher again.
    shutdownNotifications();
    EXPECT_EQ(notificationThreadId(), 0u);
    Receiver old;
    ASSERT_EQ(folder->RegisterNotification(0, old.m_hWnd), S_OK);
    EXPECT_NE(notificationThreadId(), 0u);
    shutdownNotifications();
    EXPECT_EQ(notificationThreadId(), 0u);
    shutdownNotifications();  // nothing runs: nothing happens

    // Committed while no watcher runs and before `fresh` registers, so nobody hears it.
    sim.childAddMessage(identity, "Inbox", "after the shutdown");
    Receiver fresh;
    ASSERT_EQ(folder->RegisterNotification(0, fresh.m_hWnd), S_OK);
    EXPECT_NE(notificationThreadId(), 0u);
    sim.childAddMessage(identity, "Inbox", "seen");
    ASSERT_TRUE(pumpUntil([&] { return !fresh.got.empty(); }));
    finish();
    // The registration of `old` ended with the shutdown, so it hears neither commit.
    EXPECT_TRUE(old.got.empty());
    EXPECT_EQ(fresh.got, (std::vector<Note>{{kNotifyNewMessages, inbox}}));
}

TEST_F(StoreNotificationsConcurrency, RegistrationRefusals) {
    // Refusals by cause: a null window, a destroyed one, an injected fault, and a folder that no
    // longer exists.
    EXPECT_EQ(folder->RegisterNotification(0, nullptr), E_INVALIDARG);
    HWND destroyed = nullptr;
    {
        Receiver window;
        // Only the handle is kept; the window it named has gone with its Receiver.
        destroyed = window.m_hWnd;
    }
    EXPECT_EQ(folder->RegisterNotification(0, destroyed), E_INVALIDARG);
    Receiver window;
    {
        ScopedExpressFault fault(ExpressPoint::RegisterNotification);
        EXPECT_EQ(folder->RegisterNotification(0, window.m_hWnd), E_FAIL);
    }
    EXPECT_EQ(folder->UnregisterNotification(0, window.m_hWnd), S_OK);  // never registered
    sim.deleteFolder(identity, "Inbox");
    // The folder was opened before it was deleted; registering on it now is refused.
    EXPECT_EQ(folder->RegisterNotification(0, window.m_hWnd), E_INVALIDARG);
}

}  // namespace
