// The module's object map, its cached class factories and the lock count
// that decides whether the library may be unloaded.
#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "shellext/ShellExtensionIds.h"
#include "shellext/ShellExtensionModule.h"

namespace {

using shellext::CShellExtensionModule;

// Stands in for an object of one of the four classes, so the module is
// tested apart from them: it holds the module while it lives.
class TestShellObject final : public IUnknown, private shellext::ModuleLock {
public:
    // Only IUnknown is answered; the out pointer is cleared first so a failing call never leaves a
    // stale value behind.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        *object = nullptr;
        if (iid != IID_IUnknown) return E_NOINTERFACE;
        AddRef();
        *object = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    // Deleting at zero also ends the ModuleLock base, which is what brings the module's lock count
    // back down.
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // The object starts with one reference, QueryInterface adds a second, and Release drops the
    // first, so on success the caller holds the only reference and on failure the object is
    // deleted.
    static HRESULT create(REFIID iid, void** object) {
        auto* made = new TestShellObject();
        const HRESULT result = made->QueryInterface(iid, object);
        made->Release();
        return result;
    }
    // Throws so a test can check that the factory turns bad_alloc into E_OUTOFMEMORY.
    static HRESULT outOfMemory(REFIID, void**) { throw std::bad_alloc(); }

private:
    // Starts at 1 for the creator's own reference.
    std::atomic<ULONG> references_{1};
};

class ShellExtensionModule : public ::testing::Test {
protected:
    // The module is a single shared instance, so a creator set by one test would otherwise leak
    // into the next; tests expect ShlMenu to start without one.
    void TearDown() override { module().setClassCreator(shellext::CLSID_ShlMenu, nullptr); }

    static CShellExtensionModule& module() { return CShellExtensionModule::instance(); }
    // Uses EXPECT because ASSERT cannot be used in a function returning a value; on failure the
    // returned pointer is null.
    static CComPtr<IClassFactory> factoryOf(REFCLSID clsid) {
        CComPtr<IClassFactory> factory;
        EXPECT_EQ(module().GetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        return factory;
    }
};

// texts and ids follow the map's order, and the loop runs over map.size(), so it indexes past
// these four-entry arrays if the map ever grows. The mixed-case "409f" is kept exactly as the
// registry text.
TEST_F(ShellExtensionModule, TheObjectMapHoldsTheFourClassesAsTheRegistryWritesThem) {
    const auto& map = CShellExtensionModule::objectMap();
    const char16_t* const texts[] = {
        u"{B75087FC-8B83-410C-8F17-B23EB196C565}", u"{1D477666-2023-442C-BCE8-FEAAB1D6FC20}",
        u"{F251050B-FCD3-409f-9729-E76618297632}", u"{CFF5A1C1-18DA-4832-9D63-5B844BB45872}"};
    const CLSID ids[] = {shellext::CLSID_ShlMenu, shellext::CLSID_ShellOverlayIconHandler,
                         shellext::CLSID_ShellOverlayIconHandler2, shellext::CLSID_BrimvelCopyHook};
    for (size_t i = 0; i < map.size(); ++i) {
        EXPECT_EQ(std::u16string(map[i].clsidText), texts[i]);
        CLSID parsed{};
        ASSERT_EQ(CLSIDFromString(map[i].clsidText, &parsed), S_OK);
        EXPECT_TRUE(parsed == ids[i]);
        EXPECT_TRUE(map[i].clsid == ids[i]);
    }
}

TEST_F(ShellExtensionModule, AnUnknownClassHasNoFactory) {
    const CLSID unknown{0x953DA4E2, 0x76F9, 0x436F, {0xB1, 0x46, 0xE3, 0x65, 0xBD, 0x53, 0x4D, 0xD7}};
    // A non-null sentinel shows the call really cleared the out pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(module().GetClassObject(unknown, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ShellExtensionModule, EachFactoryIsMadeOnceAndAnswersItsInterfaces) {
    for (const auto& entry : CShellExtensionModule::objectMap()) {
        CComPtr<IClassFactory> first = factoryOf(entry.clsid);
        CComPtr<IClassFactory> second = factoryOf(entry.clsid);
        // Equal pointers show the factory was cached rather than made per call.
        EXPECT_EQ(static_cast<IClassFactory*>(first), static_cast<IClassFactory*>(second)) << entry.className;
    }
    CComPtr<IClassFactory> factory = factoryOf(shellext::CLSID_BrimvelCopyHook);
    void* object = reinterpret_cast<void*>(1);
    // The factory answers only its own interfaces, both when queried directly and through
    // GetClassObject.
    EXPECT_EQ(factory->QueryInterface(shellext::IID_IBrimvelObject, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(module().GetClassObject(shellext::CLSID_BrimvelCopyHook, shellext::IID_IBrimvelObject, &object),
              E_NOINTERFACE);
}

TEST_F(ShellExtensionModule, FactoriesMakeNothingWithoutTheirClassOrForAnOuterObject) {
    CComPtr<IClassFactory> factory = factoryOf(shellext::CLSID_ShlMenu);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    module().setClassCreator(shellext::CLSID_ShlMenu, &TestShellObject::create);
    // Passed as an outer object only to trigger the aggregation refusal.
    TestShellObject outer;
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(&outer), IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
    module().setClassCreator(shellext::CLSID_ShlMenu, &TestShellObject::outOfMemory);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object), E_OUTOFMEMORY);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ShellExtensionModule, TheLibraryStaysWhileAnObjectLivesOrTheServerIsLocked) {
    ASSERT_EQ(module().CanUnloadNow(), S_OK);
    module().setClassCreator(shellext::CLSID_ShlMenu, &TestShellObject::create);
    CComPtr<IClassFactory> factory = factoryOf(shellext::CLSID_ShlMenu);
    // Holding a factory adds nothing to the lock count; only live objects and LockServer do.
    EXPECT_EQ(module().GetLockCount(), 0) << "a factory alone holds nothing";

    IUnknown* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
    EXPECT_EQ(module().GetLockCount(), 1);
    EXPECT_EQ(module().CanUnloadNow(), S_FALSE);
    object->Release();
    EXPECT_EQ(module().GetLockCount(), 0);
    EXPECT_EQ(module().CanUnloadNow(), S_OK);

    // LockServer(TRUE) keeps the library loaded with no object alive, and LockServer(FALSE) undoes
    // it.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(module().CanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(module().CanUnloadNow(), S_OK);
}

}  // namespace
