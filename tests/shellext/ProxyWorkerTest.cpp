// The bounded client of the automation object against a fake program on a
// bus of the test's own: every call type, activation, slow, busy, vanished
// and hung programs, and ending the worker while a call is in flight.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "AutomationBus.h"
#include "platform/text/Utf.h"
#include "shellext/ProxyAsyncBrimvelObject.h"
#include "shellext/ProxyWorker.h"

namespace {

using shellext::ProxyAsyncBrimvelObject;
using shellext::ProxyWorkerTimes;
using shellexttest::AutomationBus;

// Long enough for any answer on a loaded machine; tests that want a call to
// outlast the bound make the server slower than a short one.
constexpr DWORD kGenerousMs = 10000;
// Shorter than a held answer, so a call in the tests below outlasts it.
constexpr DWORD kShortBoundMs = 200;

// A proxy object with its caller's one reference.
struct Proxy {
    // A new object starts with one reference, which the destructor releases.
    ProxyAsyncBrimvelObject* object = new ProxyAsyncBrimvelObject();
    ~Proxy() { object->Release(); }
    ProxyAsyncBrimvelObject* operator->() const { return object; }
};

class ProxyWorker : public ::testing::Test {
protected:
    // Every test needs the test's own bus.
    void SetUp() override { ASSERT_TRUE(bus_.running()); }
    void TearDown() override {
        shellext::StopProxyWorker();
        shellext::setProxyWorkerTimes(ProxyWorkerTimes{});
    }

    // The default call timeout is long enough that only the tests that lower it see a hung call
    // cut off.
    void useTimes(DWORD boundMs, int callTimeoutMs = 25000) {
        shellext::setProxyWorkerTimes(ProxyWorkerTimes{boundMs, callTimeoutMs});
    }
    // Primes with a generous bound and checks the program runs.
    void startServer() {
        useTimes(kGenerousMs);
        ASSERT_TRUE(shellext::PrimeProxyWorker(kGenerousMs));
        ASSERT_TRUE(bus_.serverRunning());
    }

    AutomationBus bus_;
};

TEST_F(ProxyWorker, TheFirstPrimingStartsTheProgramAndPingsIt) {
    ASSERT_FALSE(bus_.serverRunning());
    startServer();
    EXPECT_EQ(bus_.starts(), 1);
    // Priming pings the program with one GetDictionaryMessage.
    EXPECT_EQ(bus_.calls(), (std::map<std::string, int>{{"GetDictionaryMessage", 1}}));
    // Priming again while the program runs does not start another.
    ASSERT_TRUE(shellext::PrimeProxyWorker(kGenerousMs));
    EXPECT_EQ(bus_.starts(), 1);
}

TEST_F(ProxyWorker, EveryCallTypeRoundTrips) {
    startServer();
    Proxy proxy;
    _bstr_t path(u"/home/ann/exists.txt");

    BSTR text = nullptr;
    _bstr_t key(u"Progress \u00e9");
    // The fake program answers "text:" plus the key, including its non-ASCII character.
    ASSERT_EQ(proxy->GetDictionaryMessage(key.GetBSTR(), &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"text:Progress \u00e9");
    SysFreeString(text);

    LONG status = 0;
    ASSERT_EQ(proxy->GetItemBackupStatus(path.GetBSTR(), 3, &status), S_OK);
    // The status is the path length times 100 plus the level: 20 characters at level 3 give 2003.
    EXPECT_EQ(status, 20 * 100 + 3);

    VARIANT_BOOL flag = VARIANT_FALSE;
    ASSERT_EQ(proxy->ItemExists(path.GetBSTR(), &flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    _bstr_t other(u"/home/ann/other");
    ASSERT_EQ(proxy->ItemExists(other.GetBSTR(), &flag), S_OK);
    EXPECT_EQ(flag, VARIANT_FALSE);

    for (const bool on : {true, false}) {
        // With on true, overlays are on and starting is not prohibited; the loop then checks the
        // opposite.
        bus_.setFlags(on, !on);
        // Starting at 1, which is neither VARIANT_TRUE nor VARIANT_FALSE, shows that each call
        // wrote its out parameter.
        VARIANT_BOOL overlay = 1, prohibited = 1;
        ASSERT_EQ(proxy->GetUseOverlayIcons(&overlay), S_OK);
        ASSERT_EQ(proxy->GetStartProhibited(&prohibited), S_OK);
        EXPECT_EQ(overlay, on ? VARIANT_TRUE : VARIANT_FALSE);
        EXPECT_EQ(prohibited, on ? VARIANT_FALSE : VARIANT_TRUE);
    }

    const struct {
        HRESULT (ProxyAsyncBrimvelObject::*method)(BSTR);
        const char* name;
        const char16_t* argument;
    } commands[] = {
        {&ProxyAsyncBrimvelObject::AddBackupItem, "AddBackupItem", u"/home/ann/a"},
        {&ProxyAsyncBrimvelObject::MakeBackup, "MakeBackup", u"|/home/ann/a|/home/ann/b"},
        {&ProxyAsyncBrimvelObject::RemoveBackupItem, "RemoveBackupItem", u"|/home/ann/c"},
        {&ProxyAsyncBrimvelObject::ShowBackupWizard, "ShowBackupWizard", u"/home/ann/\u65e5\u672c"},
    };
    for (const auto& command : commands) {
        _bstr_t argument(command.argument);
        // Calls each command through its member pointer; the argument reaches the program as
        // UTF-8.
        EXPECT_EQ((proxy.object->*command.method)(argument.GetBSTR()), S_OK) << command.name;
        EXPECT_EQ(bus_.lastArgument(command.name), platform::utf16ToUtf8(command.argument)) << command.name;
    }
    // GetDictionaryMessage counts 2, the priming's ping and the call above; the flag getters count
    // 2 each from the two loop rounds.
    EXPECT_EQ(bus_.calls(), (std::map<std::string, int>{{"AddBackupItem", 1},
                                                        {"GetDictionaryMessage", 2},
                                                        {"GetItemBackupStatus", 1},
                                                        {"GetStartProhibited", 2},
                                                        {"GetUseOverlayIcons", 2},
                                                        {"ItemExists", 2},
                                                        {"MakeBackup", 1},
                                                        {"RemoveBackupItem", 1},
                                                        {"ShowBackupWizard", 1}}));
}

// No program is needed: QueryInterface is answered without the worker.
TEST_F(ProxyWorker, AnsweredOnlyForItsOwnInterface) {
    Proxy proxy;
    const struct {
        IID iid;
        HRESULT expected;
    } cases[] = {
        {shellext::IID_IBrimvelObject, S_OK},
        {IID_IUnknown, E_NOINTERFACE},
        {IID_IClassFactory, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        // Starts non-null so the test can see a refusal clear it.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(proxy->QueryInterface(c.iid, &object), c.expected);
        if (c.expected == S_OK) {
            EXPECT_EQ(object, static_cast<IBrimvelObject*>(proxy.object));
            // Balances the reference QueryInterface added.
            proxy->Release();
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
}

// A call slower than the bound: a command answers E_PENDING, a query E_FAIL
// with its out parameter untouched; either still reaches the program. The
// program holds its answers until the test lets them go.
TEST_F(ProxyWorker, ACallSlowerThanTheBoundIsPendingAndStillReachesTheProgram) {
    startServer();
    useTimes(kShortBoundMs);
    bus_.setHang(true);
    {
        Proxy proxy;
        _bstr_t path(u"/home/ann/a");
        EXPECT_EQ(proxy->AddBackupItem(path.GetBSTR()), E_PENDING);
    }
    bus_.setHang(false);
    // The worker is free again once the held call is answered.
    ASSERT_TRUE(shellext::WaitProxyWorkerReady(kGenerousMs));
    EXPECT_EQ(bus_.calls()["AddBackupItem"], 1);
    EXPECT_EQ(bus_.lastArgument("AddBackupItem"), "/home/ann/a");

    bus_.setHang(true);
    Proxy proxy;
    _bstr_t path(u"/home/ann/b");
    LONG status = 77;
    // The held query outlasts the bound and leaves status at 77.
    EXPECT_EQ(proxy->GetItemBackupStatus(path.GetBSTR(), 1, &status), E_FAIL);
    EXPECT_EQ(status, 77);
    BSTR text = nullptr;
    // Refused while the query above is still held, so it never reaches the program.
    EXPECT_EQ(proxy->GetDictionaryMessage(path.GetBSTR(), &text), E_PENDING) << "the object is still busy";
    EXPECT_EQ(text, nullptr);
    bus_.setHang(false);
    ASSERT_TRUE(shellext::WaitProxyWorkerReady(kGenerousMs));
    EXPECT_EQ(status, 77);
    const std::map<std::string, int> calls = bus_.calls();
    EXPECT_EQ(calls.at("GetItemBackupStatus"), 1);
    EXPECT_EQ(calls.at("GetDictionaryMessage"), 1) << "only the priming's ping";
}

// The first MakeBackup goes out and is held; the calls after it are refused at once, each with
// E_PENDING, without reaching the program.
TEST_F(ProxyWorker, ABusyWorkerRefusesEveryOtherCallAtOnce) {
    startServer();
    useTimes(kShortBoundMs);
    bus_.setHang(true);
    Proxy first;
    Proxy second;
    _bstr_t path(u"/home/ann/a");
    EXPECT_EQ(first->MakeBackup(path.GetBSTR()), E_PENDING);
    EXPECT_EQ(first->MakeBackup(path.GetBSTR()), E_PENDING);
    EXPECT_EQ(second->RemoveBackupItem(path.GetBSTR()), E_PENDING);
    // Priming is refused too while the worker is busy.
    EXPECT_FALSE(shellext::PrimeProxyWorker(kShortBoundMs));
    bus_.setHang(false);
    ASSERT_TRUE(shellext::WaitProxyWorkerReady(kGenerousMs));
    const std::map<std::string, int> calls = bus_.calls();
    EXPECT_EQ(calls.at("MakeBackup"), 1);
    EXPECT_EQ(calls.count("RemoveBackupItem"), 0u);
}

TEST_F(ProxyWorker, AfterTheProgramEndsTheNextCallFailsAndTheOneAfterStartsItAgain) {
    startServer();
    // The first call after the program has gone fails and leaves the flag at 5. The next call
    // starts the program again and gets the overlay flag set.
    bus_.exitServer();
    ASSERT_TRUE(bus_.waitServerRunning(false));
    Proxy proxy;
    VARIANT_BOOL flag = 5;
    EXPECT_EQ(proxy->GetUseOverlayIcons(&flag), E_FAIL);
    EXPECT_EQ(flag, 5);
    EXPECT_EQ(bus_.starts(), 1);
    EXPECT_EQ(proxy->GetUseOverlayIcons(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    EXPECT_EQ(bus_.starts(), 2);
}

TEST_F(ProxyWorker, WithoutAProgramToStartTheCallFails) {
    // Priming succeeds without a program, but every call then fails and leaves its out parameter
    // at 9.
    AutomationBus empty(false);
    ASSERT_TRUE(empty.running());
    useTimes(kGenerousMs);
    EXPECT_TRUE(shellext::PrimeProxyWorker(kGenerousMs));
    Proxy proxy;
    LONG status = 9;
    _bstr_t path(u"/a");
    EXPECT_EQ(proxy->GetItemBackupStatus(path.GetBSTR(), 0, &status), E_FAIL);
    EXPECT_EQ(status, 9);
}

TEST_F(ProxyWorker, AHungProgramFreesTheWorkerAfterTheCallTimeout) {
    startServer();
    bus_.setHang(true);
    // A 500 ms call timeout frees the worker even though the program never answers; the call has
    // still reached it.
    useTimes(kShortBoundMs, 500);
    Proxy proxy;
    _bstr_t path(u"/a");
    EXPECT_EQ(proxy->AddBackupItem(path.GetBSTR()), E_PENDING);
    EXPECT_TRUE(shellext::WaitProxyWorkerReady(kGenerousMs));
    EXPECT_EQ(bus_.calls()["AddBackupItem"], 1);
}

// Ending the worker (the library going away) cancels a call in flight
// instead of waiting for a program that never answers.
TEST_F(ProxyWorker, EndingTheWorkerCancelsTheCallInFlight) {
    startServer();
    bus_.setHang(true);
    // A call timeout longer than the 30-second check, so a quick stop shows the call was cancelled
    // rather than timed out.
    useTimes(kShortBoundMs, 60000);
    Proxy proxy;
    _bstr_t path(u"/a");
    EXPECT_EQ(proxy->AddBackupItem(path.GetBSTR()), E_PENDING);
    const auto before = std::chrono::steady_clock::now();
    shellext::StopProxyWorker();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
    // Reports false once the worker has been stopped.
    EXPECT_FALSE(shellext::WaitProxyWorkerIdle(0));
    // A new worker serves again.
    bus_.setHang(false);
    useTimes(kGenerousMs);
    EXPECT_TRUE(shellext::WaitProxyWorkerReady(kGenerousMs));
}

}  // namespace
