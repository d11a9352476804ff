// The program as a user installs it: `cmake --install` into a staged tree
// and under a prefix of the test's own, the desktop entry checked by the
// desktop's own validator, the uninstall script, and the installed program
// started by the session bus from that prefix while the build folder is
// hidden, driven through the installed file-manager module as Nautilus
// loads it: its menu, a backup from it and the emblems that follow.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/Settings.h"
#include "settings/SettingsEnums.h"
#include "settings/SettingsKeys.h"
#include "shared/UserAccounts.h"
#include "support/DbusDaemon.h"
#include "support/TestEnvironment.h"

// After our headers: GLib's TRUE and FALSE are macros.
#include <gio/gio.h>

#include "shellext/NautilusDoubles.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Labels = std::vector<std::string>;

// The menu's deadline in the installed module (BRIMVEL_MENU_DEADLINE_MS),
// and what a loaded machine may add to it or to the bound of one call.
constexpr int kMenuDeadlineMs = 2000;
constexpr auto kMargin = std::chrono::seconds(4);
constexpr auto kOneCallBound = std::chrono::milliseconds(3000);

std::string textOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a program to its end; its exit status, -1 when it did not start or
// was killed. Its output goes to `output` when given.
int run(const std::vector<std::string>& words, std::string* output = nullptr) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status,
                      nullptr))
        return -1;
    if (output) *output = std::string(out ? out : "") + (err ? err : "");
    g_free(out);
    g_free(err);
    return g_spawn_check_wait_status(status, nullptr) ? 0 : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// `cmake --install` of this build, the manifest of the run copied to
// `manifest`. The component keeps the build folder's own manifest of a
// real install untouched.
int install(const std::vector<std::string>& options, const fs::path& manifest, std::string* output) {
    std::vector<std::string> words{BRIMVEL_CMAKE, "--install", BRIMVEL_BUILD_DIR, "--component", "Unspecified"};
    words.insert(words.end(), options.begin(), options.end());
    const int status = run(words, output);
    std::error_code error;
    fs::copy_file(fs::path(BRIMVEL_BUILD_DIR) / "install_manifest_Unspecified.txt", manifest,
                  fs::copy_options::overwrite_existing, error);
    return status;
}

// Every file and link below `root`, relative, sorted.
// Every file, link and folder below `root`.
std::vector<std::string> entriesBelow(const fs::path& root) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        names.push_back(it->path().lexically_relative(root).string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> kLocales{"da", "de", "fi", "fr", "it", "ja", "nb", "sv", "th", "zh_CN", "zh_TW"};

// The lines of a desktop entry that start with `key`.
std::vector<std::string> linesStarting(const std::string& text, const std::string& key) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind(key, 0) == 0) lines.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

class InstalledProgram : public ::testing::Test {
protected:
    testsupport::TempTree root_;
};

TEST_F(InstalledProgram, AStagedInstallHoldsEveryPieceAndTheUninstallTakesThemAway) {
    const fs::path stage = root_ / "stage";
    const fs::path prefix = stage / fs::path(BRIMVEL_INSTALL_PREFIX).relative_path();
    const fs::path program = fs::path(BRIMVEL_PROGRAM_INSTALL_DIR);
    std::string output;
    // A folder of the prefix that was there before, as bin is on a fresh
    // system, stays when the uninstall leaves it empty.
    fs::create_directories(prefix / "bin");
    {
        const testsupport::ScopedEnv destdir("DESTDIR", stage.string());
        // A second install over the first still knows the folders the first made.
        ASSERT_EQ(install({}, root_ / "manifest", &output), 0) << output;
        ASSERT_EQ(install({}, root_ / "manifest", &output), 0) << output;
    }
    std::vector<std::string> expected{
        "bin/brimext-regsvr",
        "bin/brimvel",
        BRIMVEL_NAUTILUS_EXTENSION_SUBDIR "/libbrimext-nautilus.so",
        "share/applications/brimvel.desktop",
        "share/dbus-1/services/org.brimvel.Brimvel.service",
    };
    for (const char* file : {"brimvel", "libbrimext.so", "libbrimext-nautilus.so", "libbrimassist.so", "brimext-regsvr",
                             "Overlay.ico", "Overlay2.ico"})
        expected.push_back((program / file).string());
    for (const char* file : {"brimvel.xml", "English.html", "deutsch.html", "japanese.html", "thai.html"})
        expected.push_back((fs::path(BRIMVEL_DATA_INSTALL_DIR) / file).string());
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        expected.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                           "/apps/brimvel.png");
    for (const char* size : {"16x16", "32x32"}) {
        for (const char* emblem : {"emblem-brimvel-stored.png", "emblem-brimvel-changed.png"}) {
            expected.push_back(std::string("share/icons/hicolor/") + size + "/emblems/" + emblem);
            expected.push_back((program / "emblems" / size / emblem).string());
        }
    }
    for (const std::string& file : expected) EXPECT_TRUE(fs::exists(prefix / file)) << file;
    // The links hold inside the staged tree: they are relative.
    EXPECT_TRUE(fs::is_symlink(prefix / "bin/brimvel"));
    EXPECT_TRUE(fs::equivalent(prefix / "bin/brimvel", prefix / program / "brimvel"));
    EXPECT_TRUE(fs::equivalent(prefix / BRIMVEL_NAUTILUS_EXTENSION_SUBDIR "/libbrimext-nautilus.so",
                               prefix / program / "libbrimext-nautilus.so"));
    // The bus starts the program where it will be, not where it was staged.
    EXPECT_EQ(textOf(prefix / "share/dbus-1/services/org.brimvel.Brimvel.service"),
              std::string("[D-BUS Service]\nName=org.brimvel.Brimvel\nExec='") + BRIMVEL_INSTALL_PREFIX + "/" +
                  BRIMVEL_PROGRAM_INSTALL_DIR + "/brimvel' -Embedding\n");

    const fs::path entry = prefix / "share/applications/brimvel.desktop";
    EXPECT_EQ(run({"desktop-file-validate", entry.string()}, &output), 0) << output;
    const std::string text = textOf(entry);
    for (const char* line :
         {"Name=Brimvel", "Exec=brimvel", "Icon=brimvel", "Categories=Utility;Archiving;", "GenericName=Backup program",
          "GenericName[de]=Sicherungsprogramm", "Exec=brimvel -UnloadInvisible", "Name[de]=Beenden"})
        EXPECT_NE(text.find("\n" + std::string(line) + "\n"), std::string::npos) << line;
    // The menu's texts, the name among them, in every language; the action
    // below has names of its own.
    const std::string entrySection = text.substr(0, text.find("[Desktop Action"));
    for (const char* key : {"Name[", "GenericName[", "Comment["}) {
        std::vector<std::string> locales;
        for (const std::string& line : linesStarting(entrySection, key))
            locales.push_back(line.substr(line.find('[') + 1, line.find(']') - line.find('[') - 1));
        std::sort(locales.begin(), locales.end());
        EXPECT_EQ(locales, kLocales) << key;
    }

    // The manifest names the files without the stage, as the uninstall does
    // with DESTDIR; without it, it would go for the real prefix.
    for (const std::string& line : linesStarting(textOf(root_ / "manifest"), "/"))
        EXPECT_EQ(line.find(stage.string()), std::string::npos) << line;
    EXPECT_EQ(run({"env", "DESTDIR=" + stage.string(), BRIMVEL_SOURCE_DIR "/scripts/uninstall",
                   (root_ / "manifest").string()},
                  &output),
              0)
        << output;
    const fs::path bin = fs::path(BRIMVEL_INSTALL_PREFIX).relative_path() / "bin";
    std::vector<std::string> kept;
    for (fs::path folder = bin; !folder.empty(); folder = folder.parent_path()) kept.push_back(folder.string());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(entriesBelow(stage), kept);
}

// ---- installs and uninstalls in every order, on a machine of the test's own

// A scratch machine: its root stands for "/", so a real install is one with
// DESTDIR at the root, and a staged one goes below "stage". It has the empty
// folders a fresh system has, among them folders the install puts files in.
class InstallOrders : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : kBefore) fs::create_directories(root_ / folder);
        before_ = entriesBelow(root_.root());
    }

    fs::path destdir(const std::string& place) const { return place == "real" ? root_.root() : root_ / place; }
    int install(const std::string& place, const std::string& prefix, const std::string& manifest,
                std::string* output) const {
        const testsupport::ScopedEnv stage("DESTDIR", destdir(place).string());
        return ::install({"--prefix", prefix}, manifests_ / manifest, output);
    }
    int uninstall(const std::string& place, const std::string& manifest, std::string* output) const {
        return run({"env", "DESTDIR=" + destdir(place).string(), BRIMVEL_SOURCE_DIR "/scripts/uninstall",
                    (manifests_ / manifest).string()},
                   output);
    }

    static constexpr const char* kBefore[] = {"stage",
                                              "usr/games",
                                              "usr/local/src",
                                              "usr/local/share/applications",
                                              "usr/local/share/icons/hicolor/32x32/apps",
                                              "usr/share/terminfo",
                                              "usr/share/icons/hicolor/48x48/apps",
                                              "usr/lib/systemd/system-shutdown"};
    testsupport::TempTree root_;
    testsupport::TempTree manifests_;
    std::vector<std::string> before_;
};

TEST_F(InstallOrders, TheUninstallsLeaveTheMachineAsItWasAndRefuseAManifestOfAnotherPlace) {
    struct Step {
        bool install;
        const char* place;     // "real", or the stage below the root
        const char* prefix;    // installs only
        const char* manifest;  // written by an install, read by an uninstall
        int status;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } orders[] = {
        {"staged then real",
         {{true, "stage", "/usr/local", "staged", 0},
          {true, "real", "/usr/local", "real", 0},
          {false, "real", "", "real", 0},
          {false, "stage", "", "staged", 0}}},
        {"real then staged",
         {{true, "real", "/usr", "real", 0},
          {true, "stage", "/usr", "staged", 0},
          {false, "stage", "", "staged", 0},
          {false, "real", "", "real", 0}}},
        {"real twice", {{true, "real", "/usr", "first", 0}, {true, "real", "/usr", "second", 0},
                        {false, "real", "", "second", 0}}},
        {"two prefixes",
         {{true, "real", "/usr/local", "local", 0},
          {true, "real", "/opt/brimvel", "opt", 0},
          {false, "real", "", "opt", 0},
          {false, "real", "", "local", 0}}},
        {"a staged manifest without its DESTDIR, and a real one with one",
         {{true, "stage", "/usr/local", "staged", 0},
          {true, "real", "/usr/local", "real", 0},
          {false, "real", "", "staged", 1},
          {false, "stage", "", "real", 1},
          {false, "real", "", "real", 0},
          {false, "stage", "", "staged", 0}}},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.name);
        SetUp();
        for (const Step& step : order.steps) {
            std::string output;
            const int status = step.install ? install(step.place, step.prefix, step.manifest, &output)
                                            : uninstall(step.place, step.manifest, &output);
            ASSERT_EQ(status, step.status) << (step.install ? "install " : "uninstall ") << step.manifest << " in "
                                           << step.place << "\n"
                                           << output;
            // A refused uninstall removes nothing: the program is still there.
            if (!step.install && step.status != 0) {
                EXPECT_TRUE(fs::exists(root_ / "usr/local" / BRIMVEL_PROGRAM_INSTALL_DIR / "brimvel")) << output;
            }
        }
        EXPECT_EQ(entriesBelow(root_.root()), before_);
        for (const auto& entry : fs::directory_iterator(root_.root())) fs::remove_all(entry.path());
    }
}

TEST_F(InstallOrders, AManifestThatDoesNotSayWhereItsInstallWentIsRefused) {
    std::string output;
    ASSERT_EQ(install("real", "/usr/local", "manifest", &output), 0) << output;
    std::string files;
    for (const std::string& line : linesStarting(textOf(manifests_ / "manifest"), "/")) files += line + "\n";
    std::ofstream(manifests_ / "older", std::ios::binary) << files;
    EXPECT_EQ(uninstall("real", "older", &output), 1);
    EXPECT_NE(output.find("does not say where its install went"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(root_ / "usr/local/bin/brimvel"));
    EXPECT_EQ(uninstall("real", "manifest", &output), 0) << output;
    EXPECT_EQ(entriesBelow(root_.root()), before_);
}

// Registration as root takes only files that root alone can change, so this
// machine lies below the build tree.
class InstallOrdersAsRoot : public InstallOrders {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the file manager's extension folder is root's";
        for (fs::path at = fs::canonical(BRIMVEL_TEST_SCRATCH);; at = at.parent_path()) {
            struct stat status {};
            if (::stat(at.c_str(), &status) != 0 || status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)))
                GTEST_SKIP() << at << " is not root's alone, so no install below it can be registered";
            if (at == at.root_path()) break;
        }
        umask_ = ::umask(022);
        {
            const testsupport::ScopedEnv below("TMPDIR", BRIMVEL_TEST_SCRATCH);
            machine_.emplace();
        }
        fs::permissions(machine_->root(), fs::perms(0755));
        for (const char* folder : {"ext", "theme/16x16/emblems", "theme/32x32/emblems"})
            fs::create_directories(machine_->root() / folder);
    }
    void TearDown() override {
        if (umask_) ::umask(*umask_);
    }

    std::optional<mode_t> umask_;
    std::optional<testsupport::TempTree> machine_;
};

TEST_F(InstallOrdersAsRoot, TheUninstallUnregistersTheExtensionOfItsCopyFirst) {
    const fs::path machine = machine_->root();
    const testsupport::ScopedEnv extensions("BRIMVEL_NAUTILUS_EXTENSION_DIR", (machine / "ext").string());
    const testsupport::ScopedEnv theme("BRIMVEL_ICON_THEME_DIR", (machine / "theme").string());
    const std::vector<std::string> machineBefore = entriesBelow(machine);
    std::string output;
    {
        const testsupport::ScopedEnv real("DESTDIR", machine.string());
        ASSERT_EQ(::install({"--prefix", "/usr"}, manifests_ / "manifest", &output), 0) << output;
    }
    const fs::path program = machine / "usr" / BRIMVEL_PROGRAM_INSTALL_DIR;
    ASSERT_EQ(run({(program / "brimext-regsvr").string()}, &output), 0) << output;
    ASSERT_TRUE(fs::is_symlink(machine / "ext/libbrimext-nautilus.so"));
    ASSERT_TRUE(fs::exists(machine / "theme/16x16/emblems/emblem-brimvel-stored.png"));

    EXPECT_EQ(run({"env", "DESTDIR=" + machine.string(), BRIMVEL_SOURCE_DIR "/scripts/uninstall",
                   (manifests_ / "manifest").string()},
                  &output),
              0)
        << output;
    std::vector<std::string> left = entriesBelow(machine);
    // The theme's cache, made anew when the emblems went, is the theme's own.
    std::erase(left, "theme/icon-theme.cache");
    EXPECT_EQ(left, machineBefore);
}

// ---- the installed program, started by the bus, through the installed module

// Whether this process may hide a folder in a mount namespace of a child's
// own (root, or user namespaces allowed).
bool canHideFolders(const fs::path& probe) {
    return run({"unshare", "-m", "--propagation", "private", "sh", "-c", "mount -t tmpfs tmpfs \"$0\"",
                probe.string()}) == 0;
}

// The RUNPATH and RPATH entries of an ELF file, as readelf shows them.
std::string searchPathsOf(const fs::path& file) {
    std::string dynamic;
    run({"readelf", "-d", file.string()}, &dynamic);
    std::string paths;
    for (const std::string& line : linesStarting(dynamic, " "))
        if (line.find("(RUNPATH)") != std::string::npos || line.find("(RPATH)") != std::string::npos)
            paths += line + "\n";
    return paths;
}

struct Completion {
    bool done = false;
};

void completed(NautilusInfoProvider*, NautilusOperationHandle*, NautilusOperationResult, gpointer data) {
    static_cast<Completion*>(data)->done = true;
}

// The installed module as Nautilus holds it: one extension object.
class InstalledModule {
public:
    explicit InstalledModule(const fs::path& path) {
        const GType type = shellexttest::loadAdapter(path.string());
        if (type != G_TYPE_INVALID) extension_ = G_OBJECT(g_object_new(type, nullptr));
    }
    ~InstalledModule() {
        if (extension_) g_object_unref(extension_);
    }
    bool loaded() const { return extension_ != nullptr; }

    // The menu of `paths`: its items' labels; the items stay with the object.
    Labels menu(const std::vector<std::string>& paths) {
        GList* files = nullptr;
        for (const std::string& path : paths)
            files = g_list_append(files, shellexttest::newFile(g_file_new_for_path(path.c_str())));
        GList* items = nautilus_menu_provider_get_file_items(NAUTILUS_MENU_PROVIDER(extension_), files);
        g_list_free_full(files, g_object_unref);
        Labels labels;
        for (GList* node = items; node; node = node->next) {
            gchar* label = nullptr;
            g_object_get(node->data, "label", &label, nullptr);
            labels.emplace_back(label ? label : "");
            g_free(label);
        }
        if (items_) nautilus_menu_item_list_free(items_);
        items_ = items;
        return labels;
    }
    // Runs the item of the last menu with this label.
    bool choose(const std::string& label) {
        for (GList* node = items_; node; node = node->next) {
            gchar* text = nullptr;
            g_object_get(node->data, "label", &text, nullptr);
            const bool found = text && label == text;
            g_free(text);
            if (found) {
                nautilus_menu_item_activate(NAUTILUS_MENU_ITEM(node->data));
                return true;
            }
        }
        return false;
    }
    // The emblems the module gives the file at `path`.
    std::vector<std::string> emblems(const std::string& path) {
        NautilusFileInfo* file = shellexttest::newFile(g_file_new_for_path(path.c_str()));
        Completion completion;
        GClosure* closure = g_cclosure_new(G_CALLBACK(completed), &completion, nullptr);
        g_closure_set_marshal(closure, g_cclosure_marshal_generic);
        g_closure_ref(closure);
        g_closure_sink(closure);
        NautilusOperationHandle* handle = nullptr;
        if (nautilus_info_provider_update_file_info(NAUTILUS_INFO_PROVIDER(extension_), file, closure, &handle) ==
            NAUTILUS_OPERATION_IN_PROGRESS)
            shellexttest::pumpUntil([&] { return completion.done; });
        std::vector<std::string> emblems = *shellexttest::of(file)->emblems;
        g_closure_unref(closure);
        g_object_unref(file);
        return emblems;
    }

    InstalledModule(const InstalledModule&) = delete;
    InstalledModule& operator=(const InstalledModule&) = delete;

private:
    GObject* extension_ = nullptr;
    GList* items_ = nullptr;
};

// Asks `question` again and again, at most 90 s, until `wanted` holds.
template <class Answer>
bool askUntil(const std::function<Answer()>& question, const std::function<bool(const Answer&)>& wanted,
              Answer* last = nullptr) {
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    Answer answer = question();
    while (!wanted(answer) && Clock::now() < deadline) answer = question();
    if (last) *last = answer;
    return wanted(answer);
}

class InstalledProgramRun : public InstalledProgram {
protected:
    // The fresh account the program and its bus see, with a user whose
    // profile needs no log-on, has had its first start, and backs up to the
    // removable drive E. The update check is off: an installed copy ignores
    // the variable that points the build's programs at a local port.
    void SetUp() override {
        for (const char* folder : {"home", "runtime", "usb", "work"}) fs::create_directories(root_ / folder);
        fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        std::ofstream(root_ / "drives") << "C\t" << (root_ / "home").string() << "\tfixed\tSYSTEM\t\t1000\t400\nE\t"
                                        << (root_ / "usb").string() << "\tremovable\tSTICK\t1\t100\t50\n";
        bool created = false;
        ASSERT_TRUE(settings::initialize(created));
        ASSERT_TRUE(settings::loadUserProfile(CSystem::GetCurrentUserName(), true));
        settings::set<bool>(settings::keys::ShouldSetPassword, false, settings::kCommonProfile);
        settings::set<CString>(settings::keys::AutoUpdateCheckPeriod, u"Never", settings::kCommonProfile);
        settings::set<bool>(settings::keys::UseOverlayIcons, true, settings::kCurrentUserProfile);
        settings::set<bool>(settings::keys::ShowWizardAtFirstStart, false, settings::kCurrentUserProfile);
        settings::set<settings::backup_target_type>(settings::keys::BackupTargetType, settings::TARGET_DRIVE,
                                                    settings::kCurrentUserProfile);
        settings::set<CString>(settings::keys::DriveName, u"E", settings::kCurrentUserProfile);
        ASSERT_TRUE(settings::saveUserProfile(CSystem::GetCurrentUserName()));
        settings::shutdown();
    }

    // A bus whose only service folder is the installed one, in a mount
    // namespace where the build folder is an empty tmpfs when `hidden`:
    // what it starts never sees the build.
    void startBus(const fs::path& prefix, bool hidden) {
        std::ofstream(root_ / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
               "<servicedir>"
            << (prefix / "share/dbus-1/services").string()
            << "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
               "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        std::vector<std::string> launcher;
        if (hidden)
            launcher = {"unshare",
                        "-m",
                        "--propagation",
                        "private",
                        "sh",
                        "-c",
                        "mount -t tmpfs tmpfs \"$0\" && exec \"$@\"",
                        BRIMVEL_BUILD_DIR};
        bus_.emplace(std::vector<std::string>{"--config-file=" + (root_ / "bus.conf").string()}, launcher);
    }

    testsupport::ScopedEnv home_{"HOME", (root_ / "home").string()};
    testsupport::ScopedEnv config_{"XDG_CONFIG_HOME", (root_ / "config").string()};
    testsupport::ScopedEnv data_{"XDG_DATA_HOME", (root_ / "data").string()};
    testsupport::ScopedEnv cache_{"XDG_CACHE_HOME", (root_ / "cache").string()};
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", (root_ / "state").string()};
    testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (root_ / "runtime").string()};
    testsupport::ScopedEnv system_{"BRIMVEL_SYSTEM_CONFIG_DIR", (root_ / "system").string()};
    testsupport::ScopedEnv drives_{"BRIMVEL_DRIVES", (root_ / "drives").string()};
    testsupport::ScopedEnv deadline_{"BRIMVEL_MENU_DEADLINE_MS", std::to_string(kMenuDeadlineMs)};
    std::optional<testsupport::DbusDaemon> bus_;
};

TEST_F(InstalledProgramRun, TheBusStartsItWithoutTheBuildAndTheModuleBacksUpAndShowsTheEmblems) {
    const fs::path prefix = root_ / "prefix";
    std::string output;
    ASSERT_EQ(install({"--prefix", prefix.string()}, root_ / "manifest", &output), 0) << output;
    // Nothing installed looks into the build for its libraries.
    for (const auto& entry : fs::directory_iterator(prefix / BRIMVEL_PROGRAM_INSTALL_DIR)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(searchPathsOf(entry.path()).find(BRIMVEL_BUILD_DIR), std::string::npos) << entry.path();
        }
    }
    fs::create_directories(root_ / "probe");
    const bool hidden = canHideFolders(root_ / "probe");
    if (!hidden) std::fprintf(stderr, "note: no mount namespace here; the build folder stays visible\n");

    // First without the program: its activation file is set aside.
    const fs::path service = prefix / "share/dbus-1/services/org.brimvel.Brimvel.service";
    fs::rename(service, root_ / "service-aside");
    const size_t threadsBefore = shellexttest::threadCount();
    startBus(prefix, hidden);
    ASSERT_FALSE(bus_->address().empty());
    const testsupport::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus_->address());
    InstalledModule module(prefix / BRIMVEL_NAUTILUS_EXTENSION_SUBDIR / "libbrimext-nautilus.so");
    ASSERT_TRUE(module.loaded());
    const std::string file = (root_ / "work/report.txt").string();
    std::ofstream(file) << "the first version";
    auto started = Clock::now();
    EXPECT_EQ(module.menu({file}), Labels{});
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(kMenuDeadlineMs) + kMargin);
    started = Clock::now();
    EXPECT_EQ(module.emblems(file), std::vector<std::string>{});
    EXPECT_LT(Clock::now() - started, kOneCallBound + kMargin);

    // With the installed activation file the bus starts the installed
    // program, which answers with its dictionary's texts.
    fs::rename(root_ / "service-aside", service);
    ASSERT_EQ(run({"gdbus", "call", "--address", bus_->address(), "--dest", "org.freedesktop.DBus", "--object-path",
                   "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ReloadConfig"},
                  &output),
              0)
        << output;
    Labels labels;
    EXPECT_TRUE(
        askUntil<Labels>([&] { return module.menu({file}); }, [](const Labels& got) { return !got.empty(); }, &labels));
    EXPECT_EQ(labels, (Labels{"Add to backup list", "Back up now"}));

    // "Back up now" stores the file, which then shows as stored, and as
    // changed once it is written again.
    ASSERT_TRUE(module.choose("Back up now"));
    std::vector<std::string> emblems;
    EXPECT_TRUE(askUntil<std::vector<std::string>>([&] { return module.emblems(file); },
                                                   [](const auto& got) { return !got.empty(); }, &emblems));
    EXPECT_EQ(emblems, std::vector<std::string>{"brimvel-stored"});
    EXPECT_TRUE(fs::exists(root_ / "usb/Brimvel.Storage"));
    std::ofstream(file, std::ios::app) << ", and more";
    EXPECT_TRUE(askUntil<std::vector<std::string>>(
        [&] { return module.emblems(file); },
        [](const auto& got) { return got == std::vector<std::string>{"brimvel-changed"}; }, &emblems))
        << (emblems.empty() ? "none" : emblems.front());

    // A large selection is answered within the menu's deadline.
    std::vector<std::string> many;
    for (int i = 0; i < 3000; ++i) many.push_back((root_ / "work").string() + "/file-" + std::to_string(i) + ".txt");
    started = Clock::now();
    labels = module.menu(many);
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(kMenuDeadlineMs) + kMargin);
    EXPECT_FALSE(labels.empty());

    // The desktop entry's action ends the program the bus started.
    EXPECT_EQ(run({(prefix / "bin/brimvel").string(), "-UnloadInvisible"}, &output), 0) << output;
    shellexttest::endIdleWorkerThreads(threadsBefore);
}

}  // namespace
