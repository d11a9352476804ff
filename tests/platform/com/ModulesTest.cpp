/*
 * Tests the module loader's built-in libraries. They are found by file name whatever the folder or
 * letter case, and they expose only the symbols in their tables. They give the same function
 * addresses however they are loaded. A simulated mail client adds a library path of its own that
 * resolves to the same MAPI table. Module switches mark whole libraries absent until resetModules.
 */
#include <gtest/gtest.h>

#include "platform/com/Modules.h"
#include "platform/errors/LastError.h"
#include "platform/mail/mapi/Mapi32.h"
#include "support/OutlookSim.h"

namespace {

TEST(Modules, BuiltInModulesLoadByNameOrPath) {
    // The symbol table is the reference: loading under any accepted name must resolve to this same
    // address.
    const FARPROC logon = platform::mapi::mapi32Symbols().at("MAPILogonEx");
    const struct {
        const char16_t* name;
        const char* symbol;
    } cases[] = {
        {u"C:\\x\\MAPI32.dll", "MAPILogonEx"},
        {u"/opt/x/mapi32.DLL", "MAPILogonEx"},
        {u"Mapi32.dll", "MAPILogonEx"},
        {u"C:\\Windows\\System32\\vssapi.dll", "?CreateVssBackupComponents@@YGJPAPAVIVssBackupComponents@@@Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.name).toUtf8());
        const HMODULE module = LoadLibraryW(c.name);
        ASSERT_NE(module, nullptr);
        EXPECT_NE(GetProcAddress(module, c.symbol), nullptr);
        // A symbol the library does not define gives null and sets ERROR_PROC_NOT_FOUND.
        EXPECT_EQ(GetProcAddress(module, "MAPIUninitialize"), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
        EXPECT_TRUE(FreeLibrary(module));
    }
    const HMODULE mapi = LoadLibraryW(u"mapi32.dll");
    EXPECT_EQ(GetProcAddress(mapi, "MAPILogonEx"), logon);
    FreeLibrary(mapi);
    // Folders of a path play no part, but the last component must be the name.
    for (const char16_t* name : {u"/opt/mapi32.dll/other.dll", u"msmapi32.dll"}) {
        SCOPED_TRACE(CString(name).toUtf8());
        // The first name has mapi32.dll only as a folder, and the second only ends with it, so
        // neither matches.
        EXPECT_EQ(LoadLibraryW(name), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    }
}

class MailClientModule : public testsupport::OutlookSimTest {
protected:
    void TearDown() override {
        // Module switches are global, so they are cleared here to keep one test's absent libraries
        // out of the next.
        platform::modules::resetModules();
        OutlookSimTest::TearDown();
    }
};

// Outlook names its MAPI library by a path of its own ("...\msmapi32.dll").
TEST_F(MailClientModule, TheLibraryAMailClientNamesIsMapiAndAbsentOnlyByItsOwnName) {
    const CString path = u"C:\\Program Files\\Common Files\\System\\MSMAPI\\1033\\MSMAPI32.DLL";
    EXPECT_EQ(LoadLibraryW(path), nullptr) << "no mail client names it yet";
    // Once the client is installed its path loads even with mapi32.dll marked absent, so that path
    // is not looked up through that name.
    sim.installOutlook(12);
    platform::modules::setModuleAbsent(u"mapi32.dll", true);
    const HMODULE module = LoadLibraryW(path);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "HrQueryAllRows@24"), platform::mapi::mapi32Symbols().at("HrQueryAllRows@24"));
    FreeLibrary(module);

    // Only marking the path's own file name absent makes it fail.
    platform::modules::setModuleAbsent(u"MSMAPI32.dll", true);
    EXPECT_EQ(LoadLibraryW(path), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
