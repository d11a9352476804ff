/*
 * Turns libsecret's asynchronous calls into bounded blocking ones. Each call goes through
 * Connection::run, which starts the operation on a private GMainContext and iterates that context
 * until the callback fires or the deadline passes. The client keeps a three-state connection.
 * available connects once: session bus, a NameHasOwner check, then a private service object. Any
 * failing store, lookup or clear marks the client failed and drops the connection, so available
 * answers false from then on. mutex_ serialises every call.
 */
#include "platform/shell/SecretServiceClient.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <utility>

namespace platform {

namespace {

constexpr char kBusName[] = "org.freedesktop.secrets";
// How long a cancelled call may take to report that it stopped.
constexpr std::chrono::milliseconds kCancelGrace(1000);

using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

// One call's outcome. A call that never reports keeps it for ever, so the
// late report has somewhere to go.
struct Pending {
    // Set by finished; run polls it between iterations.
    bool done = false;
    GAsyncResult* result = nullptr;
};

// Takes its own reference, because the result GLib passes is only borrowed for the callback.
void finished(GObject*, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    pending->result = G_ASYNC_RESULT(g_object_ref(result));
    pending->done = true;
}

// Does nothing. Its timer only makes the blocking iteration return by the deadline, and it removes
// itself after firing once.
gboolean wakeUp(gpointer) {
    return G_SOURCE_REMOVE;
}

// Whether the desktop announces a session bus. GLib's own search would
// otherwise start one (dbus-launch) where there is none.
bool sessionBusAnnounced() {
    // A non-empty bus address counts without being checked; otherwise XDG_RUNTIME_DIR/bus must
    // exist and be a socket.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    return stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

// The session bus (GLib's shared connection, which libsecret uses too) and a
// main context of our own, on which every call runs and is waited for.
struct SecretServiceClient::Connection {
    Connection(const std::string& schemaName, const std::vector<std::string>& attributeNames) {
        // Every configured attribute name is declared as a string attribute of the schema.
        GHashTable* names = g_hash_table_new(g_str_hash, g_str_equal);
        for (const std::string& name : attributeNames)
            g_hash_table_insert(names, const_cast<char*>(name.c_str()),
                                GINT_TO_POINTER(SECRET_SCHEMA_ATTRIBUTE_STRING));
        schema = secret_schema_newv(schemaName.c_str(), SECRET_SCHEMA_NONE, names);
        g_hash_table_unref(names);
    }

    ~Connection() {
        // Pushed so the unrefs below do their work on this context; the loop then dispatches
        // whatever is already pending, without blocking, before the context is released.
        g_main_context_push_thread_default(context);
        if (service) g_object_unref(service);
        // The last reference lets GLib connect afresh next time, to the bus
        // the environment names then.
        if (bus) g_object_unref(bus);
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_pop_thread_default(context);
        secret_schema_unref(schema);
        g_main_context_unref(context);
    }

    // Runs the call that `start` begins on the private context. The result
    // (the caller's reference), or null when the call did not finish within
    // `bound`: it is cancelled then.
    GAsyncResult* run(std::chrono::milliseconds bound, const Start& start) {
        // Kept on the heap and left behind when the call never reports, so a late callback still
        // writes to live memory; deleted only once done.
        auto* pending = new Pending;
        GCancellable* cancellable = g_cancellable_new();
        // As thread default, the started call delivers its callback on this context, which only
        // this loop iterates.
        g_main_context_push_thread_default(context);
        start(cancellable, &finished, pending);
        auto deadline = std::chrono::steady_clock::now() + bound;
        bool cancelled = false;
        while (!pending->done) {
            const auto now = std::chrono::steady_clock::now();
            // On the first expiry the call is cancelled and given kCancelGrace more to report; a
            // second expiry stops waiting. With the default 3000 ms bound, a hung call is
            // abandoned after about 4000 ms.
            if (now >= deadline) {
                if (cancelled) break;
                g_cancellable_cancel(cancellable);
                cancelled = true;
                deadline = now + kCancelGrace;
                continue;
            }
            // The +1 keeps truncation from waking early; e.g. 2.7 ms left becomes 2, so the timer
            // waits 3.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
            GSource* timer = g_timeout_source_new(static_cast<guint>(left));
            g_source_set_callback(timer, &wakeUp, nullptr, nullptr);
            g_source_attach(timer, context);
            // Blocks until the timer or the call's callback wakes the context.
            g_main_context_iteration(context, TRUE);
            g_source_destroy(timer);
            g_source_unref(timer);
        }
        g_main_context_pop_thread_default(context);
        g_object_unref(cancellable);
        // Not done, so pending is not freed and the late callback still has it.
        if (!pending->done) return nullptr;
        GAsyncResult* result = std::exchange(pending->result, nullptr);
        delete pending;
        // A result that arrives after cancelling is dropped, and the call counts as timed out.
        if (cancelled) {
            g_object_unref(result);
            return nullptr;
        }
        return result;
    }

    GMainContext* context = g_main_context_new();
    SecretSchema* schema = nullptr;
    GDBusConnection* bus = nullptr;
    ::SecretService* service = nullptr;
};

namespace {

// The attributes as libsecret takes them; the strings stay the caller's.
class AttributeTable {
public:
    explicit AttributeTable(const SecretServiceClient::Attributes& attributes)
        : table_(g_hash_table_new(g_str_hash, g_str_equal)) {
        for (const auto& [name, value] : attributes)
            g_hash_table_insert(table_, const_cast<char*>(name.c_str()), const_cast<char*>(value.c_str()));
    }
    ~AttributeTable() { g_hash_table_unref(table_); }
    AttributeTable(const AttributeTable&) = delete;
    AttributeTable& operator=(const AttributeTable&) = delete;

    GHashTable* get() const { return table_; }

private:
    GHashTable* table_;
};

}  // namespace

// Only stores settings; nothing touches the bus until available.
SecretServiceClient::SecretServiceClient(std::string schemaName, std::initializer_list<const char*> attributeNames,
                                         std::chrono::milliseconds bound)
    : schemaName_(std::move(schemaName)),
      attributeNames_(attributeNames.begin(), attributeNames.end()),
      bound_(bound) {}

SecretServiceClient::~SecretServiceClient() = default;

bool SecretServiceClient::available() {
    std::lock_guard lock(mutex_);
    // Connects on the first call only; once Failed, the connection is dropped and never retried.
    if (state_ == State::Unknown) state_ = connect() ? State::Open : State::Failed;
    if (state_ == State::Failed) connection_.reset();
    return state_ == State::Open;
}

// Runs with mutex_ held; later available calls answer false.
void SecretServiceClient::fail() {
    state_ = State::Failed;
    connection_.reset();
}

bool SecretServiceClient::connect() {
    // Without an announced session bus nothing is created, and the state becomes Failed.
    if (!sessionBusAnnounced()) return false;
    // Built before the steps run so the bus and service land in it; a failing step leaves it
    // behind for available to reset.
    connection_ = std::make_unique<Connection>(schemaName_, attributeNames_);
    Connection& c = *connection_;
    GAsyncResult* result = c.run(bound_, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        g_bus_get(G_BUS_TYPE_SESSION, cancellable, done, data);
    });
    if (!result) return false;
    // The error detail is not needed: a null bus is the failure.
    c.bus = g_bus_get_finish(result, nullptr);
    g_object_unref(result);
    if (!c.bus || g_dbus_connection_is_closed(c.bus)) return false;
    // The bus going away must not end the process.
    g_dbus_connection_set_exit_on_close(c.bus, FALSE);

    // Only a service that runs: starting one on demand may wait for a login.
    const int timeout = static_cast<int>(bound_.count());
    // The D-Bus call's own timeout equals the bound in milliseconds, so it gives up no later than
    // run does.
    result = c.run(bound_, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        g_dbus_connection_call(c.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", g_variant_new("(s)", kBusName), G_VARIANT_TYPE("(b)"),
                               G_DBUS_CALL_FLAGS_NONE, timeout, cancellable, done, data);
    });
    if (!result) return false;
    GVariant* reply = g_dbus_connection_call_finish(c.bus, result, nullptr);
    g_object_unref(result);
    if (!reply) return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    // An unowned name fails here instead of being activated.
    if (!owned) return false;

    // A service object of our own: libsecret's shared one would outlive us.
    result = c.run(bound_, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, cancellable, done, data);
    });
    if (!result) return false;
    ::SecretService* service = secret_service_open_finish(result, nullptr);
    g_object_unref(result);
    if (!service) return false;
    c.service = service;
    return true;
}

bool SecretServiceClient::store(const Attributes& attributes, const std::string& label, const std::string& secret) {
    if (!available()) return false;
    std::lock_guard lock(mutex_);
    // Checked again under the lock, because another thread's failure may have dropped the
    // connection after available returned.
    if (!connection_) return false;
    Connection& c = *connection_;
    const AttributeTable table(attributes);
    SecretValue* value = secret_value_new(secret.c_str(), static_cast<gssize>(secret.size()), "text/plain");
    GAsyncResult* result = c.run(bound_, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_store(c.service, c.schema, table.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                             cancellable, done, data);
    });
    secret_value_unref(value);
    // A timeout, an error and a false finish all fail the client.
    const bool stored = result && secret_service_store_finish(c.service, result, nullptr);
    if (result) g_object_unref(result);
    if (!stored) fail();
    return stored;
}

SecretServiceClient::Lookup SecretServiceClient::lookup(const Attributes& attributes, std::string& secret) {
    if (!available()) return Lookup::Failed;
    std::lock_guard lock(mutex_);
    if (!connection_) return Lookup::Failed;
    Connection& c = *connection_;
    const AttributeTable table(attributes);
    GAsyncResult* result = c.run(bound_, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_lookup(c.service, c.schema, table.get(), cancellable, done, data);
    });
    if (!result) {
        fail();
        return Lookup::Failed;
    }
    GError* error = nullptr;
    SecretValue* value = secret_service_lookup_finish(c.service, result, &error);
    g_object_unref(result);
    // Any error, unlike a mere absence, fails the client.
    if (error) {
        g_error_free(error);
        fail();
        return Lookup::Failed;
    }
    // A null value without an error means no item matched.
    if (!value) return Lookup::Missing;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // Assigned by length, so a secret holding zero bytes comes back whole.
    secret.assign(bytes, length);
    secret_value_unref(value);
    return Lookup::Found;
}

bool SecretServiceClient::clear(const Attributes& attributes) {
    if (!available()) return false;
    std::lock_guard lock(mutex_);
    if (!connection_) return false;
    Connection& c = *connection_;
    const AttributeTable table(attributes);
    GAsyncResult* result = c.run(bound_, [&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        secret_service_clear(c.service, c.schema, table.get(), cancellable, done, data);
    });
    if (!result) {
        fail();
        return false;
    }
    GError* error = nullptr;
    secret_service_clear_finish(c.service, result, &error);
    g_object_unref(result);
    // Clearing when no item matches finishes without an error, so it counts as success.
    if (!error) return true;
    g_error_free(error);
    fail();
    return false;
}

}  // namespace platform
