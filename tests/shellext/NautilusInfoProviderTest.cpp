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

#include <dlfcn.h>

#include "AutomationBus.h"
#include "shellext/ProxyWorker.h"
#include "shellext/nautilus/InfoProvider.h"
#include "support/TestEnvironment.h"

// After our headers: GLib's TRUE and FALSE are macros.
#include <gio/gio.h>

namespace {

// ---- a NautilusFileInfo of the test's own

struct TestFileInfo {
    GObject parent;
    GFile* location;
    std::vector<std::string>* emblems;
    int invalidated;
};
struct TestFileInfoClass {
    GObjectClass parent;
};

GType testFileInfoType();

TestFileInfo* asTestFile(NautilusFileInfo* file) {
    return G_TYPE_CHECK_INSTANCE_CAST(file, testFileInfoType(), TestFileInfo);
}

GFile* fileLocation(NautilusFileInfo* file) {
    return G_FILE(g_object_ref(asTestFile(file)->location));
}
void fileAddEmblem(NautilusFileInfo* file, const char* name) {
    asTestFile(file)->emblems->push_back(name);
}
void fileInvalidate(NautilusFileInfo* file) {
    ++asTestFile(file)->invalidated;
}

void testFileInfoInterfaceInit(gpointer iface, gpointer) {
    auto* fileIface = static_cast<NautilusFileInfoInterface*>(iface);
    fileIface->get_location = fileLocation;
    fileIface->add_emblem = fileAddEmblem;
    fileIface->invalidate_extension_info = fileInvalidate;
}

void testFileInfoFinalize(GObject* object) {
    auto* file = reinterpret_cast<TestFileInfo*>(object);
    g_object_unref(file->location);
    delete file->emblems;
    G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void testFileInfoClassInit(gpointer klass, gpointer) {
    G_OBJECT_CLASS(klass)->finalize = testFileInfoFinalize;
}

GType testFileInfoType() {
    static const GType type = [] {
        const GTypeInfo info{sizeof(TestFileInfoClass),
                             nullptr,
                             nullptr,
                             testFileInfoClassInit,
                             nullptr,
                             nullptr,
                             sizeof(TestFileInfo),
                             0,
                             nullptr,
                             nullptr};
        const GType made = g_type_register_static(G_TYPE_OBJECT, "BrimvelTestFileInfo", &info, GTypeFlags(0));
        const GInterfaceInfo iface{testFileInfoInterfaceInit, nullptr, nullptr};
        g_type_add_interface_static(made, NAUTILUS_TYPE_FILE_INFO, &iface);
        return made;
    }();
    return type;
}

NautilusFileInfo* newFile(GFile* location) {
    auto* file = static_cast<TestFileInfo*>(g_object_new(testFileInfoType(), nullptr));
    file->location = location;
    file->emblems = new std::vector<std::string>();
    return NAUTILUS_FILE_INFO(file);
}

// ---- a provider object of the test's own, filled by the adapter

GType testProviderType() {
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

struct Completions {
    std::vector<NautilusOperationHandle*> handles;
    std::vector<std::thread::id> threads;
};

void completed(NautilusInfoProvider*, NautilusOperationHandle* handle, NautilusOperationResult result, gpointer data) {
    auto* done = static_cast<Completions*>(data);
    EXPECT_EQ(result, NAUTILUS_OPERATION_COMPLETE);
    done->handles.push_back(handle);
    done->threads.push_back(std::this_thread::get_id());
}

// Runs the main context until `done`, at most 20 s.
bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    return done();
}

class NautilusEmblems : public ::testing::Test {
protected:
    void SetUp() override {
        provider_ = NAUTILUS_INFO_PROVIDER(g_object_new(testProviderType(), nullptr));
        closure_ = g_cclosure_new(G_CALLBACK(completed), &done_, nullptr);
        g_closure_set_marshal(closure_, g_cclosure_marshal_generic);
        g_closure_ref(closure_);
        g_closure_sink(closure_);
        // The scripted program: an emblem per path, answered off the main
        // thread, and optionally held until the test lets it go.
        brimnautilus::setEmblemQuery([this](const std::string& path) {
            {
                std::lock_guard lock(queryMutex_);
                queryThreads_.push_back(std::this_thread::get_id());
            }
            while (hold_.load()) std::this_thread::yield();
            if (path.ends_with("stored.txt")) return std::string("brimvel-stored");
            if (path.ends_with("changed.txt")) return std::string("brimvel-changed");
            return std::string();
        });
    }
    void TearDown() override {
        brimnautilus::setEmblemQuery(nullptr);
        for (NautilusFileInfo* file : files_) g_object_unref(file);
        g_closure_unref(closure_);
        g_object_unref(provider_);
    }

    NautilusFileInfo* localFile(const std::string& path) {
        files_.push_back(newFile(g_file_new_for_path(path.c_str())));
        return files_.back();
    }
    NautilusOperationResult update(NautilusFileInfo* file, NautilusOperationHandle** handle) {
        return nautilus_info_provider_update_file_info(provider_, file, closure_, handle);
    }
    // The update let go of the file (run or dropped): only the test holds it.
    static bool released(NautilusFileInfo* file) { return G_OBJECT(file)->ref_count == 1; }
    static TestFileInfo* of(NautilusFileInfo* file) { return reinterpret_cast<TestFileInfo*>(file); }

    NautilusInfoProvider* provider_ = nullptr;
    GClosure* closure_ = nullptr;
    Completions done_;
    std::mutex queryMutex_;
    std::vector<std::thread::id> queryThreads_;  // under queryMutex_
    std::atomic<bool> hold_{false};
    std::vector<NautilusFileInfo*> files_;
};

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
    hold_.store(true);
    NautilusOperationHandle* handle = nullptr;
    ASSERT_EQ(update(file, &handle), NAUTILUS_OPERATION_IN_PROGRESS);
    nautilus_info_provider_cancel_update(provider_, handle);
    hold_.store(false);
    ASSERT_TRUE(pumpUntil([&] { return released(file); }));
    EXPECT_TRUE(of(file)->emblems->empty());
    EXPECT_TRUE(done_.handles.empty());
}

TEST_F(NautilusEmblems, AFileWithoutALocalPathCompletesAtOnce) {
    files_.push_back(newFile(g_file_new_for_uri("http://example.invalid/stored.txt")));
    NautilusOperationHandle* handle = nullptr;
    EXPECT_EQ(update(files_.back(), &handle), NAUTILUS_OPERATION_COMPLETE);
    EXPECT_TRUE(released(files_.back()));
    std::lock_guard lock(queryMutex_);
    EXPECT_TRUE(queryThreads_.empty());
    EXPECT_TRUE(of(files_.back())->emblems->empty());
}

TEST_F(NautilusEmblems, TheProgramsSignalHasExactlyTheAnsweredFilesAskedAgain) {
    shellexttest::AutomationBus bus(false);
    ASSERT_TRUE(bus.running());
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(address, nullptr);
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
    for (NautilusFileInfo* file : {stored, plain, gone})
        ASSERT_EQ(update(file, &handle), NAUTILUS_OPERATION_IN_PROGRESS);
    ASSERT_TRUE(pumpUntil([&] { return done_.handles.size() == 3; }));
    hold_.store(true);
    ASSERT_EQ(update(cancelled, &handle), NAUTILUS_OPERATION_IN_PROGRESS);
    nautilus_info_provider_cancel_update(provider_, handle);
    hold_.store(false);
    ASSERT_TRUE(pumpUntil([&] { return released(cancelled); }));
    // A file Nautilus dropped is not asked about.
    std::erase(files_, gone);
    g_object_unref(gone);

    g_dbus_connection_emit_signal(program, nullptr, "/org/brimvel/BrimvelObject", "org.brimvel.IBrimvelObject",
                                  "ItemStatesChanged", nullptr, nullptr);
    g_dbus_connection_flush_sync(program, nullptr, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return of(stored)->invalidated == 1 && of(plain)->invalidated == 1; }));
    EXPECT_EQ(of(cancelled)->invalidated, 0);

    g_dbus_connection_signal_unsubscribe(listener, subscription);
    g_object_unref(listener);
    g_object_unref(program);
}

// ---- the adapter module itself over the library beside it

GType adapterTestTypeModuleType() {
    static const GType type = g_type_register_static_simple(
        G_TYPE_TYPE_MODULE, "BrimvelEmblemTestTypeModule", sizeof(GTypeModuleClass),
        [](gpointer klass, gpointer) {
            G_TYPE_MODULE_CLASS(klass)->load = [](GTypeModule*) -> gboolean { return TRUE; };
            G_TYPE_MODULE_CLASS(klass)->unload = [](GTypeModule*) {};
        },
        sizeof(GTypeModule), nullptr, GTypeFlags(0));
    return type;
}

// The adapter as Nautilus loads it, with its one type. It and its library
// stay loaded for the rest of the process: the type system keeps the type,
// and threads of the process used the library's thread-local state (the
// module tests unload it, in child processes).
GType loadAdapter() {
    void* module = ::dlopen(BRIMVEL_NAUTILUS_ADAPTER, RTLD_NOW | RTLD_LOCAL);
    if (!module) return G_TYPE_INVALID;
    const auto initialize = reinterpret_cast<void (*)(GTypeModule*)>(::dlsym(module, "nautilus_module_initialize"));
    const auto list = reinterpret_cast<void (*)(const GType**, int*)>(::dlsym(module, "nautilus_module_list_types"));
    if (!initialize || !list) return G_TYPE_INVALID;
    GTypeModule* typeModule = G_TYPE_MODULE(g_object_new(adapterTestTypeModuleType(), nullptr));
    g_type_module_use(typeModule);
    initialize(typeModule);
    const GType* types = nullptr;
    int count = 0;
    list(&types, &count);
    return count == 1 ? types[0] : G_TYPE_INVALID;
}

size_t threadCount() {
    std::error_code error;
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); ++it)
        ++count;
    return count;
}

// The worker threads that ran the library's code hold its thread-local
// state; the leak checker cannot read that of a library loaded at run time,
// so they are ended before the process ends (bounded).
void endIdleWorkerThreads(size_t threadsBefore) {
    g_thread_pool_set_max_unused_threads(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (threadCount() > threadsBefore && std::chrono::steady_clock::now() < deadline) {
        g_thread_pool_stop_unused_threads();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

TEST(NautilusEmblemsModule, TheAdapterAsksTheLibrarysIdentifiersAboutALocalFile) {
    shellexttest::AutomationBus bus;
    ASSERT_TRUE(bus.running());
    shellext::setProxyWorkerTimes(shellext::ProxyWorkerTimes{10000, 10000});
    ASSERT_TRUE(shellext::PrimeProxyWorker(10000)) << "the program is started";
    shellext::StopProxyWorker();
    shellext::setProxyWorkerTimes(shellext::ProxyWorkerTimes{});
    bus.setStatus(2);
    testsupport::TempTree tree;
    tree.write("\u00e9t\u00e9.txt");
    const std::string path = (tree / "\u00e9t\u00e9.txt").string();

    const size_t threadsBefore = threadCount();
    static const GType adapterType = loadAdapter();
    ASSERT_NE(adapterType, G_TYPE_INVALID);
    GObject* extension = G_OBJECT(g_object_new(adapterType, nullptr));
    ASSERT_TRUE(NAUTILUS_IS_INFO_PROVIDER(extension));
    NautilusFileInfo* file = newFile(g_file_new_for_path(path.c_str()));
    Completions done;
    GClosure* closure = g_cclosure_new(G_CALLBACK(completed), &done, nullptr);
    g_closure_set_marshal(closure, g_cclosure_marshal_generic);
    g_closure_ref(closure);
    g_closure_sink(closure);

    NautilusOperationHandle* handle = nullptr;
    EXPECT_EQ(nautilus_info_provider_update_file_info(NAUTILUS_INFO_PROVIDER(extension), file, closure, &handle),
              NAUTILUS_OPERATION_IN_PROGRESS);
    EXPECT_TRUE(pumpUntil([&] { return done.handles.size() == 1; }));
    EXPECT_EQ(*reinterpret_cast<TestFileInfo*>(file)->emblems, std::vector<std::string>{"brimvel-changed"});
    EXPECT_EQ(bus.lastArgument("GetItemBackupStatus"), path);

    g_closure_unref(closure);
    g_object_unref(file);
    g_object_unref(extension);
    endIdleWorkerThreads(threadsBefore);
}

}  // namespace
