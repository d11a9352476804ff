/*
 * Tests how the MAPI library is found and loaded. FindMailClients and GetMapiDllPath read
 * mail-client entries under the machine registry. CMapi32Lib loads one library and registers it
 * for the process, and IMapi32Lib forwards each MAPI call to the registered library's function
 * pointers. The helpers write registry values and read the error log back line by line. The
 * fixture clears the log and resets the simulated modules around each test, so every test starts
 * with an empty log and no registered library.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "outlook/Mapi32Lib.h"
#include "outlook/OutlookErrors.h"
#include "platform/registry/Registry.h"
#include "shared/Paths.h"
#include "support/ChildProcess.h"
#include "support/OutlookSim.h"

namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kMailKey = u"SOFTWARE\\Clients\\Mail";
constexpr const char16_t* kMessagingKey = u"SOFTWARE\\Microsoft\\Windows Messaging Subsystem";
constexpr const char16_t* kMapiAppsKey = u"SOFTWARE\\Microsoft\\Windows Messaging Subsystem\\MSMapiApps";

// Splits the error log at each newline. Text after the last newline is dropped, so every logged
// line is expected to end with one.
std::vector<CString> errorLines() {
    std::vector<CString> lines;
    const CString text = getOutlookErrorsText();
    int start = 0;
    for (int end = text.Find(u'\n'); end >= 0; end = text.Find(u'\n', start)) {
        lines.push_back(text.Mid(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Creates the key if it is missing; with a null name only the key is made. The byte size includes
// the terminating null, as REG_SZ data does.
void setString(const std::u16string& path, const char16_t* name, const std::u16string& value, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (name)
        RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

// An empty dllPath creates the client's key with no DLLPathEx value.
void addClient(const std::u16string& name, const std::u16string& dllPath, DWORD type = REG_SZ) {
    const std::u16string key = std::u16string(kMailKey) + u"\\" + name;
    if (dllPath.empty())
        setString(key, nullptr, {});
    else
        setString(key, u"DLLPathEx", dllPath, type);
}

// The program's MSMapiApps entry, or nothing.
std::optional<std::u16string> mapiAppsEntry() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMapiAppsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    // The reported size leaves one zeroed unit at the end, so the result stays terminated even if
    // the stored data lacks a null. A longer value makes the query fail and gives nothing.
    char16_t data[64] = {};
    DWORD size = sizeof data - sizeof(char16_t);
    DWORD type = 0;
    // Entries are keyed by the running executable's file name.
    const CString name = extractFileName(getModulePath());
    const LONG error = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (error != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    return std::u16string(data);
}

class Mapi32Library : public testsupport::OutlookSimTest {
protected:
    void SetUp() override {
        clearOutlookErrors();
    }
    void TearDown() override {
        platform::modules::resetModules();
        clearOutlookErrors();
        testsupport::OutlookSimTest::TearDown();
    }
};

using Clients = std::vector<std::pair<std::u16string, std::u16string>>;

Clients found() {
    Clients clients;
    for (const MailClientEntry& entry : CMapi32Lib::FindMailClients())
        clients.emplace_back(entry.clientName.str(), entry.dllPath.str());
    return clients;
}

TEST_F(Mapi32Library, WithoutMailClientsTheMessagingSubsystemDecides) {
    // With no client keys nothing is listed and mapi32.dll is used. Setting MAPIX to "1" adds a
    // "Default" client backed by mapi32.dll, and "0" removes it again.
    EXPECT_EQ(found(), Clients{});
    EXPECT_EQ(CMapi32Lib::GetMapiDllPath(), u"mapi32.dll");

    setString(kMessagingKey, u"MAPIX", u"1");
    EXPECT_EQ(found(), (Clients{{u"Default", u"mapi32.dll"}}));
    EXPECT_EQ(CMapi32Lib::GetMapiDllPath(), u"mapi32.dll");

    setString(kMessagingKey, u"MAPIX", u"0");
    EXPECT_EQ(found(), Clients{});
}

TEST_F(Mapi32Library, OutlooksLibraryIsChosenBeforeOtherClients) {
    addClient(u"A", u"/opt/a/amapi.dll");
    // Another client's library is used while no Outlook entry exists. Once Outlook's entry is
    // present it wins even though FindMailClients lists it second, and no MSMapiApps entry is
    // written.
    EXPECT_EQ(CMapi32Lib::GetMapiDllPath(), u"/opt/a/amapi.dll") << "only A";
    addClient(u"Microsoft Outlook", u"C:\\Office\\olmapi32.dll");
    EXPECT_EQ(found(), (Clients{{u"A", u"/opt/a/amapi.dll"}, {u"Microsoft Outlook", u"C:\\Office\\olmapi32.dll"}}));
    EXPECT_EQ(CMapi32Lib::GetMapiDllPath(), u"C:\\Office\\olmapi32.dll");
    EXPECT_FALSE(mapiAppsEntry());
}

TEST_F(Mapi32Library, ExpandablePathsAreExpanded) {
    testsupport::ScopedEnv folder("BRIMVEL_MAPI_FOLDER", "/opt/mail");
    // REG_EXPAND_SZ paths have their environment references expanded before use.
    addClient(u"Microsoft Outlook", u"%BRIMVEL_MAPI_FOLDER%/olmapi32.dll", REG_EXPAND_SZ);
    EXPECT_EQ(CMapi32Lib::GetMapiDllPath(), u"/opt/mail/olmapi32.dll");
}

// The MSMapiApps key is created first. When the Outlook client has no library path, the program
// lists its executable under that key with the value "Microsoft Outlook", and mapi32.dll is used.
TEST_F(Mapi32Library, OutlookWithoutALibraryListsTheProgramAsAMapiApplication) {
    setString(kMapiAppsKey, nullptr, {});
    addClient(u"A", u"/opt/a/amapi.dll");
    addClient(u"Microsoft Outlook", {});
    EXPECT_EQ(found(), (Clients{{u"A", u"/opt/a/amapi.dll"}, {u"Microsoft Outlook", u"mapi32.dll"}}));
    EXPECT_EQ(mapiAppsEntry(), u"Microsoft Outlook");
    EXPECT_EQ(CMapi32Lib::GetMapiDllPath(), u"mapi32.dll");
}

TEST_F(Mapi32Library, WithoutWriteAccessNothingIsListedAndAnotherClientIsChosen) {
    if (const std::string reason = testsupport::testUserUnavailableReason(); !reason.empty()) GTEST_SKIP() << reason;
    setString(kMapiAppsKey, nullptr, {});
    addClient(u"A", u"/opt/a/amapi.dll");
    addClient(u"Microsoft Outlook", {});
    // Group and others keep only search access to the simulated tree's root and its system folder,
    // so the other user cannot write there.
    const auto searchable = fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(sim.tree().root(), searchable);
    fs::permissions(sim.tree() / "system", searchable);
    // Runs in a child process as another user and reports through the exit code: 0 means client A
    // was chosen and no MSMapiApps entry was written.
    const auto result = testsupport::runAsTestUser([] {
        const bool chose = CMapi32Lib::GetMapiDllPath() == u"/opt/a/amapi.dll";
        _exit(chose && !mapiAppsEntry() ? 0 : 1);
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(mapiAppsEntry());
}

TEST_F(Mapi32Library, LibraryIsLoadedByTheLastComponentOfItsPathAndServesMapi) {
    // With plain mapi32.dll absent, a successful logon shows the library was loaded by its last
    // path component, OLMAPI32.DLL.
    platform::modules::setModuleAbsent(u"mapi32.dll", true);
    addClient(u"Microsoft Outlook", u"C:\\Program Files\\Office\\OLMAPI32.DLL");
    sim.createProfile();
    CMapi32Lib library;
    IMapi32Lib mapi;
    MAPIINIT_0 init{0, MAPI_MULTITHREAD_NOTIFICATIONS};
    EXPECT_EQ(mapi.MAPIInitialize(&init), S_OK);
    IMAPISession* session = nullptr;
    EXPECT_EQ(mapi.MAPILogonEx(0, nullptr, nullptr, 0x0010806A, &session), S_OK);
    if (session) {
        session->Logoff(0, 0, 0);
        session->Release();
    }
    EXPECT_EQ(errorLines(), std::vector<CString>{});
    EXPECT_TRUE(library.Shutdown());
}

CString hexOf(HMODULE module, const char* name) {
    // Formats a function's address in lowercase hex, the form the load-failure log uses for each
    // pointer.
    return FormatString(u"%x", reinterpret_cast<uintptr_t>(GetProcAddress(module, name)));
}

TEST_F(Mapi32Library, AMissingEntryPointIsListedAndTheLibraryIsNotRegistered) {
    // One missing decorated symbol fails the whole load. The log gives the missing name, then
    // every pointer with 0 for the missing one, then the library-load failure.
    platform::modules::setSymbolMissing(u"mapi32.dll", "HrGetOneProp@12", true);
    const HMODULE reference = LoadLibraryW(u"mapi32.dll");
    std::vector<CString> expected = {
        u"[ CMapi32Lib::GetProcAddress ] can't load proc, name = ",
        u"HrGetOneProp@12",
        u"[ CMapi32Lib::LoadMAPIFunctions ] can't load all MAPI functions, pointers: <hr>",
        u"m_pfnMAPIInitialize         = " + hexOf(reference, "MAPIInitialize") + u" <hr>",
        u"m_pfnMAPILogonEx            = " + hexOf(reference, "MAPILogonEx") + u" <hr>",
        u"m_pfnFreeProws              = " + hexOf(reference, "FreeProws@4") + u" <hr>",
        u"m_pfnHrGetOneProp           = 0 <hr>",
        u"m_pfnHrSetOneProp           = " + hexOf(reference, "HrSetOneProp@8") + u" <hr>",
        u"m_pfnHrAllocAdviseSink      = " + hexOf(reference, "HrAllocAdviseSink@12") + u" <hr>",
        u"m_pfnMAPIFreeBuffer         = " + hexOf(reference, "MAPIFreeBuffer") + u" <hr>",
        u"m_pfnHrValidateIPMSubtree   = " + hexOf(reference, "HrValidateIPMSubtree@20") + u" <hr>",
        u"m_pfnHrQueryAllRows\t\t\t= " + hexOf(reference, "HrQueryAllRows@24") + u" <hr>",
        u"[ CMapi32Lib::Initialize ] can't load library: path=mapi32.dll",
    };
    // The reference handle only supplies the expected addresses, and it is freed before the
    // library under test loads the module.
    FreeLibrary(reference);
    CMapi32Lib library;
    EXPECT_EQ(errorLines(), expected);

    clearOutlookErrors();
    // A failed load registers no library, so IMapi32Lib logs a null library pointer and returns
    // E_FAIL.
    EXPECT_EQ(IMapi32Lib().MAPIInitialize(nullptr), E_FAIL) << "not registered";
    EXPECT_EQ(errorLines(),
              (std::vector<CString>{u"[ IMapi32Lib::MAPIInitialize ]", u"m_pLibrary member pointer is NULL"}));

    clearOutlookErrors();
    // Shutdown still returns true because it frees the module it loaded, but it logs that no
    // registered object was found. A second call returns false.
    EXPECT_TRUE(library.Shutdown()) << "its own library is freed";
    EXPECT_EQ(errorLines(), std::vector<CString>{u"[ CMapi32Lib::Shutdown ] wrong using pattern, object not found"});
    EXPECT_FALSE(library.Shutdown()) << "and only once";
}

// When the module cannot be loaded, every IMapi32Lib method logs its name and a null-library line.
// Each one that returns an HRESULT gives E_FAIL, and FreeProws, which returns nothing, still logs.
TEST_F(Mapi32Library, AnAbsentLibraryLeavesEveryCallFailing) {
    platform::modules::setModuleAbsent(u"mapi32.dll", true);
    CMapi32Lib library;
    EXPECT_EQ(errorLines(), std::vector<CString>{u"[ CMapi32Lib::Initialize ] can't load library: path=mapi32.dll"});
    clearOutlookErrors();

    IMapi32Lib mapi;
    LPSPropValue value = nullptr;
    IMAPISession* session = nullptr;
    IMAPIAdviseSink* sink = nullptr;
    LPSRowSet rows = nullptr;
    EXPECT_EQ(mapi.MAPIInitialize(nullptr), E_FAIL);
    EXPECT_EQ(mapi.MAPILogonEx(0, nullptr, nullptr, 0, &session), E_FAIL);
    mapi.FreeProws(nullptr);
    EXPECT_EQ(mapi.HrGetOneProp(nullptr, PR_DISPLAY_NAME_W, &value), E_FAIL);
    EXPECT_EQ(mapi.HrSetOneProp(nullptr, nullptr), E_FAIL);
    EXPECT_EQ(mapi.HrAllocAdviseSink(nullptr, nullptr, &sink), E_FAIL);
    EXPECT_EQ(mapi.MAPIFreeBuffer(nullptr), E_FAIL);
    EXPECT_EQ(mapi.HrValidateIPMSubtree(nullptr, MAPI_FULL_IPM_TREE, nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(mapi.HrQueryAllRows(nullptr, nullptr, nullptr, nullptr, 0, &rows), E_FAIL);
    std::vector<CString> expected;
    for (const char16_t* name : {u"MAPIInitialize", u"MAPILogonEx", u"FreeProws", u"HrGetOneProp", u"HrSetOneProp",
                                 u"HrAllocAdviseSink", u"MAPIFreeBuffer", u"HrValidateIPMSubtree", u"HrQueryAllRows"}) {
        expected.push_back(u"[ IMapi32Lib::" + CString(name) + u" ]");
        expected.push_back(u"m_pLibrary member pointer is NULL");
    }
    EXPECT_EQ(errorLines(), expected);
    EXPECT_FALSE(library.Shutdown());
}

// Only the first CMapi32Lib registers. The second logs a usage error but calls still reach the
// first one's library, and its Shutdown returns false and leaves that library working.
TEST_F(Mapi32Library, ASecondOwnerRunsOnTheFirstOnesLibraryAndItsShutdownLeavesItAlone) {
    CMapi32Lib first;
    EXPECT_EQ(errorLines(), std::vector<CString>{});
    CMapi32Lib second;
    EXPECT_EQ(errorLines(),
              std::vector<CString>{u"[ CMapi32Lib::Initialize ] wrong using pattern, one object already exists"});
    clearOutlookErrors();
    EXPECT_EQ(IMapi32Lib().MAPIInitialize(nullptr), S_OK);

    EXPECT_FALSE(second.Shutdown());
    EXPECT_EQ(IMapi32Lib().MAPIInitialize(nullptr), S_OK) << "the first library still works";
    EXPECT_EQ(errorLines(), std::vector<CString>{});

    IMapi32Lib stale;
    EXPECT_TRUE(first.Shutdown());
    // A handle made before the first owner shuts down fails with a null function pointer instead
    // of a null library pointer.
    EXPECT_EQ(stale.MAPIInitialize(nullptr), E_FAIL) << "a handle made before the shutdown";
    EXPECT_EQ(errorLines(), (std::vector<CString>{u"[ IMapi32Lib::MAPIInitialize ]", u"function pointer is NULL"}));
    clearOutlookErrors();
    EXPECT_FALSE(first.Shutdown()) << "freed once";
    EXPECT_EQ(errorLines(), std::vector<CString>{u"[ CMapi32Lib::Shutdown ] wrong using pattern, object not found"});
}

}  // namespace
