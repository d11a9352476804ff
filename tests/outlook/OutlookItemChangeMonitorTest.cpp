// The Outlook change monitor on a simulated Outlook: what it connects to,
// which events reach the collector by which name, Outlook quitting, failing
// connections, and the steps other threads run on the UI thread.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ComErrorOf.h"
#include "outlook/OutlookEventListeners.h"
#include "outlook/OutlookItemChangeMonitor.h"
#include "outlook/OutlookMonitorCalls.h"
#include "platform/com/ComError.h"
#include "platform/mail/outlookom/Events.h"
#include "platform/mail/pst/MapiTags.h"
#include "settings/ProfileManager.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/OutlookItemPath.h"
#include "support/HeadlessDispatcher.h"
#include "support/ManualClock.h"
#include "support/OutlookSim.h"
#include "support/TestEnvironment.h"
#include "support/TestOutlookMonitorHost.h"

namespace {

using namespace platform::pst;
using platform::faults::Rule;
using Names = std::set<std::string>;

// The chosen folders as one path, Inbox and Calendar; changes in them reach the collector under
// those two names, and the refresh tests store the same path in settings.
const CString kChosen = MakeOutlookItemPath({u"Inbox", u"Calendar"});
// The application, the root's folder collection, and the items of the root,
// its ten standard folders, "Projects" below the Inbox, "Archive" and the
// "Inbox" below it.
constexpr long kConnections = 2 + 14;

using outlooktest::comErrorOf;

// The monitor and its objects live on a UI thread of their own, as in the
// program; the test drives it and plays Outlook and the worker.
class MonitorFixture : public testsupport::OutlookSimTest {
protected:
    // Builds a mailbox whose folders match kConnections, with an appointment in Calendar and a
    // note in Inbox/Projects that the change cases edit or remove.
    void SetUp() override {
        sim.installOutlook(12);
        mailbox = sim.createProfile();
        sim.addFolder(mailbox, u"Inbox/Projects");
        sim.addFolder(mailbox, u"Archive/Inbox");
        calendar = sim.addFolder(mailbox, u"Calendar");
        appointment = sim.addItem(mailbox, u"Calendar", u"IPM.Appointment", {{PR_SUBJECT_W, std::u16string(u"Meet")}});
        planned = sim.addItem(mailbox, u"Inbox/Projects", u"IPM.Note", {{PR_SUBJECT_W, std::u16string(u"Plan")}});
        // COM is started apartment-threaded on the UI thread because the monitor's COM objects are
        // created and called there; TearDown's CoUninitialize on the same thread pairs with it.
        onUi([] { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); });
    }
    // The monitor is stopped on the UI thread before CoUninitialize, so its listeners are released
    // while COM is still running there; only then is the UI thread closed and the simulated
    // Outlook torn down.
    void TearDown() override {
        onUi([&] {
            host.monitor.stop();
            CoUninitialize();
        });
        ui.close();
        testsupport::OutlookSimTest::TearDown();
    }

    // sendSync runs fn on the UI thread and waits for it; the ASSERT fails the test when the
    // dispatcher cannot run it, but it returns only from onUi, so callers carry on.
    void onUi(const std::function<void()>& fn) { ASSERT_TRUE(ui.sendSync(fn)); }
    // Everything posted to the UI thread so far has run once this returns.
    void flush() {
        onUi([] {});
    }
    // The monitor's own answer, read on the UI thread; it is false for an empty path.
    bool monitor(const CString& path) {
        bool watching = false;
        onUi([&] { watching = host.monitor.monitor(path); });
        return watching;
    }
    // comErrorOf turns a COM error thrown by monitor() into its HRESULT; the tests read S_OK as
    // nothing thrown.
    HRESULT monitorError(const CString& path) {
        HRESULT hr = S_OK;
        onUi([&] { hr = comErrorOf([&] { host.monitor.monitor(path); }); });
        return hr;
    }
    CString watchedPath() {
        CString path;
        onUi([&] { path = host.monitor.path(); });
        return path;
    }
    // Counted by the simulated Outlook, not by the monitor, so it shows the advises that are
    // really live.
    long connections() const { return sim.counters().adviseConnections; }
    // The flush lets events already posted to the UI thread reach the host first; the set drops
    // order and duplicates, so two events for Inbox compare equal to {"Inbox"}.
    Names names() {
        flush();
        Names out;
        for (const CString& name : host.takeNames()) out.insert(name.toUtf8());
        return out;
    }
    // Opens the mailbox's store directly rather than through the object model, so edits made
    // through it reach the monitor only as Outlook events.
    std::shared_ptr<PstStore> store() const { return sim.open(mailbox); }

    testsupport::HeadlessDispatcher ui;
    // Declared after ui, so it is built after the dispatcher and destroyed before it.
    testsupport::ScopedUiDispatcher scoped{ui};
    testsupport::TestOutlookMonitorHost host;
    CString mailbox;
    NodeId calendar = 0;
    NodeId appointment = 0;
    NodeId planned = 0;
};

// Time stands still unless a wait moves it on.
class OutlookMonitorTest : public MonitorFixture {
protected:
    // Ticks are milliseconds here, as the one-minute wait in the busy UI thread test moves the
    // clock by exactly 60000.
    testsupport::ManualClock clock;
};

// Traces one monitor through its paths: first connect starts Outlook and makes 16 advises; the
// same path and then another keep 16 on the one Outlook; an empty path returns false, drops every
// advise, clears the path and releases every COM object.
TEST_F(OutlookMonitorTest, OnePathConnectsOnceAndAnEmptyPathStops) {
    EXPECT_TRUE(monitor(kChosen));
    EXPECT_EQ(connections(), kConnections);
    EXPECT_EQ(sim.counters().outlookStarts, 1u);

    EXPECT_TRUE(monitor(kChosen));
    EXPECT_EQ(connections(), kConnections) << "the same path connects again";

    // Another path rebuilds the listeners on the connection it has.
    EXPECT_TRUE(monitor(MakeOutlookItemPath({u"Archive"})));
    EXPECT_EQ(connections(), kConnections);
    EXPECT_EQ(sim.counters().outlookStarts, 1u);

    EXPECT_FALSE(monitor(u""));
    EXPECT_EQ(connections(), 0);
    EXPECT_TRUE(watchedPath().IsEmpty());
    EXPECT_EQ(sim.counters().comObjects, 0u) << "Outlook is let go";
}

// Cases run in order on the same monitor; each names() call drains what the case produced, so
// nothing carries into the next case.
TEST_F(OutlookMonitorTest, ChangesReachTheCollectorByTheChangedFoldersOwnName) {
    ASSERT_TRUE(monitor(kChosen));
    const auto note = [](const char16_t* subject) { return PropertyBag{{PR_SUBJECT_W, std::u16string(subject)}}; };
    const struct {
        const char* what;
        std::function<void()> change;
        Names expected;
    } cases[] = {
        {"new mail in a chosen folder", [&] { sim.deliverMail(u"Hello"); }, {"Inbox"}},
        {"an item changed in a chosen folder",
         [&] {
             NodeId node = appointment;
             ASSERT_EQ(store()->saveMessage(node, 0, {}, note(u"Meet later")), S_OK);
         },
         {"Calendar"}},
        {"new mail in a subfolder of a chosen folder",
         [&] { sim.addItem(mailbox, u"Inbox/Projects", u"IPM.Note", note(u"Step")); },
         {}},
        {"new mail in a folder not chosen", [&] { sim.addItem(mailbox, u"Archive", u"IPM.Note", note(u"Old")); }, {}},
        {"a subfolder named as a chosen folder",
         [&] { sim.addItem(mailbox, u"Archive/Inbox", u"IPM.Note", note(u"Kept")); },
         {"Inbox"}},
        {"a deletion", [&] { ASSERT_EQ(store()->remove(planned), S_OK); }, {}},
        {"a chosen top-level folder changed",
         [&] {
             // A property written on the folder itself, not on one of its items, is a folder
             // change; it is reported under the folder's name.
             ASSERT_EQ(store()->writeProperties(calendar, {{PR_COMMENT_W, std::u16string(u"Work")}}), S_OK);
         },
         {"Calendar"}},
        {"removals and additions of folders and items",
         [&] {
             // These raise the dispids straight through the simulated connection points with no
             // store change; the empty expectation shows that none of them is reported.
             sim.fireEvent(DIID_ItemsEvents, DISPID_Remove);
             sim.fireEvent(DIID_FoldersEvents, DISPID_Remove);
             sim.fireEvent(DIID_FoldersEvents, DISPID_Add);
             sim.fireEvent(DIID_FoldersEvents, DISPID_Change);
         },
         {}},
        {"unknown events",
         [&] {
             sim.fireEvent(DIID_ItemsEvents, 0x1234);
             sim.fireEvent(DIID_FoldersEvents, 0x4321);
             sim.fireEvent(DIID_ApplicationEvents, 0xF00D);
         },
         {}},
    };
    // A case whose changes were reported wrongly shows its own description in the failure.
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(names(), c.expected) << c.what;
    }
    // Events, even unknown ones, neither add nor drop listeners.
    EXPECT_EQ(connections(), kConnections);
}

// The flush lets the quit reach the monitor on the UI thread; it then starts a second Outlook,
// advises the full set again and keeps the same path, so later mail is still reported.
TEST_F(OutlookMonitorTest, WhenOutlookQuitsTheMonitorConnectsToTheNextOne) {
    ASSERT_TRUE(monitor(kChosen));
    sim.quitOutlook();
    flush();
    EXPECT_EQ(sim.counters().outlookStarts, 2u);
    EXPECT_EQ(connections(), kConnections);
    EXPECT_EQ(watchedPath(), kChosen);
    sim.deliverMail(u"After");
    EXPECT_EQ(names(), Names{"Inbox"});
}

// The Start fault fails only once, so the second call gets past it and fails later at Items, after
// some listeners were advised; the count falls back to 0, and the third call with no fault
// connects fully.
TEST_F(OutlookMonitorTest, AFailedConnectionIsTriedAgainWithTheSamePath) {
    sim.armFault("Outlook.Start", Rule::once(CO_E_SERVER_EXEC_FAILURE));
    EXPECT_EQ(monitorError(kChosen), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(connections(), 0);
    EXPECT_TRUE(watchedPath().IsEmpty());

    // A failure after the first listeners were connected leaves none either.
    sim.armFault("Outlook.Folder.Items", Rule::once(E_FAIL));
    EXPECT_EQ(monitorError(kChosen), E_FAIL);
    EXPECT_EQ(connections(), 0);

    EXPECT_TRUE(monitor(kChosen));
    EXPECT_EQ(connections(), kConnections);
}

// The posted step blocks the UI thread until release; the 20-second waits bound only the real time
// a failing test can hang.
TEST_F(OutlookMonitorTest, AWorkerGoesOnAfterAMinuteWhileTheUiThreadIsBusy) {
    ASSERT_TRUE(monitor(kChosen));
    std::promise<void> busy;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(ui.post([&busy, released] {
        busy.set_value();
        released.wait_for(std::chrono::seconds(20));
    }));
    ASSERT_EQ(busy.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

    // The worker's shutdown gives up after one minute on the manual clock, returning with all 16
    // advises still live.
    const uint64_t before = clock.ticks();
    std::thread worker([] { ShutdownOutlookMonitorSync(); });
    worker.join();
    EXPECT_EQ(clock.ticks() - before, 60000u);
    EXPECT_EQ(connections(), kConnections) << "stopped though the UI thread was busy";

    // The step still runs once the UI thread gets to it.
    release.set_value();
    // The flush queues behind the shutdown step still waiting on the UI thread, so after it the
    // step has run and the advises are gone.
    flush();
    EXPECT_EQ(connections(), 0);
}

// With no dispatcher and with a closed one, each of the three steps returns without moving the
// clock, and the host records no refresh.
TEST_F(OutlookMonitorTest, WithoutAUiThreadTheStepsReturnAtOnce) {
    testsupport::HeadlessDispatcher closed;
    closed.close();
    for (platform::UiDispatcher* dispatcher :
         {static_cast<platform::UiDispatcher*>(nullptr), static_cast<platform::UiDispatcher*>(&closed)}) {
        platform::setUiDispatcher(dispatcher);
        const uint64_t before = clock.ticks();
        ShutdownOutlookMonitorSync();
        RefreshOutlookMonitorSync();
        RestartOutlookMonitorAsync();
        EXPECT_EQ(clock.ticks(), before);
    }
    // Puts the fixture's dispatcher back as the global one the steps use.
    platform::setUiDispatcher(&ui);
    EXPECT_TRUE(host.updates().empty());
}

// Builds a listener by hand on the real Inbox items to check its connect rules and its COM answers
// one by one.
TEST_F(OutlookMonitorTest, ListenersAnswerAsSinksOfTheirEventInterface) {
    onUi([&] {
        _ApplicationPtr app;
        ASSERT_EQ(app.CreateInstance(u"Outlook.Application", nullptr, CLSCTX_LOCAL_SERVER), S_OK);
        const MAPIFolderPtr inbox = app->GetNamespace(u"MAPI")->GetDefaultFolder(olFolderInbox);
        {
            OutlookItemsEventListener listener(&host.monitor, u"Inbox", inbox->GetItems());
            EXPECT_EQ(listener.cookie(), OutlookEventListener::kNotConnected);
            listener.connect();
            EXPECT_NE(listener.cookie(), OutlookEventListener::kNotConnected);
            EXPECT_EQ(connections(), 1);
            // A second connect throws E_FAIL and adds no advise.
            EXPECT_EQ(comErrorOf([&] { listener.connect(); }), E_FAIL);
            EXPECT_EQ(connections(), 1);

            void* object = nullptr;
            // All three interfaces hand back the same IDispatch pointer.
            for (const IID& iid : {IID_IUnknown, IID_IDispatch, DIID_ItemsEvents}) {
                EXPECT_EQ(listener.QueryInterface(iid, &object), S_OK);
                EXPECT_EQ(object, static_cast<IDispatch*>(&listener));
            }
            // Another event interface is refused and the output is set to null.
            EXPECT_EQ(listener.QueryInterface(DIID_FoldersEvents, &object), E_NOINTERFACE);
            EXPECT_EQ(object, nullptr);
            UINT count = 0;
            EXPECT_EQ(listener.GetTypeInfoCount(&count), E_NOTIMPL);
            EXPECT_EQ(listener.GetTypeInfo(0, 0, nullptr), E_NOTIMPL);
            DISPPARAMS none;
            // An unknown dispid is accepted with S_OK and does nothing.
            EXPECT_EQ(listener.Invoke(0x1234, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
        }
        // Leaving the block destroys the listener, and its advise goes with it.
        EXPECT_EQ(connections(), 0) << "the listener's end disconnects it";

        // An advise that fails goes unreported; the listener hears nothing.
        sim.armFault("Outlook.ConnectionPoint.Advise", Rule::once(E_FAIL));
        OutlookFoldersEventListener folders(&host.monitor, MAPIFolderPtr(inbox->GetParent())->GetFolders());
        // The failed advise throws nothing; the cookie stays kNotConnected and no connection is
        // counted.
        EXPECT_EQ(comErrorOf([&] { folders.connect(); }), S_OK);
        EXPECT_EQ(folders.cookie(), OutlookEventListener::kNotConnected);
        EXPECT_EQ(connections(), 0);
    });
}

// An object that answers nothing but IUnknown and IDispatch, or fails every
// other question with its own code.
class NoFolder final : public IDispatch {
public:
    explicit NoFolder(HRESULT answer) : answer_(answer) {}
    // The output is cleared first, so a failed question leaves it null.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch) return answer_;
        *object = this;
        return S_OK;
    }
    // AddRef and Release count nothing and never delete, as each object lives on the test's stack.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

private:
    const HRESULT answer_;
};

// A change whose argument cannot be asked for a folder is skipped with S_OK when the answer is
// E_NOINTERFACE; any other failure, such as RPC_E_DISCONNECTED, is handed back as Invoke's result,
// and neither case reports a name.
TEST_F(OutlookMonitorTest, AFolderChangeOfSomethingElseIsIgnoredAndAFailedQuestionAnswered) {
    onUi([&] {
        OutlookFoldersEventListener listener(&host.monitor, nullptr);
        for (const HRESULT answer : {E_NOINTERFACE, RPC_E_DISCONNECTED}) {
            NoFolder object(answer);
            VARIANT argument;
            argument.vt = VT_DISPATCH;
            argument.pdispVal = &object;
            // One positional argument and no named ones.
            DISPPARAMS parameters{&argument, nullptr, 1, 0};
            EXPECT_EQ(
                listener.Invoke(DISPID_Change, GUID_NULL, 0, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr),
                answer == E_NOINTERFACE ? S_OK : answer);
        }
    });
    EXPECT_TRUE(names().empty());
}

// Settings running, with a current user whose backup list holds the chosen
// folders; for the refresh, which reads them.
template <class Base>
class WithSettings : public Base {
protected:
    // Settings start after the base fixture: a profile "User" is made current in the common
    // profile, and its own profile gets kChosen as its Outlook folders.
    void SetUp() override {
        Base::SetUp();
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        settings::details::ProfileManager::check()->create(u"User");
        settings::set<CString>(settings::keys::CurrentUser, u"User", settings::kCommonProfile);
        settings::set<CString>(settings::keys::OutlookFolders, kChosen, settings::kCurrentUserProfile);
    }
    // Settings are shut down before the base fixture stops the monitor and closes the UI thread.
    void TearDown() override {
        settings::shutdown();
        Base::TearDown();
    }

    // As a member it is set when the fixture is built, before SetUp, and restored when it is
    // destroyed, after TearDown; it points the variable at a folder under the simulation's tree.
    const testsupport::ScopedEnv system{"BRIMVEL_SYSTEM_CONFIG_DIR", (this->sim.tree() / "system").string()};
};

class OutlookMonitorRefresh : public WithSettings<OutlookMonitorTest> {};

// Called on the UI thread itself, neither step is posted: the refresh reads kChosen from settings,
// records it as the one update and connects all 16; the shutdown then drops them and clears the
// path.
TEST_F(OutlookMonitorRefresh, ShutdownAndRefreshOnTheUiThreadRunAtOnce) {
    onUi([] { RefreshOutlookMonitorSync(); });
    EXPECT_EQ(host.updates(), std::vector<CString>{kChosen});
    EXPECT_EQ(connections(), kConnections);
    onUi([] { ShutdownOutlookMonitorSync(); });
    EXPECT_EQ(connections(), 0);
    EXPECT_TRUE(watchedPath().IsEmpty());
}

// Real time: a waiter let go early returns long before its minute.
class OutlookMonitorRealTime : public MonitorFixture {
protected:
    // Measures a call in real time with the steady clock, since this fixture has no manual clock.
    template <class F>
    static std::chrono::steady_clock::duration timed(F&& call) {
        const auto start = std::chrono::steady_clock::now();
        call();
        return std::chrono::steady_clock::now() - start;
    }
};

// The refresh throws on the UI thread, yet the worker is let go well before its minute; no update
// is recorded, and the flush shows the UI thread still runs with the earlier 16 advises in place.
TEST_F(OutlookMonitorRealTime, AStepThatThrowsStillLetsItsWaiterGo) {
    // Without settings the profile cannot be read: the refresh throws.
    ASSERT_TRUE(monitor(kChosen));
    std::chrono::steady_clock::duration took{};
    std::thread worker([&] { took = timed([] { RefreshOutlookMonitorSync(); }); });
    worker.join();
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_TRUE(host.updates().empty());
    flush();  // the UI thread's loop goes on
    EXPECT_EQ(connections(), kConnections);
}

// A second dispatcher, blocked by its first step, is made the global one; closing it while the
// worker waits sets the worker free whether or not its step was posted yet.
TEST_F(OutlookMonitorRealTime, AUiThreadThatClosesLetsTheWaiterGo) {
    testsupport::HeadlessDispatcher closing;
    std::promise<void> busy;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(closing.post([&busy, released] {
        busy.set_value();
        released.wait_for(std::chrono::seconds(20));
    }));
    ASSERT_EQ(busy.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    platform::setUiDispatcher(&closing);
    std::chrono::steady_clock::duration took{};
    std::thread worker([&] { took = timed([] { ShutdownOutlookMonitorSync(); }); });
    // Before or after the worker posted: either way it is not kept waiting.
    closing.close();
    worker.join();
    // The fixture's dispatcher is restored before the blocked step is released.
    platform::setUiDispatcher(&ui);
    release.set_value();
    EXPECT_LT(took, std::chrono::seconds(20));
}

// A worker shuts the monitor down and refreshes it while mail arrives.
class OutlookMonitorConcurrency : public WithSettings<MonitorFixture> {};

// Four rounds of shutdown then refresh race eight deliveries; since each round ends with a
// refresh, all 16 advises are back, and there are exactly four updates.
TEST_F(OutlookMonitorConcurrency, AWorkersShutdownAndRefreshRaceEventsOnTheUiThread) {
    ASSERT_TRUE(monitor(kChosen));
    std::thread worker([] {
        for (int round = 0; round < 4; ++round) {
            ShutdownOutlookMonitorSync();
            RefreshOutlookMonitorSync();
        }
    });
    for (int mail = 0; mail < 8; ++mail) sim.deliverMail(u"Mail");
    worker.join();
    flush();
    EXPECT_EQ(connections(), kConnections);
    EXPECT_EQ(host.updates().size(), 4u);
    // How many of the mails were reported depends on timing, so only the name is checked.
    for (const std::string& name : names()) EXPECT_EQ(name, "Inbox");

    // Once the race is over, a delivery is reported exactly once as Inbox.
    sim.deliverMail(u"Last");
    EXPECT_EQ(names(), Names{"Inbox"});
}

}  // namespace
