/*
 * Tests event delivery from the simulated Outlook to connection-point sinks. A Sink records each
 * Invoke with its DISPID, the Subject or Name of a lone dispatch argument, and whether it ran on
 * the UI thread. The fixture creates and releases every Outlook object on a headless UI dispatcher
 * thread. It advises through advise(), which keeps each connection for TearDown to undo, and
 * TearDown then checks that no connection is left. The tests cover ordering across threads,
 * refused and failed advises, arbitrary DISPIDs, silence after Unadvise, the Quit sequence and
 * advising while a worker changes mail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/com/ComObject.h"
#include "platform/mail/outlookom/Events.h"
#include "platform/mail/outlookom/OutlookApplication.h"
#include "platform/mail/pst/MailCounters.h"
#include "platform/text/Utf.h"
#include "support/HeadlessDispatcher.h"
#include "support/OutlookSim.h"

namespace {

using namespace platform::pst;
using platform::faults::Rule;

struct Heard {
    DISPID id;
    std::string argument;  // the folder's name or the item's subject
    bool onUiThread;
    bool operator==(const Heard&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& h) {
    // Prints mismatches in gtest output, with the DISPID in hex.
    return out << std::hex << "{0x" << h.id << std::dec << ", " << h.argument << ", " << h.onUiThread << "}";
}

// A sink that notes each call it gets.
class Sink final : public platform::com::ComImpl<IDispatch> {
public:
    explicit Sink(const testsupport::HeadlessDispatcher& ui) : ui_(ui) {}

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    // Only a call with exactly one non-null IDispatch argument gets a name. Anything else, as with
    // the Remove events below, records an empty string.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*, UINT*) override {
        std::string argument;
        if (parameters && parameters->cArgs == 1 && parameters->rgvarg[0].vt == VT_DISPATCH &&
            parameters->rgvarg[0].pdispVal)
            argument = nameOf(parameters->rgvarg[0].pdispVal);
        // The hook runs before the lock is taken, so it may call back into Outlook objects, as the
        // Quit test does.
        if (onInvoke) onInvoke(id);
        std::lock_guard lock(mutex_);
        heard_.push_back({id, argument, std::this_thread::get_id() == ui_.uiThreadId()});
        return S_OK;
    }

    // Returns a copy made under the lock, so callers read a settled list while Invoke may still
    // append.
    std::vector<Heard> heard() {
        std::lock_guard lock(mutex_);
        return heard_;
    }

    std::function<void(DISPID)> onInvoke;

private:
    static std::string nameOf(IDispatch* object) {
        // Items answer to Subject and folders to Name; the first property that yields a non-null
        // string wins, else the result is empty.
        for (const char16_t* name : {u"Subject", u"Name"}) {
            DISPID id = 0;
            LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
            if (FAILED(object->GetIDsOfNames(GUID_NULL, names, 1, 0x800, &id))) continue;
            _variant_t value;
            DISPPARAMS none;
            if (SUCCEEDED(
                    object->Invoke(id, GUID_NULL, 0x800, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr)) &&
                value.vt == VT_BSTR && value.bstrVal)
                return platform::utf16ToUtf8(value.bstrVal);
        }
        return {};
    }

    // Used only to compare the calling thread with the UI thread.
    const testsupport::HeadlessDispatcher& ui_;
    std::mutex mutex_;
    std::vector<Heard> heard_;
};

// Objects live on the UI thread, as in the program; the test drives it.
class OutlookEvents : public testsupport::OutlookSimTest {
protected:
    // The sink is made on the test thread, but every Outlook object, and the COM apartment, are
    // made on the UI thread, where advise() must also run.
    void SetUp() override {
        sim.installOutlook(12);
        mailbox_ = sim.createProfile();
        sink_ = new Sink(ui_);
        onUi([&] {
            ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
            ASSERT_EQ(app_.CreateInstance(u"Outlook.Application", nullptr, CLSCTX_LOCAL_SERVER), S_OK);
            ns_ = app_->GetNamespace(u"MAPI");
            inbox_ = ns_->GetDefaultFolder(olFolderInbox)->GetItems();
            root_ = MAPIFolderPtr(ns_->GetDefaultFolder(olFolderInbox)->GetParent())->GetFolders();
        });
    }
    void TearDown() override {
        onUi([&] {
            // Unadvising before the objects are released lets the counter check below see zero
            // connections.
            for (auto& [point, cookie] : advised_) point->Unadvise(cookie);
            advised_.clear();
            root_.Release();
            inbox_.Release();
            ns_.Release();
            app_.Release();
            CoUninitialize();
        });
        // Dropped only after every connection is undone; then the UI thread is closed.
        sink_->Release();
        ui_.close();
        EXPECT_EQ(mailCounters().adviseConnections, 0) << "connections left";
        testsupport::OutlookSimTest::TearDown();
    }

    // Runs fn on the UI thread and waits. The ASSERT returns only from onUi, so callers keep going
    // after a failure.
    void onUi(const std::function<void()>& fn) { ASSERT_TRUE(ui_.sendSync(fn)); }
    // Everything posted so far has run once this returns.
    void flush() {
        // An empty task sent synchronously waits behind everything already queued on the UI
        // thread.
        onUi([] {});
    }

    // On the UI thread.
    HRESULT advise(IUnknown* source, const IID& events) {
        // Queries the source for a container; a source without one gives E_NOINTERFACE.
        _com_ptr_t<IConnectionPointContainer> container(source);
        if (!container) return E_NOINTERFACE;
        _com_ptr_t<IConnectionPoint> point;
        if (const HRESULT hr = container->FindConnectionPoint(events, &point); FAILED(hr)) return hr;
        DWORD cookie = 0;
        if (const HRESULT hr = point->Advise(static_cast<IDispatch*>(sink_), &cookie); FAILED(hr)) return hr;
        // Kept only on success, so TearDown unadvises exactly what was advised.
        advised_.emplace_back(point, cookie);
        return S_OK;
    }

    testsupport::HeadlessDispatcher ui_;
    // Declared after ui_, so it is built after the dispatcher and destroyed before it.
    testsupport::ScopedUiDispatcher scoped_{ui_};
    CString mailbox_;
    Sink* sink_ = nullptr;
    _ApplicationPtr app_;
    _NameSpacePtr ns_;
    _ItemsPtr inbox_;
    _FoldersPtr root_;
    std::vector<std::pair<_com_ptr_t<IConnectionPoint>, DWORD>> advised_;
};

TEST_F(OutlookEvents, ChangesFromAnyThreadReachTheSinkOnTheUiThread) {
    onUi([&] {
        EXPECT_EQ(advise(inbox_, DIID_ItemsEvents), S_OK);
        EXPECT_EQ(advise(root_, DIID_FoldersEvents), S_OK);
        // The inbox's items have no folders-events point.
        EXPECT_EQ(advise(inbox_, DIID_FoldersEvents), CONNECT_E_NOCONNECTION);
    });
    // Arguments are made when the event is delivered: each step is heard
    // before the next one changes them.
    const auto store = sim.open(mailbox_);
    NodeId mail = sim.deliverMail(u"Hello");
    flush();
    ASSERT_EQ(store->saveMessage(mail, 0, {}, {{PR_SUBJECT_W, std::u16string(u"Changed")}}), S_OK);
    flush();
    ASSERT_EQ(store->remove(mail), S_OK);
    flush();
    const NodeId folder = sim.addFolder(mailbox_, u"Projects");
    flush();
    ASSERT_EQ(store->writeProperties(folder, {{PR_DISPLAY_NAME_W, std::u16string(u"Plans")}}), S_OK);
    flush();
    ASSERT_EQ(store->destroy(folder), S_OK);
    flush();
    // Item events carry the item's subject and folder events the folder's name; removals carry no
    // name.
    EXPECT_EQ(sink_->heard(), (std::vector<Heard>{
                                  {DISPID_Add, "Hello", true},
                                  {DISPID_Change, "Inbox", true},
                                  {DISPID_Change, "Changed", true},
                                  {DISPID_Remove, "", true},
                                  {DISPID_Change, "Deleted Items", true},
                                  {DISPID_Change, "Inbox", true},
                                  {DISPID_Add, "Projects", true},
                                  {DISPID_Change, "Plans", true},
                                  {DISPID_Remove, "", true},
                              }));
}

TEST_F(OutlookEvents, OnlyTheUiThreadAdvisesAndAFailedAdviseHearsNothing) {
    // This thread is not the UI thread, so advising here is refused.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    {
        _ApplicationPtr app;
        ASSERT_EQ(app.CreateInstance(u"Outlook.Application", nullptr, CLSCTX_LOCAL_SERVER), S_OK);
        EXPECT_EQ(advise(app->GetNamespace(u"MAPI")->GetDefaultFolder(olFolderInbox)->GetItems(), DIID_ItemsEvents),
                  CONNECT_E_CANNOTCONNECT);
    }
    CoUninitialize();

    // The next Advise fails once; advise() then keeps no connection, and the delivered mail
    // reaches no sink.
    sim.armFault("Outlook.ConnectionPoint.Advise", Rule::once(E_FAIL));
    onUi([&] { EXPECT_EQ(advise(inbox_, DIID_ItemsEvents), E_FAIL); });
    sim.deliverMail(u"Hello");
    flush();
    EXPECT_TRUE(sink_->heard().empty());
}

TEST_F(OutlookEvents, AnyDispidFromTheSimulatorReachesInvoke) {
    onUi([&] { EXPECT_EQ(advise(inbox_, DIID_ItemsEvents), S_OK); });
    // The DISPID is passed through untouched; the folders-events one has no advised sink.
    sim.fireEvent(DIID_ItemsEvents, 0x1234);
    sim.fireEvent(DIID_FoldersEvents, 0x4321);
    flush();
    EXPECT_EQ(sink_->heard(), (std::vector<Heard>{{0x1234, "", true}}));
}

TEST_F(OutlookEvents, NothingArrivesAfterUnadviseQueuedEventsIncluded) {
    onUi([&] {
        EXPECT_EQ(advise(inbox_, DIID_ItemsEvents), S_OK);
        // Queued behind this very call, so still waiting when the sink goes.
        sim.deliverMail(u"Hello");
        for (auto& [point, cookie] : advised_) EXPECT_EQ(point->Unadvise(cookie), S_OK);
        // A second Unadvise with the same cookie finds no connection.
        EXPECT_EQ(advised_.front().first->Unadvise(advised_.front().second), CONNECT_E_NOCONNECTION);
        // Cleared so TearDown does not unadvise again.
        advised_.clear();
    });
    sim.deliverMail(u"Later");
    flush();
    EXPECT_TRUE(sink_->heard().empty());
    EXPECT_EQ(mailCounters().adviseConnections, 0);
}

TEST_F(OutlookEvents, QuitArrivesFirstThenObjectsAreDisconnected) {
    HRESULT atQuit = E_FAIL;
    // Runs inside Invoke, so the count is read while Quit is being delivered.
    sink_->onInvoke = [&](DISPID id) {
        LONG count = 0;
        if (id == DISPID_Quit) atQuit = inbox_->get_Count(&count);
    };
    onUi([&] { EXPECT_EQ(advise(app_, DIID_ApplicationEvents), S_OK); });
    sim.quitOutlook();
    EXPECT_EQ(sink_->heard(), (std::vector<Heard>{{DISPID_Quit, "", true}})) << "delivered before quitting returns";
    EXPECT_EQ(atQuit, S_OK) << "objects still answer during Quit";
    onUi([&] {
        LONG count = 0;
        // After quitting, the same object reports that it is disconnected.
        EXPECT_EQ(inbox_->get_Count(&count), RPC_E_DISCONNECTED);
    });
}

// Same fixture under its own suite name.
class OutlookEventsConcurrency : public OutlookEvents {};

TEST_F(OutlookEventsConcurrency, WorkerChangesWhileTheUiThreadAdvisesAndUnadvises) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 40; ++i) sim.deliverMail(u"Mail");
        done = true;
    });
    // Each pass advises and then unadvises, so between passes no sink is connected while the
    // worker delivers.
    while (!done) {
        onUi([&] { EXPECT_EQ(advise(inbox_, DIID_ItemsEvents), S_OK); });
        onUi([&] {
            for (auto& [point, cookie] : advised_) point->Unadvise(cookie);
            advised_.clear();
        });
    }
    worker.join();
    flush();
    // Count after every queued event has run; one more mail must not change it.
    const size_t heard = sink_->heard().size();
    sim.deliverMail(u"After");
    flush();
    EXPECT_EQ(sink_->heard().size(), heard) << "nothing once unadvised";
    for (const Heard& h : sink_->heard()) EXPECT_TRUE(h.onUiThread);
}

}  // namespace
