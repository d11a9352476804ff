#include "NautilusDoubles.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <gio/gio.h>
#include <gmodule.h>

namespace shellexttest {

namespace {

struct TestFileInfoClass {
    GObjectClass parent;
};

GType testFileInfoType();

// Checked cast; the interface functions below are only given files made by newFile.
TestFileInfo* asTestFile(NautilusFileInfo* file) {
    return G_TYPE_CHECK_INSTANCE_CAST(file, testFileInfoType(), TestFileInfo);
}

// Returns a new reference, so the caller's unref leaves the file's own location alive.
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

// Releases the fields set in newFile and only then chains to the parent finalize, which frees the
// instance memory.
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
    // The lambda runs once per process under C++ static initialization, so concurrent first
    // callers share one registration.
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

}  // namespace

NautilusFileInfo* newFile(GFile* location) {
    // g_object_new runs no C++ constructors, so the vector is allocated separately and kept by
    // pointer; the GFile reference passed in is taken over, not added to.
    auto* file = static_cast<TestFileInfo*>(g_object_new(testFileInfoType(), nullptr));
    file->location = location;
    file->emblems = new std::vector<std::string>();
    return NAUTILUS_FILE_INFO(file);
}

bool pumpUntil(const std::function<bool()>& done) {
    // Iterations never block, so `done` is checked after every event; the final call decides the
    // result, so a condition met right at the deadline still counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    return done();
}

namespace {

// Nautilus's own module type: loading opens the file with g_module_open and
// hands the module to its initialize function.
struct AdapterModule {
    GTypeModule parent;
    gchar* path;
    GModule* library;
};

struct AdapterModuleClass {
    GTypeModuleClass parent;
};

gboolean loadModule(GTypeModule* module) {
    auto* adapter = reinterpret_cast<AdapterModule*>(module);
    // Lazy, local binding, as the file manager opens extensions; FALSE when the file cannot be
    // opened or lacks the initialize symbol.
    adapter->library =
        g_module_open(adapter->path, static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
    gpointer initialize = nullptr;
    if (!adapter->library || !g_module_symbol(adapter->library, "nautilus_module_initialize", &initialize))
        return FALSE;
    reinterpret_cast<void (*)(GTypeModule*)>(initialize)(module);
    return TRUE;
}

GType adapterModuleType() {
    static const GType type = g_type_register_static_simple(
        G_TYPE_TYPE_MODULE, "BrimvelAdapterTestTypeModule", sizeof(AdapterModuleClass),
        [](gpointer klass, gpointer) {
            G_TYPE_MODULE_CLASS(klass)->load = loadModule;
            // Nautilus never unloads an extension: its objects live as long
            // as the file manager.
            G_TYPE_MODULE_CLASS(klass)->unload = [](GTypeModule*) {};
        },
        sizeof(AdapterModule), nullptr, GTypeFlags(0));
    return type;
}

}  // namespace

GType loadAdapter(const std::string& path) {
    auto* module = static_cast<AdapterModule*>(g_object_new(adapterModuleType(), nullptr));
    module->path = g_strdup(path.c_str());
    // g_type_module_use calls loadModule; an adapter that lists anything but exactly one type also
    // gives G_TYPE_INVALID. The module object is kept, so the library stays open.
    if (!g_type_module_use(G_TYPE_MODULE(module))) return G_TYPE_INVALID;
    gpointer list = nullptr;
    if (!g_module_symbol(module->library, "nautilus_module_list_types", &list)) return G_TYPE_INVALID;
    const GType* types = nullptr;
    int count = 0;
    reinterpret_cast<void (*)(const GType**, int*)>(list)(&types, &count);
    return count == 1 ? types[0] : G_TYPE_INVALID;
}

GType adapterType() {
    // Computed on the first call only: a failed load stays G_TYPE_INVALID for the rest of the
    // process.
    static const GType type = loadAdapter(BRIMVEL_NAUTILUS_ADAPTER);
    return type;
}

size_t threadCount() {
    std::error_code error;
    size_t count = 0;
    // Counts the entries of /proc/self/task, one per thread; if the folder cannot be read the
    // count is 0.
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); ++it)
        ++count;
    return count;
}

void endIdleWorkerThreads(size_t threadsBefore) {
    // With no idle threads allowed, each pass asks the pool to stop its idle ones and waits 50 ms,
    // until the count is back to threadsBefore or 20 s have passed.
    g_thread_pool_set_max_unused_threads(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (threadCount() > threadsBefore && std::chrono::steady_clock::now() < deadline) {
        g_thread_pool_stop_unused_threads();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace shellexttest
