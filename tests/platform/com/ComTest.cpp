/*
 * Tests the COM layer: QueryInterface on ComImpl objects, the live object counter, per-thread
 * apartment counting, thread checks on apartment objects, class creation through the registry, and
 * GUID text. Greeter implements IGreeter and ICounter over ComImpl with one shared call counter.
 * Its threading mode decides whether checkThread refuses calls from other threads. Tests compare
 * liveObjects before and after to show every reference was released.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/com/ComError.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComVariant.h"
#include "platform/devices/Vss.h"
#include "platform/registry/Registry.h"
#include "support/TestEnvironment.h"

namespace {

using platform::com::ComImpl;
using platform::com::liveObjects;

// Greet raises a call count and returns it through its out parameter, and Count reads that total,
// so the two interfaces share one object's state.
class IGreeter : public IUnknown {
public:
    virtual HRESULT Greet(INT* calls) = 0;
};
class ICounter : public IUnknown {
public:
    virtual INT Count() = 0;
};

// An id that neither test interface uses, for the E_NOINTERFACE cases.
constexpr IID kOtherIid{0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

}  // namespace

// These specialisations give iidOf an id for each test interface; QueryInterface is asked with
// them below.
template <>
struct platform::com::InterfaceId<IGreeter> {
    static constexpr IID value{0x6E0C1A01, 0x5B7D, 0x4C3E, {0x9A, 0x10, 0x2B, 0x4C, 0x5D, 0x6E, 0x7F, 0x01}};
};
template <>
struct platform::com::InterfaceId<ICounter> {
    static constexpr IID value{0x6E0C1A02, 0x5B7D, 0x4C3E, {0x9A, 0x10, 0x2B, 0x4C, 0x5D, 0x6E, 0x7F, 0x02}};
};

namespace {

class Greeter final : public ComImpl<IGreeter, ICounter> {
public:
    explicit Greeter(platform::com::Threading threading = platform::com::Threading::Apartment) : ComImpl(threading) {}
    HRESULT Greet(INT* calls) override {
        // checkThread fails calls on an apartment object from another thread; the count is raised
        // only on success, so refused calls leave it unchanged.
        if (const HRESULT hr = checkThread(); FAILED(hr)) return hr;
        *calls = ++calls_;
        return S_OK;
    }
    INT Count() override { return calls_; }

private:
    INT calls_ = 0;
};

struct Asked {
    const char* name;
    IID iid;
    HRESULT result;
};

// Asks each id and checks the answer and the out pointer; a successful answer
// is a reference of its own.
void expectAnswers(IUnknown* object, std::initializer_list<Asked> table) {
    for (const Asked& a : table) {
        SCOPED_TRACE(a.name);
        // out starts non-null so the test can see that a failed QueryInterface writes null into
        // it.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(object->QueryInterface(a.iid, &out), a.result);
        if (FAILED(a.result)) {
            EXPECT_EQ(out, nullptr);
        } else {
            ASSERT_NE(out, nullptr);
            // The answered pointer is a live reference: releasing it leaves the caller's.
            static_cast<IUnknown*>(out)->Release();
        }
    }
    // A null out pointer must be refused with E_POINTER.
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(Com, QueryInterfaceAnswersOwnInterfacesOnly) {
    const size_t before = liveObjects();
    // new leaves the object with its first reference, which held takes over through Attach below.
    auto* greeter = new Greeter;
    expectAnswers(static_cast<IGreeter*>(greeter), {
                                                       {"IUnknown", IID_IUnknown, S_OK},
                                                       {"own IID", platform::com::iidOf<IGreeter>(), S_OK},
                                                       {"second IID", platform::com::iidOf<ICounter>(), S_OK},
                                                       {"another IID", kOtherIid, E_NOINTERFACE},
                                                       {"IDispatch", IID_IDispatch, E_NOINTERFACE},
                                                   });
    // The second interface of the same object, through CComPtr.
    CComPtr<IGreeter> held;
    held.Attach(greeter);
    CComPtr<ICounter> counter;
    ASSERT_EQ(held.QueryInterface(&counter), S_OK);
    INT calls = 0;
    EXPECT_EQ(held->Greet(&calls), S_OK);
    EXPECT_EQ(counter->Count(), 1);
    IDispatch* none = reinterpret_cast<IDispatch*>(1);
    // none is preset so the failed query's null write is visible.
    EXPECT_EQ(held.QueryInterface(&none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    held.Release();
    counter.Release();
    // With both references released the counter is back where it started, so the object was
    // destroyed.
    EXPECT_EQ(liveObjects(), before);
}

TEST(Com, VssObjectsAnswerTheirInterfaceAndIUnknown) {
    testsupport::TempTree tree;
    // XDG_CACHE_HOME points into a temporary tree for as long as the test runs.
    testsupport::ScopedEnv cache("XDG_CACHE_HOME", (tree / "cache").string());
    IVssBackupComponents* components = nullptr;
    ASSERT_EQ(CreateVssBackupComponents(&components), S_OK);
    expectAnswers(components, {
                                  {"IUnknown", IID_IUnknown, S_OK},
                                  {"own IID", platform::com::iidOf<IVssBackupComponents>(), S_OK},
                                  {"IVssAsync", platform::com::iidOf<IVssAsync>(), E_NOINTERFACE},
                                  {"another IID", kOtherIid, E_NOINTERFACE},
                              });
    // The XP edition stays reachable the old way.
    EXPECT_NE(dynamic_cast<IVssBackupComponentsXP*>(components), nullptr);
    components->Release();
}

TEST(Com, LiveCounterReturnsToZeroAfterPointerCopies) {
    const size_t before = liveObjects();
    {
        CComPtr<IGreeter> first;
        first.Attach(new Greeter);
        EXPECT_EQ(liveObjects(), before + 1);
        CComPtr<IGreeter> copy(first);
        CComPtr<IGreeter> assigned;
        assigned = copy;
        // Self-assignment must keep the reference rather than drop it.
        assigned = assigned;
        first.Release();
        // copy and assigned still hold the object after first releases its reference.
        EXPECT_EQ(liveObjects(), before + 1);
        // Each _variant_t holds a reference of its own; all of them end with the block, bringing
        // the count back.
        _variant_t held(static_cast<IUnknown*>(copy.operator->()));
        _variant_t again(held);
    }
    EXPECT_EQ(liveObjects(), before);
}

struct ApartmentStep {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT result;
};

TEST(Com, ApartmentsAreCountedPerThread) {
    // Every step on a thread of its own, so the test thread stays clean.
    std::async(std::launch::async, [] {
        // Three initialisations succeed: the first with S_OK, the next two with S_FALSE. The
        // multithreaded request fails with RPC_E_CHANGED_MODE and is not counted.
        const ApartmentStep steps[] = {
            {"first", [] { return OleInitialize(nullptr); }, S_OK},
            {"again", [] { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }, S_FALSE},
            {"third", [] { return OleInitialize(nullptr); }, S_FALSE},
            {"other model", [] { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); }, RPC_E_CHANGED_MODE},
        };
        for (const ApartmentStep& s : steps) {
            SCOPED_TRACE(s.name);
            EXPECT_EQ(s.call(), s.result);
        }
        // Three successful calls: still set up after two uninitialisations.
        OleUninitialize();
        CoUninitialize();
        EXPECT_TRUE(platform::com::comInitialized());
        OleUninitialize();
        EXPECT_FALSE(platform::com::comInitialized());
        // With the count back at zero, the thread can start over in another model.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    }).get();
    // The test thread never initialised COM, so creation and ProgID lookup fail with
    // CO_E_NOTINITIALIZED.
    EXPECT_FALSE(platform::com::comInitialized());
    CLSID clsid;
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(GUID_NULL, nullptr, CLSCTX_ALL, IID_IUnknown, &object), CO_E_NOTINITIALIZED);
    EXPECT_EQ(CLSIDFromProgID(u"Any.Thing", &clsid), CO_E_NOTINITIALIZED);
}

TEST(Com, AnApartmentObjectRefusesCallsFromAnotherThread) {
    CComPtr<IGreeter> apartment;
    apartment.Attach(new Greeter);
    CComPtr<IGreeter> freeThreaded;
    freeThreaded.Attach(new Greeter(platform::com::Threading::Free));
    INT calls = 0;
    EXPECT_EQ(apartment->Greet(&calls), S_OK);
    std::async(std::launch::async, [&] {
        INT n = 0;
        // The refused call from the other thread does not count, so the two calls on the creating
        // thread give 2.
        EXPECT_EQ(apartment->Greet(&n), RPC_E_WRONG_THREAD);
        EXPECT_EQ(freeThreaded->Greet(&n), S_OK);
    }).get();
    EXPECT_EQ(apartment->Greet(&calls), S_OK);
    EXPECT_EQ(calls, 2);
}

// Registered classes need both the table entry and the keys in HKCR.
class ComClasses : public ::testing::Test {
protected:
    // Enters a multithreaded apartment and registers a factory that makes free-threaded Greeters.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        platform::com::registerClass(kClsid, [](IUnknown** made) {
            *made = static_cast<IGreeter*>(new Greeter(platform::com::Threading::Free));
            return S_OK;
        });
    }
    void TearDown() override {
        platform::com::unregisterClass(kClsid);
        CoUninitialize();
    }

    // Writes the key's default value as REG_SZ. The byte size includes the terminator: u"Greeter"
    // is 8 char16_t, so 16 bytes. A null value only creates the key.
    static void setDefault(const char16_t* path, const char16_t* value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (value) {
            const std::u16string text(value);
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
        }
        RegCloseKey(key);
    }
    // Writes two keys under HKCU Software\Classes: one for the class id, and one mapping the
    // ProgID to it in lowercase text, which must still parse to kClsid.
    void registerKeys() {
        setDefault(u"Software\\Classes\\CLSID\\{0B5E3F10-77A4-4C61-8F2E-1D9C0A6B5E42}", u"Greeter");
        setDefault(u"Software\\Classes\\Brimvel.Greeter\\CLSID", u"{0b5e3f10-77a4-4c61-8f2e-1d9c0a6b5e42}");
    }
    // Removes the whole Software\Classes tree the test made.
    static void removeKeys() { ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Classes"), ERROR_SUCCESS); }

    static constexpr CLSID kClsid{0x0B5E3F10, 0x77A4, 0x4C61, {0x8F, 0x2E, 0x1D, 0x9C, 0x0A, 0x6B, 0x5E, 0x42}};
    testsupport::TempTree tree;
    // Both configuration directories point into the temporary tree for the fixture's span.
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", (tree / "config").string()};
    testsupport::ScopedEnv system{"BRIMVEL_SYSTEM_CONFIG_DIR", (tree / "system").string()};
};

TEST_F(ComClasses, CreatedOnlyWhileRegisteredInTheRegistry) {
    const auto create = [](REFIID iid) {
        void* object = nullptr;
        const HRESULT hr = CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, iid, &object);
        if (object) static_cast<IUnknown*>(object)->Release();
        return hr;
    };
    const auto progId = [](CLSID* clsid) { return CLSIDFromProgID(u"Brimvel.Greeter", clsid); };
    CLSID found;
    // The class is in the table but has no registry keys yet, so it is not found.
    EXPECT_EQ(create(IID_IUnknown), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId(&found), REGDB_E_CLASSNOTREG);

    registerKeys();
    EXPECT_EQ(create(platform::com::iidOf<IGreeter>()), S_OK);
    // The class exists, but its object lacks this interface.
    EXPECT_EQ(create(kOtherIid), E_NOINTERFACE);
    ASSERT_EQ(progId(&found), S_OK);
    EXPECT_EQ(found, kClsid);
    Greeter outer;
    void* object = nullptr;
    // A non-null outer asks for aggregation, which this class refuses, leaving object null.
    EXPECT_EQ(CoCreateInstance(kClsid, static_cast<IGreeter*>(&outer), CLSCTX_ALL, IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);

    removeKeys();
    EXPECT_EQ(create(IID_IUnknown), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(progId(&found), REGDB_E_CLASSNOTREG);

    // Keys without a class in the table are no class either.
    registerKeys();
    platform::com::unregisterClass(kClsid);
    EXPECT_EQ(create(IID_IUnknown), REGDB_E_CLASSNOTREG);
}

TEST(Com, GuidTextRoundTrips) {
    constexpr CLSID id{0x0B5E3F10, 0x77A4, 0x4C61, {0x8F, 0x2E, 0x1D, 0x9C, 0x0A, 0x6B, 0x5E, 0x42}};
    char16_t text[39];
    // 39 char16_t means 38 characters in braces plus the terminator; a 38-character buffer is too
    // small and yields 0.
    ASSERT_EQ(StringFromGUID2(id, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{0B5E3F10-77A4-4C61-8F2E-1D9C0A6B5E42}");
    EXPECT_EQ(StringFromGUID2(id, text, 38), 0);
    CLSID back;
    ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
    EXPECT_EQ(back, id);
    // Each bad text differs in one way: empty, no braces, a short last group, a trailing
    // character, a missing hyphen.
    for (const char16_t* bad : {u"", u"0B5E3F10-77A4-4C61-8F2E-1D9C0A6B5E42", u"{0B5E3F10-77A4-4C61-8F2E-1D9C0A6B5E4}",
                                u"{0B5E3F10-77A4-4C61-8F2E-1D9C0A6B5E42}x", u"{0B5E3F10-77A4-4C61-8F2E1D9C0A6B5E42}"})
        EXPECT_EQ(CLSIDFromString(bad, &back), CO_E_CLASSSTRING);
    // Win32 code 5 maps to E_ACCESSDENIED, and 0 stays S_OK.
    EXPECT_EQ(HRESULT_FROM_WIN32(5), E_ACCESSDENIED);
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
}

}  // namespace
