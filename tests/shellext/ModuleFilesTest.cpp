// The built files as the file manager meets them: the library's and the
// adapter's exports, the adapter reached through a link, and the
// registration program.
#include <dlfcn.h>
#include <glib-object.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/com/ModuleVersion.h"
#include "shellext/RootOwnership.h"
#include "support/ChildProcess.h"
#include "support/ElfDynamicView.h"
#include "support/StringCopyAlarms.h"
#include "support/TestEnvironment.h"

extern "C" {
#include <nautilus-extension.h>
}

namespace {

namespace fs = std::filesystem;

// Fails outright when the view lists no needed libraries, so an empty read cannot pass, then flags
// each needed library whose name contains "Qt" (case-sensitive).
void expectNoQt(const testsupport::DynamicView& view) {
    ASSERT_FALSE(view.needed.empty());
    for (const std::string& library : view.needed) EXPECT_EQ(library.find("Qt"), std::string::npos) << library;
}

// The export set must match exactly, and the version stamped into the built library must equal the
// version this test binary reports for itself.
TEST(ModuleFiles, TheLibraryExportsExactlyItsFiveFunctionsAndNeedsNoQt) {
    const testsupport::DynamicView view = testsupport::dynamicViewOf(BRIMVEL_EXTENSION);
    EXPECT_EQ(view.exports, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                                   "DllUnregisterServer", "brimvel_module_version"}));
    expectNoQt(view);
    uint64_t version = 0;
    ASSERT_TRUE(platform::readFileVersion(CString::fromUtf8(BRIMVEL_EXTENSION), version));
    EXPECT_EQ(version, platform::ownFileVersion());
}

TEST(ModuleFiles, TheAdapterExportsOnlyTheFileManagersEntryPoints) {
    const testsupport::DynamicView view = testsupport::dynamicViewOf(BRIMVEL_NAUTILUS_ADAPTER);
    EXPECT_EQ(view.exports, (std::set<std::string>{"nautilus_module_initialize", "nautilus_module_list_types",
                                                   "nautilus_module_shutdown"}));
    expectNoQt(view);
}

// The type module the file manager hands to its extensions.
GType testTypeModuleType() {
    // Registered once per process; load answers TRUE without loading anything, so
    // g_type_module_use succeeds and the adapter can register its types into the module.
    static const GType type = g_type_register_static_simple(
        G_TYPE_TYPE_MODULE, "BrimvelTestTypeModule", sizeof(GTypeModuleClass),
        [](gpointer klass, gpointer) {
            G_TYPE_MODULE_CLASS(klass)->load = [](GTypeModule*) -> gboolean { return TRUE; };
            G_TYPE_MODULE_CLASS(klass)->unload = [](GTypeModule*) {};
        },
        sizeof(GTypeModule), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

// True when any mapping line of this process ends with `path`; the comparison is exact on the text
// the kernel prints, which is why callers pass a canonical path.
bool mapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) return true;
    return false;
}

// Loads the adapter at `adapter` as the file manager does and prints the
// names of the types it lists, one a line.
void listTypesOf(const std::string& adapter, const std::string& library) {
    // Exit status 2 means the adapter could not be opened, 3 that one of its three entry points is
    // missing; _exit ends the child at once without exit handlers.
    void* module = ::dlopen(adapter.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) _exit(2);
    const auto initialize = reinterpret_cast<void (*)(GTypeModule*)>(::dlsym(module, "nautilus_module_initialize"));
    const auto list = reinterpret_cast<void (*)(const GType**, int*)>(::dlsym(module, "nautilus_module_list_types"));
    const auto shutdown = reinterpret_cast<void (*)()>(::dlsym(module, "nautilus_module_shutdown"));
    if (!initialize || !list || !shutdown) _exit(3);
    GTypeModule* typeModule = G_TYPE_MODULE(g_object_new(testTypeModuleType(), nullptr));
    // The module is put in use before initialize, as the file manager does, so the types
    // registered into it stay available.
    g_type_module_use(typeModule);
    initialize(typeModule);
    const GType* types = nullptr;
    int count = 0;
    list(&types, &count);
    // Example line: a type implementing both interfaces prints as "<name> (info provider) (menu
    // provider)".
    for (int i = 0; i < count; ++i)
        std::printf("%s%s%s\n", g_type_name(types[i]),
                    g_type_is_a(types[i], NAUTILUS_TYPE_INFO_PROVIDER) ? " (info provider)" : "",
                    g_type_is_a(types[i], NAUTILUS_TYPE_MENU_PROVIDER) ? " (menu provider)" : "");
    // Checked after initialize and again after shutdown, which must unload the library.
    std::printf("library %s\n", mapped(library) ? "loaded" : "not loaded");
    shutdown();
    // Unloading the library is what ends its worker.
    std::printf("after shutdown %s\n", mapped(library) ? "loaded" : "not loaded");
    // Output goes through stdio, so it is flushed before the child ends for the parent to read all
    // of it.
    std::fflush(stdout);
}

// The adapter in extensions/ is a link into real/, where the library sits beside its target, so
// the canonical library path in real/ must show as mapped while the adapter is initialized.
TEST(ModuleFiles, TheAdapterReachedThroughALinkLoadsTheLibraryFromItsRealFolder) {
    testsupport::TempTree tree;
    fs::create_directories(tree / "real");
    fs::create_directories(tree / "extensions");
    fs::copy_file(BRIMVEL_NAUTILUS_ADAPTER, tree / "real/libbrimext-nautilus.so");
    fs::copy_file(BRIMVEL_EXTENSION, tree / "real/libbrimext.so");
    fs::create_symlink(tree / "real/libbrimext-nautilus.so", tree / "extensions/libbrimext-nautilus.so");
    const std::string library = fs::canonical(tree / "real/libbrimext.so").string();

    const testsupport::ChildResult linked =
        testsupport::runInChild([&] { listTypesOf((tree / "extensions/libbrimext-nautilus.so").string(), library); });
    EXPECT_EQ(linked.exitCode, 0) << linked.err;
    EXPECT_EQ(linked.out,
              "BrimvelNautilusExtension (info provider) (menu provider)\nlibrary loaded\nafter shutdown not loaded\n");

    // A copy of the adapter without the library beside it lists nothing.
    fs::copy_file(BRIMVEL_NAUTILUS_ADAPTER, tree / "extensions/alone.so");
    // The copy is a plain file with no library in its folder, so it lists no types and the library
    // is never mapped.
    const testsupport::ChildResult alone =
        testsupport::runInChild([&] { listTypesOf((tree / "extensions/alone.so").string(), library); });
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_EQ(alone.out, "library not loaded\nafter shutdown not loaded\n");
}

// Runs a shell command and returns its standard output and error mixed, or an empty text when
// popen fails; reads in 256-byte pieces, which are joined, so long lines arrive whole.
std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    return output;
}

TEST(ModuleFiles, TheRegistrationProgramRegistersAndUnregistersTheLibraryBesideIt) {
    // As root the registration program may refuse the build; whyNotRootsAlone gives the reason,
    // and a non-empty reason skips the test.
    if (::geteuid() == 0)
        if (const std::string why = shellext::whyNotRootsAlone(BRIMVEL_REGSVR); !why.empty())
            GTEST_SKIP() << "as root the program refuses a build that another user could change: " << why;
    testsupport::TempTree tree;
    fs::create_directories(tree / "extensions");
    // Both folders are redirected into the temporary tree through the environment, quoted for the
    // shell, so registering writes only inside it.
    const std::string environment = "BRIMVEL_NAUTILUS_EXTENSION_DIR='" + (tree / "extensions").string() +
                                    "' BRIMVEL_ICON_THEME_DIR='" + (tree / "theme").string() + "' ";
    // Registration prints its entry point with a zero result, links the adapter into the
    // extensions folder and installs the emblem images under the theme folder.
    EXPECT_EQ(run(environment + BRIMVEL_REGSVR), "DllRegisterServer: 0x00000000\n");
    const fs::path link = tree / "extensions/libbrimext-nautilus.so";
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::equivalent(link, BRIMVEL_NAUTILUS_ADAPTER));
    EXPECT_TRUE(fs::is_regular_file(tree / "theme/32x32/emblems/emblem-brimvel-changed.png"));

    // Unregistering removes the link itself (symlink_status looks at the link, not its target) and
    // the emblem image.
    EXPECT_EQ(run(environment + BRIMVEL_REGSVR + " -u"), "DllUnregisterServer: 0x00000000\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_FALSE(fs::exists(tree / "theme/32x32/emblems/emblem-brimvel-changed.png"));
    // An unknown option such as -x answers with the usage line.
    STRING_COPY_ALARMS_OFF
    EXPECT_EQ(run(std::string(BRIMVEL_REGSVR) + " -x"), "usage: brimext-regsvr [-u]\n");
    STRING_COPY_ALARMS_ON
}

}  // namespace
