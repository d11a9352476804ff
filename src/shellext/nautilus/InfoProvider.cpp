#include "InfoProvider.h"

#include <gio/gio.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace brimnautilus {

namespace {

std::mutex queryMutex;
EmblemQuery installedQuery;

EmblemQuery currentQuery() {
    std::lock_guard lock(queryMutex);
    return installedQuery;
}

// One update in flight; its address is Nautilus's handle.
struct Update {
    NautilusInfoProvider* provider;
    NautilusFileInfo* file;
    GClosure* complete;
    std::string path;
    EmblemQuery query;
    std::atomic<bool> cancelled{false};

    ~Update() {
        g_closure_unref(complete);
        g_object_unref(file);
        g_object_unref(provider);
    }
};

// The files answered, each held weakly; only touched on the main context.
// Keyed by address: a dead entry whose address was reused is replaced.
std::unordered_map<GObject*, std::unique_ptr<GWeakRef, void (*)(GWeakRef*)>>& answered() {
    static std::unordered_map<GObject*, std::unique_ptr<GWeakRef, void (*)(GWeakRef*)>> files;
    return files;
}

// Beyond this many files the list is forgotten: a long session of browsing
// must not grow it without end. Files forgotten keep the emblem they show
// until Nautilus reads them again.
size_t answeredLimit = 20000;

void freeWeakRef(GWeakRef* ref) {
    g_weak_ref_clear(ref);
    delete ref;
}

// Files Nautilus dropped go first; when the living ones alone reach the
// limit, all are forgotten.
void forgetAnswered() {
    auto& files = answered();
    std::erase_if(files, [](const auto& entry) {
        GObject* alive = static_cast<GObject*>(g_weak_ref_get(entry.second.get()));
        if (alive) g_object_unref(alive);
        return alive == nullptr;
    });
    if (files.size() >= answeredLimit) files.clear();
}

void rememberAnswered(NautilusFileInfo* file) {
    GObject* object = G_OBJECT(file);
    auto& files = answered();
    auto found = files.find(object);
    if (found != files.end()) {
        GObject* alive = static_cast<GObject*>(g_weak_ref_get(found->second.get()));
        if (alive) {
            g_object_unref(alive);
            return;
        }
        files.erase(found);
    }
    if (files.size() >= answeredLimit) forgetAnswered();
    auto* ref = new GWeakRef;
    g_weak_ref_init(ref, object);
    files.emplace(object, std::unique_ptr<GWeakRef, void (*)(GWeakRef*)>(ref, freeWeakRef));
}

void findEmblem(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* update = static_cast<Update*>(data);
    std::string emblem;
    if (update->query && !update->cancelled.load()) {
        try {
            emblem = update->query(update->path);
        } catch (...) {
            emblem.clear();
        }
    }
    g_task_return_pointer(task, g_strdup(emblem.c_str()), g_free);
}

void emblemFound(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Update> update(static_cast<Update*>(data));
    gchar* emblem = static_cast<gchar*>(g_task_propagate_pointer(G_TASK(result), nullptr));
    if (!update->cancelled.load()) {
        if (emblem && *emblem) nautilus_file_info_add_emblem(update->file, emblem);
        rememberAnswered(update->file);
        nautilus_info_provider_update_complete_invoke(update->complete, update->provider,
                                                      reinterpret_cast<NautilusOperationHandle*>(update.get()),
                                                      NAUTILUS_OPERATION_COMPLETE);
    }
    g_free(emblem);
}

void itemStatesChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer) {
    invalidateAnsweredFiles();
}

}  // namespace

void setAnsweredFileLimit(size_t limit) {
    answeredLimit = limit;
}

size_t answeredFileCount() {
    return answered().size();
}

void setEmblemQuery(EmblemQuery query) {
    std::lock_guard lock(queryMutex);
    installedQuery = std::move(query);
}

void initInfoProvider(NautilusInfoProviderInterface* iface) {
    iface->update_file_info = updateFileInfo;
    iface->cancel_update = cancelUpdate;
}

NautilusOperationResult updateFileInfo(NautilusInfoProvider* provider, NautilusFileInfo* file, GClosure* updateComplete,
                                       NautilusOperationHandle** handle) {
    GFile* location = nautilus_file_info_get_location(file);
    gchar* path = location ? g_file_get_path(location) : nullptr;
    if (location) g_object_unref(location);
    // Only local files can be in the program's backup list.
    if (!path) return NAUTILUS_OPERATION_COMPLETE;
    auto* update = new Update{NAUTILUS_INFO_PROVIDER(g_object_ref(provider)), NAUTILUS_FILE_INFO(g_object_ref(file)),
                              g_closure_ref(updateComplete), path, currentQuery()};
    g_free(path);
    *handle = reinterpret_cast<NautilusOperationHandle*>(update);
    // The callback comes back to this thread's main context, Nautilus's.
    GTask* task = g_task_new(nullptr, nullptr, emblemFound, update);
    g_task_set_task_data(task, update, nullptr);
    g_task_run_in_thread(task, findEmblem);
    g_object_unref(task);
    return NAUTILUS_OPERATION_IN_PROGRESS;
}

void cancelUpdate(NautilusInfoProvider*, NautilusOperationHandle* handle) {
    if (handle) reinterpret_cast<Update*>(handle)->cancelled.store(true);
}

void invalidateAnsweredFiles() {
    // Nautilus asks again at once; the files re-enter the list as answered.
    auto files = std::move(answered());
    answered().clear();
    for (auto& [address, ref] : files) {
        if (GObject* alive = static_cast<GObject*>(g_weak_ref_get(ref.get()))) {
            nautilus_file_info_invalidate_extension_info(NAUTILUS_FILE_INFO(alive));
            g_object_unref(alive);
        }
    }
}

unsigned subscribeItemStates(GDBusConnection* bus) {
    return g_dbus_connection_signal_subscribe(bus, nullptr, "org.brimvel.IBrimvelObject", "ItemStatesChanged",
                                              "/org/brimvel/BrimvelObject", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                              itemStatesChanged, nullptr, nullptr);
}

}  // namespace brimnautilus
