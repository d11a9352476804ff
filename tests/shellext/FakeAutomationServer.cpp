// A stand-in for the program's automation object, built from the same
// interface description: the bus starts it by activation, and the tests steer
// it through a control interface on the same object. It answers at once,
// after a delay, or holds its answers until told to let them go (or for
// ever), fails the methods it is told to fail, counts and logs the calls it
// got and the connections they came on, and exits on command.
// Usage: fake-automation-server <state folder> (each start appends a line to
// <state folder>/starts).
#include <gio/gio.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AutomationIntrospection.h"

namespace {

// The control interface, served on the same object path as the automation interface; its methods
// change the fields of state below or read back what the automation calls recorded.
constexpr char kControlIntrospection[] = R"xml(<node>
  <interface name="org.brimvel.Test.FakeAutomation">
    <method name="SetDelay"><arg name="ms" type="i" direction="in"/></method>
    <method name="SetHang"><arg name="hang" type="b" direction="in"/></method>
    <method name="HoldMethod"><arg name="method" type="s" direction="in"/></method>
    <method name="SetFlags">
      <arg name="useOverlayIcons" type="b" direction="in"/>
      <arg name="startProhibited" type="b" direction="in"/>
    </method>
    <method name="SetStatus"><arg name="status" type="i" direction="in"/></method>
    <method name="SetFailing">
      <arg name="method" type="s" direction="in"/>
      <arg name="failing" type="b" direction="in"/>
    </method>
    <method name="SetText">
      <arg name="id" type="s" direction="in"/>
      <arg name="text" type="s" direction="in"/>
    </method>
    <method name="Calls"><arg name="counts" type="a{si}" direction="out"/></method>
    <method name="CallLog"><arg name="calls" type="a(ss)" direction="out"/></method>
    <method name="LastArgument">
      <arg name="method" type="s" direction="in"/>
      <arg name="argument" type="s" direction="out"/>
    </method>
    <method name="Callers"><arg name="count" type="i" direction="out"/></method>
    <method name="Exit"/>
  </interface>
</node>)xml";

// One instance holds both the settings the control calls make and the record of the automation
// calls; each answer is computed from it when its call arrives.
struct State {
    GMainLoop* loop = nullptr;
    // Milliseconds each automation reply waits on a timer; 0 or less answers at once.
    int delayMs = 0;
    // While true every automation call is held; SetHang(false) clears it and answers all held
    // calls.
    bool hang = false;
    bool useOverlayIcons = true;
    bool startProhibited = false;
    // The backup status of every item; below 0 one made from the path's
    // length and the attributes.
    int status = -1;
    // Count per method name, failed calls included, because counting happens before the failing
    // check.
    std::map<std::string, int> calls;
    // Filled only by the branches of answer that read a path: backup status, existence and the
    // fallback for other methods.
    std::map<std::string, std::string> lastArgument;
    // Every call in order with its (first) text argument.
    std::vector<std::pair<std::string, std::string>> log;
    // Method names answered with a D-Bus error naming the method instead of a value.
    std::set<std::string> failing;
    // Dictionary texts other than the made-up "text:<id>".
    std::map<std::string, std::string> texts;
    // Held like all calls while hanging, until the hang ends.
    std::set<std::string> heldMethods;
    // Calls held while hanging, with their answers.
    std::vector<std::pair<GDBusMethodInvocation*, GVariant*>> held;
    // The connections that made automation calls.
    std::set<std::string> callers;
} state;

// Builds the reply of one automation call from the current state, so a held or delayed call
// answers with the settings of the moment it arrived; nullptr means an empty reply.
GVariant* answer(const std::string& method, GVariant* parameters) {
    if (method == "GetDictionaryMessage") {
        const gchar* id = nullptr;
        g_variant_get(parameters, "(&s)", &id);
        // An id set by SetText answers its text; any other id answers "text:" followed by the id,
        // e.g. "text:42".
        const auto text = state.texts.find(id);
        return g_variant_new("(s)",
                             text != state.texts.end() ? text->second.c_str() : (std::string("text:") + id).c_str());
    }
    if (method == "GetItemBackupStatus") {
        const gchar* path = nullptr;
        gint32 attributes = 0;
        g_variant_get(parameters, "(&si)", &path, &attributes);
        state.lastArgument[method] = path;
        if (state.status >= 0) return g_variant_new("(i)", state.status);
        // Example: without SetStatus, path "/a/b.txt" (8 bytes) with attributes 3 gives 8 * 100 +
        // 3 = 803; a status of 0 or more from SetStatus replaces that for every path.
        return g_variant_new("(i)", static_cast<gint32>(std::string(path).size() * 100 + attributes));
    }
    if (method == "ItemExists") {
        const gchar* path = nullptr;
        g_variant_get(parameters, "(&s)", &path);
        state.lastArgument[method] = path;
        // True exactly when the path contains "exists", so tests pick the answer through the names
        // they use.
        return g_variant_new("(b)", std::string(path).find("exists") != std::string::npos);
    }
    if (method == "GetUseOverlayIcons") return g_variant_new("(b)", state.useOverlayIcons);
    if (method == "GetStartProhibited") return g_variant_new("(b)", state.startProhibited);
    // Any other method is read as carrying a path as its first argument, which is recorded, and it
    // is answered with no value.
    const gchar* path = nullptr;
    g_variant_get(parameters, "(&s)", &path);
    state.lastArgument[method] = path;
    return nullptr;
}

// The call's first argument when it is a text.
std::string textArgument(GVariant* parameters) {
    // A call without arguments and one whose first argument is not a string both log an empty
    // text.
    if (g_variant_n_children(parameters) == 0) return {};
    GVariant* first = g_variant_get_child_value(parameters, 0);
    std::string text = g_variant_is_of_type(first, G_VARIANT_TYPE_STRING) ? g_variant_get_string(first, nullptr) : "";
    g_variant_unref(first);
    return text;
}

// Timer callback of a delayed reply: sends the stored answer, frees the pair allocated in
// automationCall and removes the timer so it runs once.
gboolean replyLater(gpointer data) {
    auto* pending = static_cast<std::pair<GDBusMethodInvocation*, GVariant*>*>(data);
    g_dbus_method_invocation_return_value(pending->first, pending->second);
    delete pending;
    return G_SOURCE_REMOVE;
}

// Records the call and its sender, then fails, holds, delays or answers it, in that order of
// precedence: a failing method is never held, and hanging wins over a delay.
void automationCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    ++state.calls[method];
    state.log.emplace_back(method, textArgument(parameters));
    // Senders are unique connection names, so the set's size counts connections, not calls.
    state.callers.insert(g_dbus_method_invocation_get_sender(invocation));
    if (state.failing.count(method)) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.brimvel.Test.Failed", method);
        return;
    }
    // The answer is built before holding or delaying, so lastArgument changes as soon as the call
    // arrives.
    GVariant* reply = answer(method, parameters);
    if (state.hang || state.heldMethods.count(method)) {
        // The invocation stays unanswered, and the client gets nothing until SetHang(false).
        state.held.emplace_back(invocation, reply);
        return;
    }
    if (state.delayMs > 0) {
        g_timeout_add(static_cast<guint>(state.delayMs), replyLater,
                      new std::pair<GDBusMethodInvocation*, GVariant*>(invocation, reply));
        return;
    }
    g_dbus_method_invocation_return_value(invocation, reply);
}

// Idle callback that stops the main loop after the Exit reply has been sent.
gboolean quit(gpointer) {
    g_main_loop_quit(state.loop);
    return G_SOURCE_REMOVE;
}

// Dispatches a control call by name; branches that compute nothing leave reply null and fall
// through to the empty reply at the end.
void controlCall(GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    const std::string name = method;
    GVariant* reply = nullptr;
    if (name == "SetDelay") {
        g_variant_get(parameters, "(i)", &state.delayMs);
    } else if (name == "SetHang") {
        gboolean hang = FALSE;
        g_variant_get(parameters, "(b)", &hang);
        state.hang = hang;
        // Ending the hang also drops every method held by HoldMethod and answers all held calls in
        // arrival order.
        if (!hang) {
            state.heldMethods.clear();
            for (const auto& [held, answer] : state.held) g_dbus_method_invocation_return_value(held, answer);
            state.held.clear();
        }
    } else if (name == "HoldMethod") {
        const gchar* of = nullptr;
        g_variant_get(parameters, "(&s)", &of);
        // Held by name until the next SetHang(false); no call releases a single method.
        state.heldMethods.insert(of);
    } else if (name == "SetFlags") {
        gboolean overlay = FALSE, prohibited = FALSE;
        g_variant_get(parameters, "(bb)", &overlay, &prohibited);
        state.useOverlayIcons = overlay;
        state.startProhibited = prohibited;
    } else if (name == "SetStatus") {
        // A negative status goes back to the answer computed from path and attributes.
        g_variant_get(parameters, "(i)", &state.status);
    } else if (name == "SetFailing") {
        const gchar* of = nullptr;
        gboolean failing = FALSE;
        g_variant_get(parameters, "(&sb)", &of, &failing);
        if (failing)
            state.failing.insert(of);
        else
            state.failing.erase(of);
    } else if (name == "SetText") {
        const gchar* id = nullptr;
        const gchar* text = nullptr;
        g_variant_get(parameters, "(&s&s)", &id, &text);
        state.texts[id] = text;
    } else if (name == "CallLog") {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a(ss)"));
        for (const auto& [of, argument] : state.log)
            g_variant_builder_add(&builder, "(ss)", of.c_str(), argument.c_str());
        reply = g_variant_new("(a(ss))", &builder);
    } else if (name == "Calls") {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{si}"));
        for (const auto& [key, count] : state.calls) g_variant_builder_add(&builder, "{si}", key.c_str(), count);
        reply = g_variant_new("(a{si})", &builder);
    } else if (name == "LastArgument") {
        const gchar* of = nullptr;
        g_variant_get(parameters, "(&s)", &of);
        // A method that never recorded a path answers an empty text.
        reply = g_variant_new("(s)", state.lastArgument[of].c_str());
    } else if (name == "Callers") {
        reply = g_variant_new("(i)", static_cast<gint32>(state.callers.size()));
    } else if (name == "Exit") {
        // The reply is sent and the connection flushed before the loop is asked to quit on the
        // next idle turn, so the caller gets its answer before the process ends.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
        g_idle_add(quit, nullptr);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, reply);
}

// Registers one interface of the given XML at the object path both interfaces share; the node info
// can be released at once because the registration keeps its own reference to the interface info.
void registerObject(GDBusConnection* connection, const char* xml, const char* interface,
                    GDBusInterfaceMethodCallFunc handler) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    const GDBusInterfaceVTable table{handler, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection, "/org/brimvel/BrimvelObject",
                                      g_dbus_node_info_lookup_interface(node, interface), &table, nullptr, nullptr,
                                      nullptr);
    g_dbus_node_info_unref(node);
}

// Both interfaces are registered as soon as the connection is up, before the name is owned, so
// calls arriving once the name is owned find their handlers.
void busAcquired(GDBusConnection* connection, const gchar*, gpointer) {
    registerObject(connection, kAutomationIntrospection, "org.brimvel.IBrimvelObject", automationCall);
    registerObject(connection, kControlIntrospection, "org.brimvel.Test.FakeAutomation", controlCall);
}

// Whether lost or never acquired, the name ends the process by stopping the loop.
void nameLost(GDBusConnection*, const gchar*, gpointer) {
    g_main_loop_quit(state.loop);
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the state folder, is required; otherwise exit status 2.
    if (argc != 2) return 2;
    // One line per start lets tests count how often the bus activated this program.
    std::ofstream(std::string(argv[1]) + "/starts", std::ios::app) << "started\n";
    state.loop = g_main_loop_new(nullptr, FALSE);
    // G_BUS_TYPE_STARTER connects to the bus that started the process by activation.
    const guint owner = g_bus_own_name(G_BUS_TYPE_STARTER, "org.brimvel.Brimvel", G_BUS_NAME_OWNER_FLAGS_NONE,
                                       busAcquired, nullptr, nameLost, nullptr, nullptr);
    g_main_loop_run(state.loop);
    g_bus_unown_name(owner);
    return 0;
}
