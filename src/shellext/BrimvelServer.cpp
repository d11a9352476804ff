/*
 * Reaches the program's automation object over D-Bus. Each object owns a private session-bus
 * connection, opened within a timeout. The service is started with StartServiceByName, and every
 * interface method becomes one synchronous call whose reply type comes from the introspection
 * description. ConnectBrimvelServer hands each caller a new object bound to its cancellable.
 * SharedBrimvelServer keeps one object for the process, replaces it when its connection has
 * closed, and asks for a restart after any failed call. Each call reads its timeout from an
 * atomic, so a new value applies to objects already handed out.
 */
#include "BrimvelServer.h"

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "AutomationIntrospection.h"
#include "platform/text/Utf.h"

namespace shellext {

namespace {

constexpr char kService[] = "org.brimvel.Brimvel";
constexpr char kObjectPath[] = "/org/brimvel/BrimvelObject";
constexpr char kInterface[] = "org.brimvel.IBrimvelObject";

// The reply signature of a method, from the description: "(s)", "()", ...
std::string replySignature(const char* method) {
    // Parsed once and kept for the process. Example: a method with one out argument "i" gives
    // "(i)"; an unknown method or a failed parse gives "()".
    static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kAutomationIntrospection, nullptr);
    GDBusInterfaceInfo* const interface = node ? g_dbus_node_info_lookup_interface(node, kInterface) : nullptr;
    GDBusMethodInfo* const info = interface ? g_dbus_interface_info_lookup_method(interface, method) : nullptr;
    std::string signature = "(";
    for (GDBusArgInfo** arg = info ? info->out_args : nullptr; arg && *arg; ++arg) signature += (*arg)->signature;
    return signature + ")";
}

std::string utf8(BSTR text) {
    // The length comes from SysStringLen rather than from a terminator; null gives an empty
    // string.
    return text ? platform::utf16ToUtf8(std::u16string_view(text, SysStringLen(text))) : std::string();
}

void closeAndDrop(GDBusConnection* connection) {
    // Closing must not wait for a bus that may hang.
    g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
    g_object_unref(connection);
}

class DBusBrimvelObject final : public IBrimvelObject {
public:
    // Takes over `connection`. A failed call sets `failed` when given.
    DBusBrimvelObject(GDBusConnection* connection, GCancellable* cancel, const std::atomic<int>& timeoutMs,
                      std::atomic<bool>* failed = nullptr)
        : connection_(connection),
          cancel_(cancel ? G_CANCELLABLE(g_object_ref(cancel)) : nullptr),
          timeoutMs_(timeoutMs),
          failed_(failed) {}

    // Lets SharedBrimvelServer notice a dead connection and replace the object.
    bool closed() const { return g_dbus_connection_is_closed(connection_); }
    GDBusConnection* connection() const { return connection_; }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown && iid != IID_IBrimvelObject) return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IBrimvelObject*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        // The count starts at 1 for the creator; the last Release deletes the object, which closes
        // its connection.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT AddBackupItem(BSTR path) override { return command("AddBackupItem", path); }
    HRESULT MakeBackup(BSTR path) override { return command("MakeBackup", path); }
    HRESULT RemoveBackupItem(BSTR path) override { return command("RemoveBackupItem", path); }
    HRESULT ShowBackupWizard(BSTR path) override { return command("ShowBackupWizard", path); }

    HRESULT GetDictionaryMessage(BSTR id, BSTR* res) override {
        if (!res) return E_POINTER;
        // The call consumes the floating argument variant.
        GVariant* reply = call("GetDictionaryMessage", g_variant_new("(s)", utf8(id).c_str()));
        if (!reply) return E_FAIL;
        const gchar* text = nullptr;
        // "&s" borrows the text from the reply, so it is copied into a BSTR before the reply is
        // released.
        g_variant_get(reply, "(&s)", &text);
        *res = SysAllocString(platform::utf8ToUtf16(text).c_str());
        g_variant_unref(reply);
        return S_OK;
    }
    HRESULT GetItemBackupStatus(BSTR path, LONG fileAttr, LONG* res) override {
        if (!res) return E_POINTER;
        GVariant* reply = call("GetItemBackupStatus", g_variant_new("(si)", utf8(path).c_str(), fileAttr));
        if (!reply) return E_FAIL;
        gint32 status = 0;
        g_variant_get(reply, "(i)", &status);
        *res = status;
        g_variant_unref(reply);
        return S_OK;
    }
    HRESULT ItemExists(BSTR path, VARIANT_BOOL* res) override {
        return flag("ItemExists", g_variant_new("(s)", utf8(path).c_str()), res);
    }
    HRESULT GetUseOverlayIcons(VARIANT_BOOL* bVal) override { return flag("GetUseOverlayIcons", nullptr, bVal); }
    HRESULT GetStartProhibited(VARIANT_BOOL* bVal) override { return flag("GetStartProhibited", nullptr, bVal); }

private:
    ~DBusBrimvelObject() override {
        closeAndDrop(connection_);
        if (cancel_) g_object_unref(cancel_);
    }

    // The reply, or null when the call failed, timed out or was cancelled.
    GVariant* call(const char* method, GVariant* arguments) {
        const std::string signature = replySignature(method);
        GError* error = nullptr;
        // The reply must match the signature from the description. NO_AUTO_START means the service
        // must already be running, which is why ConnectBrimvelServer calls startService first.
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, kService, kObjectPath, kInterface, method, arguments, G_VARIANT_TYPE(signature.c_str()),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs_.load(), cancel_, &error);
        // The error text is not used; a null reply is the only sign of failure.
        if (error) g_error_free(error);
        // For the shared object this flag is startNeeded, so the next SharedBrimvelServer asks the
        // bus to start the program again.
        if (!reply && failed_) failed_->store(true);
        return reply;
    }
    HRESULT command(const char* method, BSTR path) {
        GVariant* reply = call(method, g_variant_new("(s)", utf8(path).c_str()));
        if (!reply) return E_FAIL;
        g_variant_unref(reply);
        return S_OK;
    }
    HRESULT flag(const char* method, GVariant* arguments, VARIANT_BOOL* res) {
        if (!res) {
            // No call consumes the floating argument, so it is sunk and released here.
            if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
            return E_POINTER;
        }
        GVariant* reply = call(method, arguments);
        if (!reply) return E_FAIL;
        gboolean value = FALSE;
        g_variant_get(reply, "(b)", &value);
        *res = value ? VARIANT_TRUE : VARIANT_FALSE;
        g_variant_unref(reply);
        return S_OK;
    }

    std::atomic<ULONG> references_{1};
    GDBusConnection* connection_;
    GCancellable* cancel_;
    // Held by reference: the caller's atomic, or the shared one, must outlive the object, and each
    // call reads its current value.
    const std::atomic<int>& timeoutMs_;
    std::atomic<bool>* const failed_;
};

// Cancels `cancel` when the object is not gone within `timeoutMs`: a bus
// that accepts the socket but never answers cannot hold the caller longer.
class CancelAfter {
public:
    CancelAfter(GCancellable* cancel, int timeoutMs)
        : thread_([this, cancel, timeoutMs] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done_; }))
                  g_cancellable_cancel(cancel);
          }) {}
    ~CancelAfter() {
        {
            std::lock_guard lock(mutex_);
            // Because done_ is set under the mutex before the notify, the waiter cannot miss it
            // and skips the cancel.
            done_ = true;
        }
        ended_.notify_one();
        // The destructor waits for the thread, so the object's lifetime bounds the timer.
        thread_.join();
    }
    CancelAfter(const CancelAfter&) = delete;
    CancelAfter& operator=(const CancelAfter&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    // Declared last, so the mutex, condition and flag exist before the thread starts using them.
    std::thread thread_;
};

// A new private connection to the session bus, set up within `timeoutMs` or
// when `cancel` is cancelled; null when there is none.
GDBusConnection* connectToSessionBus(GCancellable* cancel, int timeoutMs) {
    GError* error = nullptr;
    // The address lookup honours the caller's cancellable but not the timeout.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancel, &error);
    if (!address) {
        g_error_free(error);
        return nullptr;
    }
    // A cancellable of its own, cancelled either through the caller's cancellable or by the timer,
    // so the timer never cancels the caller's.
    GCancellable* bounded = g_cancellable_new();
    const gulong forwarded =
        cancel ? g_cancellable_connect(
                     cancel, G_CALLBACK(+[](GCancellable*, gpointer own) { g_cancellable_cancel(G_CANCELLABLE(own)); }),
                     bounded, nullptr)
               : 0;
    GDBusConnection* connection = nullptr;
    {
        // The timer lives only for this block and joins its thread at the closing brace.
        const CancelAfter timer(bounded, timeoutMs);
        // A connection of our own: the file manager's shared one stays
        // untouched, and ours can be closed when the library goes.
        connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, bounded, &error);
    }
    // Disconnected before `bounded` is released, so a later cancel of the caller's cancellable
    // does not reach it.
    if (cancel) g_cancellable_disconnect(cancel, forwarded);
    g_object_unref(bounded);
    g_free(address);
    if (!connection) {
        g_error_free(error);
        return nullptr;
    }
    // Closing this connection must not end the hosting process.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

// True when the bus has the service running, after starting it if needed.
bool startService(GDBusConnection* connection, GCancellable* cancel, int timeoutMs) {
    GError* error = nullptr;
    // The reply arrives whether the service was started now or was already running; only an error,
    // a cancel or the timeout gives null.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "StartServiceByName",
        g_variant_new("(su)", kService, 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, cancel, &error);
    if (error) g_error_free(error);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

}  // namespace

HRESULT ConnectBrimvelServer(GCancellable* cancel, const std::atomic<int>& timeoutMs, IBrimvelObject** server) {
    if (!server) return E_POINTER;
    *server = nullptr;
    // Each step reads the timeout anew and may use all of it: with 2000 ms, connecting and
    // starting can together take about 4 s.
    GDBusConnection* connection = connectToSessionBus(cancel, timeoutMs.load());
    if (!connection) return E_FAIL;
    if (!startService(connection, cancel, timeoutMs.load())) {
        // No object took over the connection, so a failed start closes and releases it here.
        closeAndDrop(connection);
        return E_FAIL;
    }
    // The worker has a call in hand: nothing may throw past it.
    *server = new (std::nothrow) DBusBrimvelObject(connection, cancel, timeoutMs);
    // On allocation failure no object took the connection, so it is closed here.
    if (*server) return S_OK;
    closeAndDrop(connection);
    return E_OUTOFMEMORY;
}

namespace {

// The direct queries' one object of the process, over one connection.
struct SharedServer {
    std::mutex mutex;
    DBusBrimvelObject* object = nullptr;  // under mutex
    std::atomic<int> timeoutMs{0};
    // The bus is asked to start the program before the next query: at first,
    // and after a call failed (the program may have ended).
    std::atomic<bool> startNeeded{true};

    ~SharedServer() {
        // Runs at static destruction and drops the shared reference; the connection closes only if
        // no caller still holds the object.
        if (object) object->Release();
    }
};

SharedServer& sharedServer() {
    static SharedServer shared;
    return shared;
}

}  // namespace

HRESULT SharedBrimvelServer(int timeoutMs, IBrimvelObject** server) {
    if (!server) return E_POINTER;
    *server = nullptr;
    SharedServer& shared = sharedServer();
    // Stored before taking the lock; the shared object reads this atomic, so its next call from
    // any holder uses the new value.
    shared.timeoutMs.store(timeoutMs);
    std::lock_guard lock(shared.mutex);
    // A connection that has closed is replaced by a new object below.
    if (shared.object && shared.object->closed()) {
        shared.object->Release();
        shared.object = nullptr;
    }
    if (!shared.object) {
        GDBusConnection* connection = connectToSessionBus(nullptr, timeoutMs);
        if (!connection) return E_FAIL;
        shared.object =
            new (std::nothrow) DBusBrimvelObject(connection, nullptr, shared.timeoutMs, &shared.startNeeded);
        if (!shared.object) {
            closeAndDrop(connection);
            return E_OUTOFMEMORY;
        }
        // A new connection has not asked for the service yet.
        shared.startNeeded.store(true);
    }
    // The flag is cleared before the attempt and set again on failure, so the next query retries
    // the start while the object is kept.
    if (shared.startNeeded.exchange(false) && !startService(shared.object->connection(), nullptr, timeoutMs)) {
        shared.startNeeded.store(true);
        return E_FAIL;
    }
    // The caller gets its own reference; the shared one stays with SharedServer.
    shared.object->AddRef();
    *server = shared.object;
    return S_OK;
}

}  // namespace shellext
