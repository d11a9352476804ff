// The two overlay identifiers against a fake program on a bus of the test's
// own, on the direct path (the default OS profile) and through the worker
// (an older profile): the status table, overlays off, absent, slow and hung
// programs, the image file beside the library, and the freeze event the
// program waits for before it asks for a redraw.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "AutomationBus.h"
#include "platform/process/OsProfile.h"
#include "platform/shell/ShellIconOverlay.h"
#include "platform/text/Utf.h"
#include "shellext/ProxyWorker.h"
#include "shellext/ShellExtensionModule.h"
#include "shellext/ShellOverlayIconHandler.h"
#include "support/TestEnvironment.h"

// After the platform headers: GLib defines TRUE and FALSE as macros.
#include <glib.h>

namespace {

using shellext::ProxyWorkerTimes;
using shellexttest::AutomationBus;
using Clock = std::chrono::steady_clock;

constexpr DWORD kGenerousMs = 10000;
constexpr DWORD kShortBoundMs = 200;
// Far below the bus's own 25 s default, far above the short bound.
constexpr auto kWellWithinTheBound = std::chrono::seconds(8);

const platform::OsProfile kWindowsXp{5, 1, 2600, true};

// One object of a class, made through the module as the file manager makes it.
struct Identifier {
    explicit Identifier(const CLSID& clsid) {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(shellext::CShellExtensionModule::instance().GetClassObject(clsid, IID_IClassFactory,
                                                                             reinterpret_cast<void**>(&factory)),
                  S_OK);
        if (!factory) return;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IShellIconOverlayIdentifier, reinterpret_cast<void**>(&object)),
                  S_OK);
        factory->Release();
    }
    ~Identifier() {
        if (object) object->Release();
    }
    HRESULT isMemberOf(const char16_t* path = u"/home/ann/report.txt", DWORD attributes = 0) const {
        return object ? object->IsMemberOf(path, attributes) : E_FAIL;
    }
    IShellIconOverlayIdentifier* object = nullptr;
};

class OverlayHandlers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The freeze event is the user's: test processes running side by
        // side each need their own. The process keeps the event it made
        // first, so the folder stays for the rest of the process.
        static const testsupport::TempTree runtime;
        static const testsupport::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.root().string());
        shellext::InstallOverlayIconHandlers();
    }
    void TearDown() override {
        shellext::StopProxyWorker();
        shellext::setProxyWorkerTimes(ProxyWorkerTimes{});
        platform::resetOsProfile();
    }

    static void useBound(DWORD boundMs) { shellext::setProxyWorkerTimes(ProxyWorkerTimes{boundMs, 2000}); }
    // Has the bus start the program, then lets the handlers wait briefly.
    void startServer(AutomationBus& bus) {
        useBound(kGenerousMs);
        ASSERT_TRUE(shellext::PrimeProxyWorker(kGenerousMs));
        ASSERT_TRUE(bus.serverRunning());
        shellext::StopProxyWorker();
    }
    int statusCalls(AutomationBus& bus) { return bus.calls()["GetItemBackupStatus"]; }
};

const struct Path {
    const char* name;
    bool viaWorker;
} kPaths[] = {{"direct", false}, {"worker", true}};

void usePath(const Path& path) {
    if (path.viaWorker)
        platform::setOsProfile(kWindowsXp);
    else
        platform::resetOsProfile();
}

TEST_F(OverlayHandlers, EachHandlerAnswersOnlyForItsOwnStatus) {
    AutomationBus bus;
    startServer(bus);
    Identifier stored(shellext::CLSID_ShellOverlayIconHandler);
    Identifier changed(shellext::CLSID_ShellOverlayIconHandler2);
    const struct {
        int status;
        HRESULT stored;
        HRESULT changed;
    } table[] = {{0, S_FALSE, S_FALSE}, {1, S_OK, S_FALSE}, {2, S_FALSE, S_OK}};
    for (const Path& path : kPaths) {
        usePath(path);
        for (const auto& row : table) {
            bus.setStatus(row.status);
            EXPECT_EQ(stored.isMemberOf(), row.stored) << path.name << " status " << row.status;
            EXPECT_EQ(changed.isMemberOf(), row.changed) << path.name << " status " << row.status;
        }
    }
    EXPECT_EQ(statusCalls(bus), 12);
    EXPECT_EQ(bus.lastArgument("GetItemBackupStatus"), "/home/ann/report.txt");
}

TEST_F(OverlayHandlers, TheItemsNameReachesTheProgramAsUtf8) {
    AutomationBus bus;
    startServer(bus);
    Identifier stored(shellext::CLSID_ShellOverlayIconHandler);
    bus.setStatus(1);
    EXPECT_EQ(stored.isMemberOf(u"/a/\u00e9", 0x10), S_OK);
    EXPECT_EQ(bus.lastArgument("GetItemBackupStatus"), "/a/\xC3\xA9");
    EXPECT_EQ(stored.isMemberOf(nullptr), S_FALSE);
    EXPECT_EQ(statusCalls(bus), 1) << "no path, no question";
}

TEST_F(OverlayHandlers, OverlaysOffOrStartingProhibitedAskNoStatus) {
    AutomationBus bus;
    startServer(bus);
    bus.setStatus(1);
    Identifier stored(shellext::CLSID_ShellOverlayIconHandler);
    for (const Path& path : kPaths) {
        usePath(path);
        for (const auto& [overlays, prohibited] : {std::pair{false, false}, std::pair{true, true}}) {
            bus.setFlags(overlays, prohibited);
            EXPECT_EQ(stored.isMemberOf(), S_FALSE) << path.name << " overlays " << overlays;
        }
    }
    EXPECT_EQ(statusCalls(bus), 0);
}

TEST_F(OverlayHandlers, AnAbsentProgramAnswersNoWithinTheBound) {
    AutomationBus bus(false);
    ASSERT_TRUE(bus.running());
    useBound(kShortBoundMs);
    Identifier stored(shellext::CLSID_ShellOverlayIconHandler);
    for (const Path& path : kPaths) {
        usePath(path);
        const auto started = Clock::now();
        EXPECT_EQ(stored.isMemberOf(), S_FALSE) << path.name;
        EXPECT_LT(Clock::now() - started, kWellWithinTheBound) << path.name;
    }
}

TEST_F(OverlayHandlers, ASlowOrHungProgramAnswersNoWithinTheBound) {
    AutomationBus bus;
    startServer(bus);
    bus.setStatus(1);
    Identifier stored(shellext::CLSID_ShellOverlayIconHandler);
    const struct {
        const char* name;
        int delayMs;
        bool hang;
    } programs[] = {{"slow", 3000, false}, {"hung", 0, true}};
    for (const auto& program : programs) {
        for (const Path& path : kPaths) {
            usePath(path);
            useBound(kShortBoundMs);
            bus.setDelay(program.delayMs);
            bus.setHang(program.hang);
            const auto started = Clock::now();
            EXPECT_EQ(stored.isMemberOf(), S_FALSE) << program.name << " " << path.name;
            EXPECT_LT(Clock::now() - started, kWellWithinTheBound) << program.name << " " << path.name;
            bus.setHang(false);
            bus.setDelay(0);
            shellext::StopProxyWorker();
        }
    }
    EXPECT_EQ(statusCalls(bus), 0) << "every query gave up before its status";
}

// A folder of a thousand files costs the program a thousand answers, not a
// thousand connections; a bus that went away is connected to anew.
TEST_F(OverlayHandlers, DirectQueriesShareOneConnectionAndConnectAgainToANewBus) {
    {
        AutomationBus bus;
        startServer(bus);
        bus.setStatus(1);
        Identifier stored(shellext::CLSID_ShellOverlayIconHandler);
        Identifier changed(shellext::CLSID_ShellOverlayIconHandler2);
        const int before = bus.callers();
        int answered = 0;
        for (int i = 0; i < 500; ++i) {
            if (stored.isMemberOf() == S_OK) ++answered;
            if (changed.isMemberOf() == S_FALSE) ++answered;
        }
        EXPECT_EQ(answered, 1000);
        EXPECT_EQ(statusCalls(bus), 1000);
        EXPECT_EQ(bus.callers(), before + 1);
    }
    AutomationBus next;
    ASSERT_TRUE(next.running());
    useBound(kGenerousMs);
    Identifier stored(shellext::CLSID_ShellOverlayIconHandler);
    // The first query may still find the old connection open and fail on it.
    const auto deadline = Clock::now() + kWellWithinTheBound;
    while (statusCalls(next) == 0 && Clock::now() < deadline) stored.isMemberOf();
    EXPECT_GT(statusCalls(next), 0);
    EXPECT_EQ(next.starts(), 1) << "the new bus started its program for the query";
}

// Nautilus asks from several worker threads at once: they share the one
// connection, which is set up once.
class OverlayQueriesConcurrency : public OverlayHandlers {};

TEST_F(OverlayQueriesConcurrency, ThreadsShareTheOneConnection) {
    AutomationBus bus;
    startServer(bus);
    bus.setStatus(1);
    Identifier stored(shellext::CLSID_ShellOverlayIconHandler);
    const int before = bus.callers();
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i)
                if (stored.isMemberOf() == S_OK) ++answered;
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(answered.load(), 100);
    EXPECT_EQ(bus.callers(), before + 1);
}

std::string probeRefresh() {
    gchar* out = nullptr;
    gint status = 0;
    char* argv[] = {const_cast<char*>(BRIMVEL_REFRESH_PROBE), nullptr};
    if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status, nullptr))
        return "not started";
    std::string text = out ? out : "";
    g_free(out);
    return text;
}

// While a query waits for the program, a redraw request of another process
// gives up without notifying; once the answer is in, it goes through.
TEST_F(OverlayHandlers, ARedrawWaitsForTheQueryInFlight) {
    AutomationBus bus;
    startServer(bus);
    bus.setStatus(1);
    useBound(kGenerousMs);
    Identifier stored(shellext::CLSID_ShellOverlayIconHandler);
    ASSERT_EQ(stored.isMemberOf(), S_OK) << "the first query creates the event";

    bus.setHang(true);
    HRESULT held = E_FAIL;
    std::thread query([&] { held = stored.isMemberOf(); });
    const auto deadline = Clock::now() + std::chrono::milliseconds(kGenerousMs);
    while (bus.calls()["GetUseOverlayIcons"] < 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(probeRefresh(), "0 0\n");
    bus.setHang(false);
    query.join();
    EXPECT_EQ(held, S_OK);
    EXPECT_EQ(probeRefresh(), "1 2\n");
}

// The image files as the file manager finds them through the real library.
TEST(OverlayIdentifierModule, NamesTheImageBesideTheLibraryWhenItFits) {
    void* library = ::dlopen(BRIMVEL_EXTENSION, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    auto getClassObject = reinterpret_cast<GetClassObject>(::dlsym(library, "DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    const std::string folder = std::filesystem::canonical(BRIMVEL_EXTENSION).parent_path().string() + "/";
    const struct {
        CLSID clsid;
        const char* file;
    } classes[] = {{shellext::CLSID_ShellOverlayIconHandler, "Overlay.ico"},
                   {shellext::CLSID_ShellOverlayIconHandler2, "Overlay2.ico"}};
    for (const auto& c : classes) {
        IClassFactory* factory = nullptr;
        ASSERT_EQ(getClassObject(c.clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK) << c.file;
        IShellIconOverlayIdentifier* identifier = nullptr;
        ASSERT_EQ(
            factory->CreateInstance(nullptr, IID_IShellIconOverlayIdentifier, reinterpret_cast<void**>(&identifier)),
            S_OK);
        factory->Release();
        const std::u16string expected = platform::utf8ToUtf16(folder + c.file);
        EXPECT_TRUE(std::filesystem::exists(folder + c.file)) << c.file;

        std::u16string buffer(4096, u'x');
        int index = 7;
        DWORD flags = 9;
        EXPECT_EQ(identifier->GetOverlayInfo(buffer.data(), int(buffer.size()), &index, &flags), S_OK);
        EXPECT_EQ(std::u16string(buffer.c_str()), expected);
        EXPECT_EQ(index, 0);
        EXPECT_EQ(flags, ISIOI_ICONFILE);

        std::u16string exact(expected.size() + 1, u'x');
        EXPECT_EQ(identifier->GetOverlayInfo(exact.data(), int(exact.size()), &index, &flags), S_OK);
        EXPECT_EQ(std::u16string(exact.c_str()), expected) << "it fits with its terminator";

        std::u16string small(expected.size(), u'x');
        index = 7;
        flags = 9;
        EXPECT_EQ(identifier->GetOverlayInfo(small.data(), int(small.size()), &index, &flags), S_OK);
        EXPECT_EQ(small, std::u16string(expected.size(), u'x'));
        EXPECT_EQ(index, 7);
        EXPECT_EQ(flags, 9u);

        int priority = 5;
        EXPECT_EQ(identifier->GetPriority(&priority), S_OK);
        EXPECT_EQ(priority, 0);
        identifier->Release();
    }
    ::dlclose(library);
}

}  // namespace
