// The adapter's menu provider with file objects of the test's own, over the
// menu objects of this process's module and over the library the loaded
// adapter finds beside it: the items in menu order with their labels, files
// without a local path left out, and an item's command run on the menu
// object it came from, which it keeps until it is freed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AutomationBus.h"
#include "shellext/ProxyWorker.h"
#include "shellext/ShellExtensionModule.h"
#include "shellext/ShlMenu.h"
#include "shellext/nautilus/MenuProvider.h"
#include "support/TestEnvironment.h"

// After our headers: GLib's TRUE and FALSE are macros.
#include <gio/gio.h>

#include "NautilusDoubles.h"

namespace {

using shellext::ProxyWorkerTimes;
using shellexttest::AutomationBus;
using Calls = std::vector<std::pair<std::string, std::string>>;
using Labels = std::vector<std::pair<std::string, std::string>>;

// Bound given to the worker in these tests, so the provider's calls get their answers within it
// rather than going pending.
constexpr DWORD kGenerousMs = 10000;

// Registers a plain GObject type once per process, in a function-local static, and fills its
// menu-provider interface with brimnautilus::initMenuProvider. The provider code then runs in this
// process without the adapter module being loaded. The type name can be registered only once,
// which is why the result is kept.
GType testProviderType() {
    static const GType type = [] {
        const GTypeInfo info{sizeof(GObjectClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                             sizeof(GObject),      0,       nullptr, nullptr};
        const GType made = g_type_register_static(G_TYPE_OBJECT, "BrimvelTestMenuProvider", &info, GTypeFlags(0));
        // The interface init gets the interface vtable and hands it to the adapter's code, which
        // sets the provider's entry points.
        const GInterfaceInfo iface{[](gpointer i, gpointer) {
                                       brimnautilus::initMenuProvider(static_cast<NautilusMenuProviderInterface*>(i));
                                   },
                                   nullptr, nullptr};
        g_type_add_interface_static(made, NAUTILUS_TYPE_MENU_PROVIDER, &iface);
        return made;
    }();
    return type;
}

// Forwards class-object requests to this process's module singleton. SetUp hands it to
// setMenuClassSource, so the provider builds its menu object from the in-process module.
HRESULT moduleClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return shellext::CShellExtensionModule::instance().GetClassObject(clsid, iid, object);
}

// The selection Nautilus hands over; the files go with it.
struct Selection {
    // Each URI becomes a GFile wrapped by newFile. The list holds one reference per file, in the
    // order given.
    explicit Selection(const std::vector<std::string>& uris) {
        for (const std::string& uri : uris)
            files = g_list_append(files, shellexttest::newFile(g_file_new_for_uri(uri.c_str())));
    }
    // Drops each file's reference and frees the list with it.
    ~Selection() { g_list_free_full(files, g_object_unref); }
    GList* files = nullptr;
};

// Each item's name and label, in order.
Labels labelsOf(GList* items) {
    Labels labels;
    for (GList* node = items; node; node = node->next) {
        gchar* name = nullptr;
        gchar* label = nullptr;
        // g_object_get hands back newly allocated copies of string properties, or NULL. Each copy
        // is therefore freed after use, and a NULL becomes an empty string.
        g_object_get(node->data, "name", &name, "label", &label, nullptr);
        labels.emplace_back(name ? name : "", label ? label : "");
        g_free(name);
        g_free(label);
    }
    return labels;
}

// Starts the fake program and leaves the worker of this process stopped.
void startServer(AutomationBus& bus) {
    // A failing ASSERT here returns only from this helper; the test records the failure.
    ASSERT_TRUE(bus.running());
    shellext::setProxyWorkerTimes(ProxyWorkerTimes{kGenerousMs, 10000});
    // Priming with the generous bound starts the fake program and waits for its answer, so later
    // calls find it already running.
    ASSERT_TRUE(shellext::PrimeProxyWorker(kGenerousMs));
    ASSERT_TRUE(bus.serverRunning());
    shellext::StopProxyWorker();
}

// Keeps only the three command calls from the bus's log, in the log's order, so the queries made
// while building the menu do not affect the comparison.
Calls commands(AutomationBus& bus) {
    Calls calls;
    for (auto& call : bus.callLog())
        if (call.first == "AddBackupItem" || call.first == "MakeBackup" || call.first == "RemoveBackupItem")
            calls.push_back(std::move(call));
    return calls;
}

class NautilusMenu : public ::testing::Test {
protected:
    void SetUp() override {
        // The ShlMenu class must be installed and the class source set before the provider is
        // created, because building items asks that source for the menu object.
        shellext::InstallShlMenu();
        brimnautilus::setMenuClassSource(moduleClassObject);
        provider_ = NAUTILUS_MENU_PROVIDER(g_object_new(testProviderType(), nullptr));
    }
    // Undoes SetUp and the helpers in reverse: drops the provider, clears the class source, stops
    // the worker, restores default times and removes the ShlMenu creator, so the next test starts
    // from nothing installed.
    void TearDown() override {
        g_object_unref(provider_);
        brimnautilus::setMenuClassSource(nullptr);
        shellext::StopProxyWorker();
        shellext::setProxyWorkerTimes(ProxyWorkerTimes{});
        shellext::CShellExtensionModule::instance().setClassCreator(shellext::CLSID_ShlMenu, nullptr);
    }

    NautilusMenuProvider* provider_ = nullptr;
};

TEST_F(NautilusMenu, TheItemsFollowTheMenuAndRunOnTheirOwnMenuObject) {
    AutomationBus bus;
    startServer(bus);
    // Status 1 is what the fake program reports for every item; with it the menu has three items.
    bus.setStatus(1);
    // Only this key gets real text; the other labels come back as "text:" plus their key.
    bus.setText("MsgContextMenuAddToList", "Zur Sicherungsliste hinzuf\u00fcgen");
    shellext::setProxyWorkerTimes(ProxyWorkerTimes{kGenerousMs, 10000});
    // The http URI has no local path, so it is left out of the items' paths and is never queried.
    Selection selection({"file:///home/ann/new.txt", "http://example.invalid/a.txt", "file:///home/ann/exists.txt"});

    GList* items = nautilus_menu_provider_get_file_items(provider_, selection.files);
    // The item names carry command numbers that count down in menu order, from Command2 to
    // Command0.
    EXPECT_EQ(labelsOf(items), (Labels{{"BrimvelMenu::Command2", "Zur Sicherungsliste hinzuf\u00fcgen"},
                                       {"BrimvelMenu::Command1", "text:MsgContextMenuBackup"},
                                       {"BrimvelMenu::Command0", "text:MsgContextMenuRemoveFromBackup"}}));
    // Only the two local paths are asked about, in selection order, which shows the http file was
    // dropped before any query.
    Calls asked;
    for (auto& call : bus.callLog())
        if (call.first == "ItemExists") asked.push_back(std::move(call));
    EXPECT_EQ(asked, (Calls{{"ItemExists", "/home/ann/new.txt"}, {"ItemExists", "/home/ann/exists.txt"}}));
    // The provider offers nothing for a folder's background.
    EXPECT_EQ(nautilus_menu_provider_get_background_items(provider_, NAUTILUS_FILE_INFO(selection.files->data)),
              nullptr);

    // The menu object outlives the menu's building, as long as its items.
    ASSERT_NE(items, nullptr);
    // The items hold the menu object, and that keeps the module from unloading; S_FALSE here and
    // S_OK after the list is freed show this.
    EXPECT_EQ(shellext::CShellExtensionModule::instance().CanUnloadNow(), S_FALSE);
    // Activating the first item runs AddBackupItem once for each local path.
    nautilus_menu_item_activate(NAUTILUS_MENU_ITEM(items->data));
    EXPECT_EQ(commands(bus),
              (Calls{{"AddBackupItem", "/home/ann/new.txt"}, {"AddBackupItem", "/home/ann/exists.txt"}}));
    nautilus_menu_item_list_free(items);
    EXPECT_EQ(shellext::CShellExtensionModule::instance().CanUnloadNow(), S_OK);
}

TEST_F(NautilusMenu, NoMenuWithoutALocalFileOrForTheApplicationsFolder) {
    // The bus has no program to start, so any call made here would fail.
    AutomationBus bus(false);
    ASSERT_TRUE(bus.running());
    // Short times, so a failing call does not slow the loop.
    shellext::setProxyWorkerTimes(ProxyWorkerTimes{200, 200});
    const testsupport::TempTree data;
    // XDG_DATA_HOME points at the temp tree, so its applications folder is the one the provider
    // refuses.
    const testsupport::ScopedEnv dataHome("XDG_DATA_HOME", data.root().string());
    const std::string applications = "file://" + (data / "applications").string();
    const struct {
        const char* name;
        std::vector<std::string> uris;
    } cases[] = {{"no local file", {"http://example.invalid/a.txt"}}, {"the applications folder", {applications}}};
    for (const auto& c : cases) {
        Selection selection(c.uris);
        EXPECT_EQ(nautilus_menu_provider_get_file_items(provider_, selection.files), nullptr) << c.name;
    }
    // With no class source, the provider cannot get a menu object, so even a local file yields no
    // items.
    brimnautilus::setMenuClassSource(nullptr);
    Selection local({"file:///home/ann/new.txt"});
    EXPECT_EQ(nautilus_menu_provider_get_file_items(provider_, local.files), nullptr) << "no library";
}

// The adapter as Nautilus loads it, over the library beside it.
TEST(NautilusMenuModule, TheLoadedAdapterOffersTheMenuAndRunsItsCommands) {
    AutomationBus bus;
    startServer(bus);
    // Default times, so the loaded adapter runs with the worker's own settings.
    shellext::setProxyWorkerTimes(ProxyWorkerTimes{});
    // Status 0 gives two items instead of three.
    bus.setStatus(0);
    // Loads the built adapter module, which finds the library beside it.
    const GType adapterType = shellexttest::adapterType();
    ASSERT_NE(adapterType, G_TYPE_INVALID);
    GObject* extension = G_OBJECT(g_object_new(adapterType, nullptr));
    ASSERT_TRUE(NAUTILUS_IS_MENU_PROVIDER(extension));
    Selection selection({"file:///home/ann/new.txt"});

    GList* items = nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(extension), selection.files);
    EXPECT_EQ(labelsOf(items), (Labels{{"BrimvelMenu::Command1", "text:MsgContextMenuAddToList"},
                                       {"BrimvelMenu::Command0", "text:MsgContextMenuBackup"}}));
    ASSERT_EQ(g_list_length(items), 2u);
    // The second item, Command0, runs MakeBackup; its argument puts a '|' before each path, so one
    // path gives "|/home/ann/new.txt".
    nautilus_menu_item_activate(NAUTILUS_MENU_ITEM(g_list_nth_data(items, 1)));
    EXPECT_EQ(commands(bus), (Calls{{"MakeBackup", "|/home/ann/new.txt"}}));
    nautilus_menu_item_list_free(items);
    g_object_unref(extension);
}

}  // namespace
