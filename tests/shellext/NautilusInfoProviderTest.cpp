// The adapter's info provider with file objects of the test's own: the answer
// is found off the main context and handed back on it, a cancelled update is
// dropped, a file without a local path completes at once, and the program's
// signal has Nautilus ask again about exactly the files answered.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AutomationBus.h"
#include "shellext/ProxyWorker.h"
#include "shellext/nautilus/InfoProvider.h"
#include "support/TestEnvironment.h"

// After our headers: GLib's TRUE and FALSE are macros.
#include <gio/gio.h>

#include "NautilusDoubles.h"

namespace {

using shellexttest::newFile;
using shellexttest::of;
using shellexttest::pumpUntil;
using shellexttest::TestFileInfo;

// ---- a provider object of the test's own, filled by the adapter

GType testProviderType() {
    // A plain GObject whose info-provider interface is filled by initInfoProvider, so these tests
    // call the provider's functions directly without loading the adapter module.
    static const GType type = [] {
        const GTypeInfo info{sizeof(GObjectClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                             sizeof(GObject),      0,       nullptr, nullptr};
        const GType made = g_type_register_static(G_TYPE_OBJECT, "BrimvelTestInfoProvider", &info, GTypeFlags(0));
        const GInterfaceInfo iface{[](gpointer i, gpointer) {
                                       brimnautilus::initInfoProvider(static_cast<NautilusInfoProviderInterface*>(i));
                                   },
                                   nullptr, nullptr};
        g_type_add_interface_static(made, NAUTILUS_TYPE_INFO_PROVIDER, &iface);
        return made;
    }();
    return type;
}

// One entry per completion, in order: the handle it reported and the thread it ran on.
struct Completions {
    std::vector<NautilusOperationHandle*> handles;
    std::vector<std::thread::id> threads;
};

// The closure's callback; g_cclosure_marshal_generic passes the signal arguments through, and
// every completion these tests expect must report NAUTILUS_OPERATION_COMPLETE.
void completed(NautilusInfoProvider*, NautilusOperationHandle* handle, NautilusOperationResult result, gpointer data) {
    auto* done = static_cast<Completions*>(data);
    EXPECT_EQ(result, NAUTILUS_OPERATION_COMPLETE);
    done->handles.push_back(handle);
    done->threads.push_back(std::this_thread::get_id());
}

class NautilusEmblems : public ::testing::Test {
protected:
    // Each test gets a fresh provider and a closure whose completions land in done_.
    void SetUp() override {
        provider_ = NAUTILUS_INFO_PROVIDER(g_object_new(testProviderType(), nullptr));
        closure_ = g_cclosure_new(G_CALLBACK(completed), &done_, nullptr);
        g_closure_set_marshal(closure_, g_cclosure_marshal_generic);
        // g_closure_new returns a floating closure with one reference; the ref makes two and the
        // sink drops the floating one, leaving the single reference TearDown releases.
        g_closure_ref(closure_);
        g_closure_sink(closure_);
        // The scripted program: an emblem per path, answered off the main
        // thread, and optionally held until the test lets it go.
        brimnautilus::setEmblemQuery([this](const std::string& path) {
            {
                // The query runs on whatever thread answers it, so the list is guarded by
                // queryMutex_.
                std::lock_guard lock(queryMutex_);
                queryThreads_.push_back(std::this_thread::get_id());
            }
            while (hold_.load()) std::this_thread::yield();
            // The query spins on hold_ before this point, which lets a test cancel an update
            // before its answer exists; the emblem then follows from the path's ending.
            if (path.ends_with("stored.txt")) return std::string("brimvel-stored");
            if (path.ends_with("changed.txt")) return std::string("brimvel-changed");
            // Any other path gets no emblem.
            return std::string();
        });
    }
    void TearDown() override {
        // The query captures this fixture, so it is removed before the fixture's members go.
        brimnautilus::setEmblemQuery(nullptr);
        for (NautilusFileInfo* file : files_) g_object_unref(file);
        g_closure_unref(closure_);
        g_object_unref(provider_);
    }

    // The fixture keeps every file it makes and unrefs them all in TearDown.
    NautilusFileInfo* localFile(const std::string& path) {
        files_.push_back(newFile(g_file_new_for_path(path.c_str())));
        return files_.back();
    }
    NautilusOperationResult update(NautilusFileInfo* file, NautilusOperationHandle** handle) {
        return nautilus_info_provider_update_file_info(provider_, file, closure_, handle);
    }
    // The update let go of the file (run or dropped): only the test holds it.
    static bool released(NautilusFileInfo* file) { return G_OBJECT(file)->ref_count == 1; }

    NautilusInfoProvider* provider_ = nullptr;
    GClosure* closure_ = nullptr;
    Completions done_;
    std::mutex queryMutex_;
    std::vector<std::thread::id> queryThreads_;  // under queryMutex_
    std::atomic<bool> hold_{false};
    std::vector<NautilusFileInfo*> files_;
};

// Each path must complete through the closure on the main thread, with the handle update returned
// and the expected emblems; the three queries themselves must all have run on other threads.
TEST_F(NautilusEmblems, TheEmblemIsFoundOffTheMainThreadAndAddedOnIt) {
    const struct {
        const char* path;
        std::vector<std::string> emblems;
    } cases[] = {{"/home/ann/stored.txt", {"brimvel-stored"}},
                 {"/home/ann/changed.txt", {"brimvel-changed"}},
                 {"/home/ann/other.txt", {}}};
    for (const auto& c : cases) {
        NautilusFileInfo* file = localFile(c.path);
        NautilusOperationHandle* handle = nullptr;
        ASSERT_EQ(update(file, &handle), NAUTILUS_OPERATION_IN_PROGRESS) << c.path;
        ASSERT_NE(handle, nullptr);
        const size_t before = done_.handles.size();
        // Waits for exactly one new completion, so each case's result is checked against its own
        // update.
        ASSERT_TRUE(pumpUntil([&] { return done_.handles.size() == before + 1; })) << c.path;
        EXPECT_EQ(done_.handles.back(), handle);
        EXPECT_EQ(done_.threads.back(), std::this_thread::get_id());
        EXPECT_EQ(*of(file)->emblems, c.emblems) << c.path;
    }
    std::lock_guard lock(queryMutex_);
    ASSERT_EQ(queryThreads_.size(), 3u);
    for (const std::thread::id id : queryThreads_) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(NautilusEmblems, ACancelledUpdateAddsNothingAndDoesNotComplete) {
    NautilusFileInfo* file = localFile("/home/ann/stored.txt");
    // Holding the query keeps its answer from arriving before the cancel.
    hold_.store(true);
    NautilusOperationHandle* handle = nullptr;
    ASSERT_EQ(update(file, &handle), NAUTILUS_OPERATION_IN_PROGRESS);
    nautilus_info_provider_cancel_update(provider_, handle);
    hold_.store(false);
    // Once released, the update has let go of the file; nothing was added and no completion was
    // reported.
    ASSERT_TRUE(pumpUntil([&] { return released(file); }));
    EXPECT_TRUE(of(file)->emblems->empty());
    EXPECT_TRUE(done_.handles.empty());
}

TEST_F(NautilusEmblems, AFileWithoutALocalPathCompletesAtOnce) {
    files_.push_back(newFile(g_file_new_for_uri("http://example.invalid/stored.txt")));
    NautilusOperationHandle* handle = nullptr;
    // An http URI has no local path, so the update completes synchronously, queries nothing and
    // keeps no reference to the file.
    EXPECT_EQ(update(files_.back(), &handle), NAUTILUS_OPERATION_COMPLETE);
    EXPECT_TRUE(released(files_.back()));
    std::lock_guard lock(queryMutex_);
    EXPECT_TRUE(queryThreads_.empty());
    EXPECT_TRUE(of(files_.back())->emblems->empty());
}

TEST_F(NautilusEmblems, TheProgramsSignalHasExactlyTheAnsweredFilesAskedAgain) {
    // Two extra connections to the same session bus: one subscribes to the program's signal and
    // the other emits it, so the signal comes from a different sender than the listener.
    shellexttest::AutomationBus bus(false);
    ASSERT_TRUE(bus.running());
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(address, nullptr);
    // The connections authenticate as clients and register with the bus, which a bus connection
    // needs before it can send or receive broadcasts.
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* listener = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr);
    GDBusConnection* program = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr);
    g_free(address);
    ASSERT_TRUE(listener && program);
    const unsigned subscription = brimnautilus::subscribeItemStates(listener);

    NautilusFileInfo* stored = localFile("/home/ann/stored.txt");
    NautilusFileInfo* plain = localFile("/home/ann/other.txt");
    NautilusFileInfo* cancelled = localFile("/home/ann/changed.txt");
    NautilusFileInfo* gone = localFile("/home/ann/gone/stored.txt");
    NautilusOperationHandle* handle = nullptr;
    // All three are answered; plain counts as answered too, though it gets no emblem.
    for (NautilusFileInfo* file : {stored, plain, gone})
        ASSERT_EQ(update(file, &handle), NAUTILUS_OPERATION_IN_PROGRESS);
    ASSERT_TRUE(pumpUntil([&] { return done_.handles.size() == 3; }));
    hold_.store(true);
    // The cancelled update never answers, so its file must not be asked again.
    ASSERT_EQ(update(cancelled, &handle), NAUTILUS_OPERATION_IN_PROGRESS);
    nautilus_info_provider_cancel_update(provider_, handle);
    hold_.store(false);
    ASSERT_TRUE(pumpUntil([&] { return released(cancelled); }));
    // A file Nautilus dropped is not asked about.
    std::erase(files_, gone);
    // Removed from the fixture's list before this last unref, so TearDown does not unref it a
    // second time.
    g_object_unref(gone);

    // A broadcast with no destination and no arguments; the flush makes sure it has left before
    // pumping.
    g_dbus_connection_emit_signal(program, nullptr, "/org/brimvel/BrimvelObject", "org.brimvel.IBrimvelObject",
                                  "ItemStatesChanged", nullptr, nullptr);
    g_dbus_connection_flush_sync(program, nullptr, nullptr);
    // stored and plain were answered and are still alive, so each is invalidated once; the
    // cancelled file is not.
    ASSERT_TRUE(pumpUntil([&] { return of(stored)->invalidated == 1 && of(plain)->invalidated == 1; }));
    EXPECT_EQ(of(cancelled)->invalidated, 0);

    g_dbus_connection_signal_unsubscribe(listener, subscription);
    g_object_unref(listener);
    g_object_unref(program);
}

// A long session must not grow the list of answered files without end: the
// files Nautilus dropped go first, and when the living ones reach the limit
// all are forgotten (Nautilus asks again of no file the signal no longer
// knows of).
TEST_F(NautilusEmblems, TheAnsweredFilesAreForgottenPastTheirLimit) {
    // Starts from an empty list whatever earlier tests answered, with a limit of 2 living files.
    brimnautilus::invalidateAnsweredFiles();
    brimnautilus::setAnsweredFileLimit(2);
    const auto answer = [&](NautilusFileInfo* file) {
        NautilusOperationHandle* handle = nullptr;
        const size_t before = done_.handles.size();
        EXPECT_EQ(update(file, &handle), NAUTILUS_OPERATION_IN_PROGRESS);
        EXPECT_TRUE(pumpUntil([&] { return done_.handles.size() == before + 1; }));
    };
    NautilusFileInfo* first = localFile("/home/ann/first.txt");
    NautilusFileInfo* dropped = localFile("/home/ann/dropped.txt");
    answer(first);
    answer(dropped);
    EXPECT_EQ(brimnautilus::answeredFileCount(), 2u);
    std::erase(files_, dropped);
    g_object_unref(dropped);
    NautilusFileInfo* second = localFile("/home/ann/second.txt");
    // Example: the list holds first and dropped; dropped has died, so it goes first and second
    // takes its place, leaving 2.
    answer(second);
    EXPECT_EQ(brimnautilus::answeredFileCount(), 2u) << "the dropped file made room";
    NautilusFileInfo* third = localFile("/home/ann/third.txt");
    // first and second are alive and at the limit of 2, so all are forgotten and only third is
    // kept, leaving 1.
    answer(third);
    EXPECT_EQ(brimnautilus::answeredFileCount(), 1u) << "only the newest is kept";

    // Only third is asked again; the forgotten files are not, and the list empties.
    brimnautilus::invalidateAnsweredFiles();
    EXPECT_EQ(of(third)->invalidated, 1);
    EXPECT_EQ(of(first)->invalidated + of(second)->invalidated, 0);
    EXPECT_EQ(brimnautilus::answeredFileCount(), 0u) << "asked again, they are answered anew";
    // Raised back to 20000 so the small limit does not bind later tests in this process.
    brimnautilus::setAnsweredFileLimit(20000);
}

// ---- the adapter module itself over the library beside it

TEST(NautilusEmblemsModule, TheAdapterAsksTheLibrarysIdentifiersAboutALocalFile) {
    // A start and stop of the proxy worker with long waits makes sure the fake program has been
    // started before the adapter asks it.
    shellexttest::AutomationBus bus;
    ASSERT_TRUE(bus.running());
    shellext::setProxyWorkerTimes(shellext::ProxyWorkerTimes{10000, 10000});
    ASSERT_TRUE(shellext::PrimeProxyWorker(10000)) << "the program is started";
    shellext::StopProxyWorker();
    shellext::setProxyWorkerTimes(shellext::ProxyWorkerTimes{});
    // From here the fake program answers 2 for every backup status, which the library shows as the
    // changed emblem.
    bus.setStatus(2);
    testsupport::TempTree tree;
    // A file name with non-ASCII letters checks that the path reaches the program byte for byte.
    tree.write("\u00e9t\u00e9.txt");
    const std::string path = (tree / "\u00e9t\u00e9.txt").string();

    // Counted before the adapter runs, so the worker threads it starts can be ended at the close.
    const size_t threadsBefore = shellexttest::threadCount();
    const GType adapterType = shellexttest::adapterType();
    ASSERT_NE(adapterType, G_TYPE_INVALID);
    // The type comes from the adapter loaded as the file manager loads it, with the real library
    // beside it.
    GObject* extension = G_OBJECT(g_object_new(adapterType, nullptr));
    ASSERT_TRUE(NAUTILUS_IS_INFO_PROVIDER(extension));
    NautilusFileInfo* file = newFile(g_file_new_for_path(path.c_str()));
    Completions done;
    GClosure* closure = g_cclosure_new(G_CALLBACK(completed), &done, nullptr);
    g_closure_set_marshal(closure, g_cclosure_marshal_generic);
    g_closure_ref(closure);
    g_closure_sink(closure);

    NautilusOperationHandle* handle = nullptr;
    // Unlike the fixture tests, which script the query, this file is asked about through the
    // library and the fake program on the bus.
    EXPECT_EQ(nautilus_info_provider_update_file_info(NAUTILUS_INFO_PROVIDER(extension), file, closure, &handle),
              NAUTILUS_OPERATION_IN_PROGRESS);
    EXPECT_TRUE(pumpUntil([&] { return done.handles.size() == 1; }));
    EXPECT_EQ(*reinterpret_cast<TestFileInfo*>(file)->emblems, std::vector<std::string>{"brimvel-changed"});
    EXPECT_EQ(bus.lastArgument("GetItemBackupStatus"), path);

    g_closure_unref(closure);
    g_object_unref(file);
    g_object_unref(extension);
    // Ends the pool threads that ran library code before the process ends.
    shellexttest::endIdleWorkerThreads(threadsBefore);
}

}  // namespace
