/*
 * Tests the module registry behind LoadLibraryW and GetProcAddress. A module registered with an
 * export table loads by its bare name or by any path whose last component matches, case ignored.
 * GetProcAddress sets ERROR_PROC_NOT_FOUND for names not in the table. Unregistering under any
 * casing makes loads fail with ERROR_MOD_NOT_FOUND, while built-in modules stay.
 */
#include <gtest/gtest.h>

#include "platform/LastError.h"
#include "platform/Modules.h"

namespace {

// Returns a known value, so a call through the resolved pointer proves it reached the registered
// function.
int answer() {
    return 42;
}

TEST(Modules, RegisteredModuleLoadsByNameOrPathUntilUnregistered) {
    platform::modules::registerModule(u"mapi32.dll", {{"MAPIInitialize", reinterpret_cast<FARPROC>(&answer)}});
    for (const char16_t* name : {u"C:\\x\\MAPI32.dll", u"/opt/x/mapi32.DLL", u"MAPI32.DLL", u"Mapi32.dll"}) {
        SCOPED_TRACE(CString(name).toUtf8());
        HMODULE module = LoadLibraryW(name);
        ASSERT_NE(module, nullptr);
        const FARPROC symbol = GetProcAddress(module, "MAPIInitialize");
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(reinterpret_cast<int (*)()>(symbol)(), 42);
        EXPECT_EQ(GetProcAddress(module, "MAPIUninitialize"), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
        EXPECT_TRUE(FreeLibrary(module));
    }
    // Folders of a path play no part, but the last component must be the name.
    EXPECT_EQ(LoadLibraryW(u"/opt/mapi32.dll/other.dll"), nullptr);
    platform::modules::unregisterModule(u"MAPI32.DLL");
    for (const char16_t* name : {u"C:\\x\\MAPI32.dll", u"/opt/x/mapi32.DLL", u"mapi32.dll"}) {
        EXPECT_EQ(LoadLibraryW(name), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    }
    // The built-in modules are still there.
    HMODULE vss = LoadLibraryW(u"C:\\Windows\\System32\\vssapi.dll");
    EXPECT_NE(vss, nullptr);
    FreeLibrary(vss);
}

}  // namespace
