/*
 * Exercises MapiOutlookData against a simulated Outlook profile and MAPI layer: logging on and
 * off, attaching a temporary store file as a service named "Brimvel" and removing it, falling back
 * between store providers, clearing leftover and broken services, waiting for the service id from
 * a notification, and freeing a store file another process holds. Faults are injected by name
 * through sim.armFault with once, always or times rules, and each test compares the logged error
 * lines from errorLines() with the exact expected text. The MapiOutlookDataTest fixture owns a
 * manual clock whose ticks show how long the code waited. A SessionData subclass makes the
 * protected state readable, and helpers read the default profile's services back. Threaded tests
 * swap in a clock that times out at once or run a churning thread, to check that late
 * notifications never change state or reach destroyed objects.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "OutlookErrorLines.h"
#include "outlook/MapiOutlookData.h"
#include "outlook/OutlookErrors.h"
#include "outlook/OutlookPstFiles.h"
#include "platform/com/Modules.h"
#include "platform/mail/pst/OutlookHost.h"
#include "platform/registry/Registry.h"
#include "platform/shell/SearchIndex.h"
#include "platform/time/Clock.h"
#include "shared/MapiIndexingSuspender.h"
#include "shared/TempFiles.h"
#include "support/ChildProcess.h"
#include "support/ManualClock.h"
#include "support/OutlookSim.h"

namespace {

using platform::faults::Rule;
using namespace platform::pst;

using outlooktest::errorLines;

// Re-exports protected members so tests can read and change the session, target store and the ids
// that AddStore records; the base gets nullptr as its only argument.
class SessionData : public mapi::MapiOutlookData {
public:
    SessionData() : MapiOutlookData(nullptr) {}

    using MapiOutlookData::m_ansiStore;
    using MapiOutlookData::m_newStoreEntryId;
    using MapiOutlookData::m_pSession;
    using MapiOutlookData::m_pTargetStore;
    using MapiOutlookData::m_serviceUid;
    using MapiOutlookData::m_statusPrefix;
};

// One service of the default profile as read back from the profile; each string stays empty when
// its property is absent.
struct Service {
    ServiceUid uid{};
    std::string provider;
    std::u16string displayName;
    std::string path;
};

// Lists the default profile's services in profile order, or returns an empty list when there is no
// default profile; std::get throws if a property holds another type than expected.
std::vector<Service> services() {
    std::vector<Service> out;
    const auto profile = MailProfile::defaultProfile();
    if (!profile) return out;
    for (const MailService& s : profile->services()) {
        Service service{s.uid, {}, {}, {}};
        if (const auto it = s.properties.find(PR_SERVICE_NAME_A); it != s.properties.end())
            service.provider = std::get<std::string>(it->second);
        if (const auto it = s.properties.find(PR_DISPLAY_NAME_W); it != s.properties.end())
            service.displayName = std::get<std::u16string>(it->second);
        if (const auto it = s.properties.find(PR_PST_PATH_A); it != s.properties.end())
            service.path = std::get<std::string>(it->second);
        out.push_back(std::move(service));
    }
    return out;
}

std::vector<std::u16string> displayNames() {
    std::vector<std::u16string> names;
    for (const Service& s : services()) names.push_back(s.displayName);
    return names;
}

// False for an empty id; otherwise compares the first uid.size() bytes of id with the profile's
// service uid.
bool sameUid(const MapiUID& id, const ServiceUid& uid) {
    return !id.IsEmpty() && std::equal(uid.begin(), uid.end(), id.Bytes());
}

class MapiOutlookDataTest : public testsupport::OutlookSimTest {
protected:
    void SetUp() override {
        clearOutlookErrors();
    }
    // The object is destroyed before modules are reset, so its session goes while the library is
    // still present; errors are cleared last so the next test starts with none.
    void TearDown() override {
        data.reset();
        platform::modules::resetModules();
        clearOutlookErrors();
        testsupport::OutlookSimTest::TearDown();
    }

    // Replaces any earlier object; EXPECT rather than ASSERT lets the test go on and fail later on
    // its own checks.
    SessionData& logOn() {
        data = std::make_unique<SessionData>();
        EXPECT_TRUE(data->LogonMAPI());
        return *data;
    }

    // A store file name in the program's temporary folder, with no file yet.
    CString temporaryPst() {
        const CString path = GetTempPstName();
        // Any file left by an earlier test is removed, so AddStore always creates the store
        // afresh.
        std::filesystem::remove(path.toUtf8());
        return path;
    }

    // After every step: the stores table is never left advised.
    void expectNoAdvise() { EXPECT_EQ(sim.counters().adviseConnections, 0) << "the stores table is still advised"; }

    // Points the cache folder into the simulation's tree for the life of the fixture.
    const testsupport::ScopedEnv cache{"XDG_CACHE_HOME", (sim.tree() / "cache").string()};
    // Its ticks count only the time the code under test waits or sleeps, so zero means no wait
    // happened; later tests read 10000 for a notification time-out.
    testsupport::ManualClock clock;
    std::unique_ptr<SessionData> data;
};

TEST_F(MapiOutlookDataTest, LogsOnOnceAndOffAlwaysLettingTheSessionGo) {
    sim.createProfile();
    SessionData& d = logOn();
    EXPECT_EQ(d.m_statusPrefix, u"Working with Outlook");
    EXPECT_TRUE(d.m_pSession);
    // A second logon while a session exists fails and logs "already initialized"; logging off with
    // no session only logs a line.
    EXPECT_FALSE(d.LogonMAPI());
    d.LogoffMAPI(0);
    EXPECT_FALSE(d.m_pSession);
    d.LogoffMAPI(0);

    ASSERT_TRUE(d.LogonMAPI());
    // The session pointer is released even when MAPI's logoff fails (0x80004005), and a failed
    // logon (0x80040111) leaves no session behind.
    sim.armFault("MAPI.Logoff", Rule::once(MAPI_E_CALL_FAILED));
    d.LogoffMAPI(MAPI_LOGOFF_SHARED);
    EXPECT_FALSE(d.m_pSession) << "released though the logoff failed";

    sim.armFault("MAPI.Logon", Rule::once(MAPI_E_LOGON_FAILED));
    EXPECT_FALSE(d.LogonMAPI());
    EXPECT_FALSE(d.m_pSession);
    EXPECT_EQ(errorLines(), (std::vector<CString>{
                                u"[ MapiOutlookData::LogonMAPI ] session already initialized",
                                u"error: can't logoff NULL session",
                                u"error: can't logoff session, error = 0x80004005",
                                u"[ MapiOutlookData::LogonMAPI ] error: can't create session ( MAPILogonEx ), error "
                                u"code = 0x80040111",
                            }));
}

// Exports one registry root to a fresh file and returns the export's error code followed by the
// file's bytes, so a change in either shows up in the comparison.
std::string exported(const testsupport::OutlookSim& sim, const char* root) {
    const CString file = sim.path(std::string("export-") + root + ".reg");
    std::filesystem::remove(file.toUtf8());
    const LONG error = platform::registry::exportRegFile(file, CString(std::u16string(root, root + strlen(root))));
    std::ifstream in(file.toUtf8(), std::ios::binary);
    return std::to_string(error) + std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(MapiOutlookDataTest, WithoutProfileOrLibraryNothingInTheProfileChanges) {
    struct Case {
        const char* name;
        bool profile;
        bool library;
        std::vector<CString> logonLines;
    };
    const std::vector<Case> cases{
        {"no profile",
         false,
         true,
         {u"[ MapiOutlookData::LogonMAPI ] error: can't create session ( MAPILogonEx ), error code = 0x80040111"}},
        {"no library",
         true,
         false,
         {u"[ IMapi32Lib::MAPIInitialize ]", u"m_pLibrary member pointer is NULL",
          u"error: can't initialize MAPI, error code = 0x80004005"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::OutlookSim own;
        if (c.profile) {
            own.createProfile();
            CString leftover;
            own.addStore(u"Brimvel", StoreFormat::Unicode, leftover);
            own.deleteStoreFile(leftover);
        }
        platform::modules::setModuleAbsent(u"mapi32.dll", !c.library);
        const std::string user = exported(own, "HKEY_CURRENT_USER");
        const std::string machine = exported(own, "HKEY_LOCAL_MACHINE");

        data = std::make_unique<SessionData>();
        // Building the object loads nothing that logs, so the library's own lines appear only once
        // LogonMAPI runs.
        EXPECT_EQ(errorLines(), std::vector<CString>{}) << "the library's lines are dropped";
        EXPECT_FALSE(data->LogonMAPI());
        EXPECT_EQ(errorLines(), c.logonLines);
        clearOutlookErrors();
        data->RemoveGhostsFromOutlookProfile();
        // Ghost removal logs on for itself, so it repeats the logon lines, then logs off the null
        // session and adds that line.
        std::vector<CString> ghostLines = c.logonLines;
        ghostLines.push_back(u"error: can't logoff NULL session");
        EXPECT_EQ(errorLines(), ghostLines);
        EXPECT_FALSE(data->AddStore(own.path("mail/backup.pst")));
        EXPECT_FALSE(data->m_pSession);

        EXPECT_EQ(exported(own, "HKEY_CURRENT_USER"), user);
        EXPECT_EQ(exported(own, "HKEY_LOCAL_MACHINE"), machine);
        data.reset();
        clearOutlookErrors();
    }
}

// On success the profile gains a second service using the Unicode provider "MSUPST MS", named
// Brimvel, pointing at the file; the service uid and a 24-byte store entry id are kept and the
// store stays open.
TEST_F(MapiOutlookDataTest, AddStoreAttachesTheFileAsBrimvelAndRemoveStoreTakesItOut) {
    sim.createProfile();
    SessionData& d = logOn();
    const CString path = temporaryPst();
    ASSERT_TRUE(d.AddStore(path));
    expectNoAdvise();
    EXPECT_EQ(clock.ticks(), 0u) << "the notification came at once";
    EXPECT_EQ(errorLines(), std::vector<CString>{});
    EXPECT_EQ(d.m_ansiStore, 0);
    const std::vector<Service> added = services();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[1].provider, "MSUPST MS");
    EXPECT_EQ(added[1].displayName, u"Brimvel");
    EXPECT_EQ(added[1].path, path.toUtf8());
    EXPECT_TRUE(sameUid(d.m_serviceUid, added[1].uid));
    EXPECT_EQ(d.m_newStoreEntryId.Size(), 24u);
    ASSERT_TRUE(d.m_pTargetStore);
    EXPECT_EQ(sim.open(path)->format(), StoreFormat::Unicode);

    // The first deletion fails: the ids stay, so the second one tries again.
    sim.armFault("MAPI.DeleteMsgService", Rule::once(MAPI_E_CALL_FAILED));
    d.RemoveStore();
    EXPECT_FALSE(d.m_pTargetStore);
    EXPECT_EQ(services().size(), 2u);
    d.RemoveStore();
    EXPECT_EQ(displayNames(), std::vector<std::u16string>{u"Mailbox"});
    EXPECT_TRUE(sameUid(d.m_serviceUid, added[1].uid));
    d.RemoveStore();
    EXPECT_EQ(errorLines(), (std::vector<CString>{u"can't delete message service, error = 0x80004005",
                                                  u"can't delete message service, error = 0x8004010f"}));
    d.LogoffMAPI(0);
}

// The providers are tried in order "MSUPST MS", "MSPST MS", "INTERSTOR"; only the ANSI one gives
// an ANSI file. m_ansiStore is 1 in every case here, including the INTERSTOR one that yields a
// Unicode file.
TEST_F(MapiOutlookDataTest, MissingProvidersFallBackToTheAnsiOneThenFail) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, HRESULT>> missing;
        bool added;
        std::string provider;
        std::vector<CString> lines;
    };
    const std::vector<Case> cases{
        {"Unicode provider missing", {{"MSUPST MS", MAPI_E_NOT_FOUND}}, true, "MSPST MS", {}},
        {"Unicode and ANSI providers missing",
         {{"MSUPST MS", MAPI_E_NOT_FOUND}, {"MSPST MS", MAPI_E_NOT_FOUND}},
         true,
         "INTERSTOR",
         {}},
        {"all three missing",
         {{"MSUPST MS", MAPI_E_NO_SUPPORT}, {"MSPST MS", MAPI_E_CALL_FAILED}, {"INTERSTOR", MAPI_E_NOT_FOUND}},
         false,
         "",
         {u"[ MapiOutlookData::CreateService ] can't create new message service, error (unicode) = 0x80040102, "
          u"(ansi) = 0x8004010f",
          u"[ MapiOutlookData::AddStore ] can't create new 'MSUPST MS' service, IDS: , "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::OutlookSim own;
        own.createProfile();
        for (const auto& [provider, result] : c.missing)
            own.armFault("MAPI.Provider." + provider, Rule::always(result));
        SessionData& d = logOn();
        const CString path = temporaryPst();
        EXPECT_EQ(d.AddStore(path), c.added);
        expectNoAdvise();
        EXPECT_EQ(d.m_ansiStore, 1);
        EXPECT_EQ(errorLines(), c.lines);
        const std::vector<Service> now = services();
        ASSERT_EQ(now.size(), c.added ? 2u : 1u);
        if (c.added) {
            EXPECT_EQ(now[1].provider, c.provider);
            EXPECT_EQ(sim.open(path)->format(), c.provider == "MSPST MS" ? StoreFormat::Ansi : StoreFormat::Unicode);
            d.RemoveStore();
            EXPECT_EQ(services().size(), 1u);
        }
        d.LogoffMAPI(0);
        data.reset();
        clearOutlookErrors();
    }
}

// A service named exactly "Brimvel" left by an earlier object is deleted before the new one is
// made; names differing only in case or with more words stay, and the new service goes last with a
// new uid.
TEST_F(MapiOutlookDataTest, ALeftoverBrimvelServiceGoesBeforeTheNextOneIsMadeAndOtherSpellingsStay) {
    sim.createProfile();
    // A backup that never got to remove its service.
    logOn();
    ASSERT_TRUE(data->AddStore(temporaryPst()));
    const ServiceUid crashed = services().back().uid;
    data.reset();
    for (const char16_t* name : {u"brimvel", u"My BRIMVEL", u"Old Brimvel copy"}) {
        CString path;
        sim.addStore(name, StoreFormat::Unicode, path);
    }
    EXPECT_EQ(displayNames(),
              (std::vector<std::u16string>{u"Mailbox", u"Brimvel", u"brimvel", u"My BRIMVEL", u"Old Brimvel copy"}));

    SessionData& d = logOn();
    ASSERT_TRUE(d.AddStore(temporaryPst()));
    EXPECT_EQ(displayNames(), (std::vector<std::u16string>{u"Mailbox", u"brimvel", u"My BRIMVEL", u"Brimvel"}));
    EXPECT_NE(services().back().uid, crashed);
    EXPECT_TRUE(sameUid(d.m_serviceUid, services().back().uid));
    expectNoAdvise();

    // A failed deletion is reported with the id, and the next one is tried.
    d.m_pTargetStore.Release();
    CString other;
    sim.addStore(u"Brimvel", StoreFormat::Unicode, other);
    const std::vector<Service> before = services();
    sim.armFault("MAPI.DeleteMsgService", Rule::once(MAPI_E_CALL_FAILED));
    // The first deletion fails and is logged with its UID; cleanup goes on and removes the second,
    // so index 3 keeps its old uid.
    d.CleanupSession();
    MapiUID first;
    // The 16 uid bytes are wrapped in a MapiUID only to get the same hex text as the log line.
    first.Construct(16, before[3].uid.data());
    EXPECT_EQ(errorLines(),
              std::vector<CString>{u"[ MapiOutlookData::CleanupSession ] can't remove ghost Brimvel service, UID: " +
                                   first.ToHex()});
    EXPECT_EQ(displayNames(), (std::vector<std::u16string>{u"Mailbox", u"brimvel", u"My BRIMVEL", u"Brimvel"}));
    EXPECT_EQ(services()[3].uid, before[3].uid);
    d.LogoffMAPI(0);
}

// When the notification lacks the service uid, the code waits the full 10000 ticks and then finds
// the service in the service table by its path, logging nothing.
TEST_F(MapiOutlookDataTest, ANotificationWithoutTheServiceIdIsCompletedFromTheServiceTableAfterTenSeconds) {
    sim.createProfile();
    SessionData& d = logOn();
    sim.armFault("MAPI.Notify.NoServiceUid", Rule::once(MAPI_E_NOT_FOUND));
    const CString path = temporaryPst();
    ASSERT_TRUE(d.AddStore(path));
    EXPECT_EQ(clock.ticks(), 10000u);
    expectNoAdvise();
    EXPECT_TRUE(sameUid(d.m_serviceUid, services().back().uid));
    EXPECT_EQ(services().back().path, path.toUtf8());
    EXPECT_TRUE(d.m_pTargetStore);
    EXPECT_EQ(errorLines(), std::vector<CString>{});
    d.RemoveStore();
    EXPECT_EQ(services().size(), 1u);
    d.LogoffMAPI(0);
}

// In both cases CreateService fails after exactly 10000 ticks with an empty uid, yet the Brimvel
// service exists; RemoveStore has no uid to delete it by, and only CleanupSession's search by name
// removes it.
TEST_F(MapiOutlookDataTest, AServiceWhoseIdNeverComesIsLeftForTheNextCleanup) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Rule>> faults;
    };
    const std::vector<Case> cases{
        {"notification dropped", {{"MAPI.Notify", Rule::once(MAPI_E_CALL_FAILED)}}},
        {"no service id and no service table row",
         {{"MAPI.Notify.NoServiceUid", Rule::once(MAPI_E_NOT_FOUND)}, {"MAPI.QueryRows", Rule::always(E_FAIL)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::OutlookSim own;
        own.createProfile();
        SessionData& d = logOn();
        for (const auto& [point, rule] : c.faults) own.armFault(point, rule);
        const uint64_t start = clock.ticks();
        EXPECT_FALSE(d.CreateService());
        EXPECT_EQ(clock.ticks() - start, 10000u);
        expectNoAdvise();
        EXPECT_TRUE(d.m_serviceUid.IsEmpty());
        // Clearing all armed faults lets the later listing and cleanup run normally.
        platform::faults::reset();
        EXPECT_EQ(displayNames(), (std::vector<std::u16string>{u"Mailbox", u"Brimvel"}));
        d.RemoveStore();
        EXPECT_EQ(services().size(), 2u) << "nothing to remove it by";
        d.CleanupSession();
        EXPECT_EQ(displayNames(), std::vector<std::u16string>{u"Mailbox"});
        EXPECT_EQ(errorLines(), std::vector<CString>{});
        d.LogoffMAPI(0);
        data.reset();
    }
}

// If configuring the service or opening its store fails, AddStore deletes the service at once, so
// the profile is back to one service and exactly one line is logged.
TEST_F(MapiOutlookDataTest, ConfigureOrOpenFailingRemovesTheServiceAtOnce) {
    struct Case {
        const char* name;
        const char* point;
        CString line;
    };
    const std::vector<Case> cases{
        {"configure fails", "MAPI.ConfigureMsgService", u"can't configure service, error = 0x80004005"},
        {"open fails", "MAPI.OpenMsgStore", u"can't open message store, error = 0x80004005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::OutlookSim own;
        own.createProfile();
        SessionData& d = logOn();
        own.armFault(c.point, Rule::once(MAPI_E_CALL_FAILED));
        EXPECT_FALSE(d.AddStore(temporaryPst()));
        expectNoAdvise();
        EXPECT_FALSE(d.m_pTargetStore);
        EXPECT_EQ(displayNames(), std::vector<std::u16string>{u"Mailbox"});
        EXPECT_EQ(errorLines(), std::vector<CString>{c.line});
        d.LogoffMAPI(0);
        data.reset();
        clearOutlookErrors();
    }
}

TEST_F(MapiOutlookDataTest, EachStepWritesItsLineWhenMapiFails) {
    sim.createProfile();
    data = std::make_unique<SessionData>();
    SessionData& d = *data;
    // Without a session each of the three calls logs "not established"; FilterServices with no
    // input returns an empty list and adds no line.
    EXPECT_FALSE(d.CreateService());
    EXPECT_FALSE(d.ConfigureService(u"x.pst"));
    EXPECT_EQ(d.FilterServices({}), std::vector<MapiUID>{});
    d.CleanupSession();
    EXPECT_EQ(errorLines(), std::vector<CString>(3, u"error: mapi session was not established"));
    clearOutlookErrors();

    ASSERT_TRUE(d.LogonMAPI());
    // Four refusals cover the four calls that ask for IMsgServiceAdmin; ghost removal runs after
    // logoff, makes its own session, logs the error code as well, and releases that session.
    sim.armFault("MAPI.AdminServices", Rule::times(4, MAPI_E_NO_ACCESS));
    EXPECT_FALSE(d.CreateService());
    EXPECT_FALSE(d.ConfigureService(u"x.pst"));
    d.CleanupSession();
    d.LogoffMAPI(0);
    d.RemoveGhostsFromOutlookProfile();
    EXPECT_FALSE(d.m_pSession);
    EXPECT_EQ(
        errorLines(),
        (std::vector<CString>{
            u"[ MapiOutlookData::CreateService ] can't get IMsgServiceAdmin interface from session object",
            u"[ MapiOutlookData::ConfigureService ] can't get IMsgServiceAdmin interface from session object",
            u"[ MapiOutlookData::CleanupSession ] can't get IMsgServiceAdmin interface from session object",
            u"[ MapiOutlookData::RemoveGhostsFromOutlookProfile ] can't get IMsgServiceAdmin interface from session "
            u"object, error = 0x80070005",
        }));
    clearOutlookErrors();

    ASSERT_TRUE(d.LogonMAPI());
    ASSERT_TRUE(d.AddStore(temporaryPst()));
    // With column setting always failing, both CleanupSession and CollectMsuPstServices log and
    // the latter returns an empty list.
    sim.armFault("MAPI.SetColumns", Rule::always(MAPI_E_NO_SUPPORT));
    d.CleanupSession();
    CComPtr<IMsgServiceAdmin> admin;
    ASSERT_EQ(d.m_pSession->AdminServices(0, &admin), S_OK);
    EXPECT_EQ(d.CollectMsuPstServices(admin), std::vector<MapiUID>{});
    platform::faults::reset();
    sim.armFault("MAPI.AdminServices", Rule::once(MAPI_E_NO_ACCESS));
    // One refused admin request makes RemoveStore log and give up; after logoff it only logs that
    // there is no session.
    d.RemoveStore();
    d.LogoffMAPI(0);
    d.RemoveStore();
    EXPECT_EQ(errorLines(), (std::vector<CString>{
                                u"[ MapiOutlookData::CleanupSession ] can't set columns for services table",
                                u"[ MapiOutlookData::CollectMsuPstServices ] can't set table columns ( "
                                u"PR_SERVICE_NAME, PR_SERVICE_UID, PR_PST_PATH ), error = 0x80040102",
                                u"[ RemoveStore ] can't get IMsgServiceAdmin interface from session object",
                                u"error: mapi session was not established",
                            }));
    // The admin interface from the old session is released before logging on again; the final
    // cleanup removes the Brimvel service AddStore left.
    admin.Release();
    ASSERT_TRUE(d.LogonMAPI());
    d.CleanupSession();
    EXPECT_EQ(displayNames(), std::vector<std::u16string>{u"Mailbox"});
    d.LogoffMAPI(0);
}

// Ghost removal deletes only the program's services whose file is gone: the Brimvel whose file was
// deleted and "Personal Folders" in the temporary folder. "Old Archive" stays though its file is
// missing, and the Brimvel whose file exists stays.
TEST_F(MapiOutlookDataTest, GhostRemovalTakesOutOnlyTheProgramsOwnBrokenServices) {
    sim.createProfile();
    CString healthy;
    sim.addStore(u"Archive", StoreFormat::Unicode, healthy);
    CString unplugged;
    sim.addStore(u"Old Archive", StoreFormat::Unicode, unplugged);
    sim.deleteStoreFile(unplugged);

    // A backup that ended without removing its service; its file went.
    const CString crashedPath = temporaryPst();
    logOn();
    ASSERT_TRUE(data->AddStore(crashedPath));
    data.reset();
    sim.deleteStoreFile(crashedPath);
    // One of the program's files under another name, gone too, and one
    // still there.
    const auto attach = [this](const std::u16string& name, bool keepFile) {
        const CString path = temporaryPst();
        ASSERT_EQ(PstStore::createStore(path, StoreFormat::Unicode, name), S_OK);
        if (!keepFile) std::filesystem::remove(path.toUtf8());
        auto profile = *MailProfile::defaultProfile();
        ServiceUid uid{};
        ASSERT_EQ(profile.addService({{PR_SERVICE_NAME_A, std::string("MSUPST MS")},
                                      {PR_DISPLAY_NAME_W, name},
                                      {PR_PST_PATH_A, path.toUtf8()}},
                                     uid),
                  ERROR_SUCCESS);
    };
    attach(u"Personal Folders", false);
    attach(u"Brimvel", true);
    EXPECT_EQ(displayNames(), (std::vector<std::u16string>{u"Mailbox", u"Archive", u"Old Archive", u"Brimvel",
                                                           u"Personal Folders", u"Brimvel"}));

    // No logon beforehand; ghost removal opens and closes its own session and logs nothing.
    data = std::make_unique<SessionData>();
    data->RemoveGhostsFromOutlookProfile();
    EXPECT_FALSE(data->m_pSession);
    EXPECT_EQ(errorLines(), std::vector<CString>{});
    EXPECT_EQ(displayNames(), (std::vector<std::u16string>{u"Mailbox", u"Archive", u"Old Archive", u"Brimvel"}));
    // rfind at position 0 tests that the remaining Brimvel's path starts with the temporary
    // folder.
    EXPECT_EQ(services().back().path.rfind(getTempFolder().toUtf8(), 0), 0u) << "the one that still opens";
}

// ------------------------------------------------------------------ threads

// Real time, but a timed wait gives up at once unless its event is set
// already, so every time-out falls while the notification is on its way.
// Scheduled work (the deliveries) runs at once on a thread of its own.
class ImpatientClock final : public platform::Clock {
public:
    // Installs itself as the global clock for its lifetime; the destructor uninstalls it before
    // joining, so no new work arrives through it afterwards.
    ImpatientClock() : real_(platform::clock()) { platform::setClock(this); }
    ~ImpatientClock() override {
        platform::setClock(nullptr);
        join();
    }

    FILETIME now() override { return real_.now(); }
    uint64_t ticks() override { return real_.ticks(); }
    void sleep(DWORD ms) override { real_.sleep(ms); }
    DWORD wait(HANDLE event, DWORD ms) override {
        const DWORD state = WaitForSingleObject(event, 0);
        // A timed wait returns whatever the zero-length check found, normally WAIT_TIMEOUT; only
        // an INFINITE wait on an unset event blocks.
        if (state != WAIT_TIMEOUT || ms != INFINITE) return state;
        return WaitForSingleObject(event, INFINITE);
    }
    // The due time is ignored: every piece of work starts on a new thread at once, and the handle
    // returned is the count of pending threads.
    uint64_t schedule(uint64_t, Work work) override {
        std::lock_guard lock(mutex_);
        threads_.emplace_back(std::move(work));
        return threads_.size();
    }
    // Scheduled deliveries can never be withdrawn, so the code under test has to cope with ones
    // that run after it gave up.
    bool cancel(uint64_t) override { return false; }

    // Waits until every delivery so far has been made or dropped.
    void join() {
        std::vector<std::thread> running;
        {
            std::lock_guard lock(mutex_);
            // The list is swapped out under the lock, so work scheduled while joining goes into a
            // fresh list and is left for the next join or the destructor.
            running.swap(threads_);
        }
        for (std::thread& t : running) t.join();
    }

private:
    platform::Clock& real_;
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

// A store file Outlook keeps open after it left the profile, for the
// disconnect delay; TryUnlockFile has to wait it out or make Outlook let go.
TEST_F(MapiOutlookDataTest, TryUnlockFileWaitsForOutlookThenLogsOffTheSharedSession) {
    struct Case {
        DWORD disconnectDelay;
        uint64_t ticks;
    } cases[] = {{5, 5000}, {60, 21000}};
    sim.createProfile();
    OutlookHost& host = OutlookHost::instance();
    // Restores the default delay of 60 when the test ends, even if an ASSERT leaves the loop
    // early.
    struct DefaultDelayBack {
        ~DefaultDelayBack() { OutlookHost::instance().setDefaultDisconnectDelay(60); }
    } delayBack;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disconnectDelay);
        host.setDefaultDisconnectDelay(c.disconnectDelay);
        CString path;
        const ServiceUid archive = sim.addStore(u"Archive", StoreFormat::Unicode, path);
        sim.startOutlook();
        sim.removeStore(archive);
        // Precondition: Outlook still holds the removed store's file.
        ASSERT_FALSE(CanOpenForReading(path));
        int searchOpened = 0;
        // The factory counts its calls and always fails; exactly one call is expected, and the
        // failure must not stop the unlock.
        platform::setSearchManagerFactory([&searchOpened](std::shared_ptr<ISearchManager>&) {
            ++searchOpened;
            return E_FAIL;
        });
        MapiIndexingSuspender suspender;
        data = std::make_unique<SessionData>();
        data->SetIndexingSuspender(&suspender);
        const uint64_t start = clock.ticks();

        EXPECT_TRUE(data->TryUnlockFile(path));
        EXPECT_EQ(clock.ticks() - start, c.ticks);
        EXPECT_EQ(searchOpened, 1) << "the indexer is kept away first";
        EXPECT_FALSE(data->m_pSession) << "no session left behind";
        EXPECT_EQ(errorLines(), std::vector<CString>{});
        platform::setSearchManagerFactory({});
        data.reset();
        sim.quitOutlook();
    }
}

TEST_F(MapiOutlookDataTest, TryUnlockFileGivesUpOnAnotherProgramWritingTheFile) {
    sim.createProfile();
    const CString path = sim.path("held.pst");
    std::ofstream(path.toUtf8()) << "pst";
    const std::string file = path.toUtf8();
    testsupport::ProcessSignal locked;
    testsupport::ProcessSignal done;
    // A child process takes a POSIX write lock on the file and holds it until told to finish; it
    // returns 1 if opening or locking failed and 2 if no signal came within 5000 ms.
    testsupport::BackgroundChild writer([&] {
        const int fd = ::open(file.c_str(), O_RDWR);
        // Zero-initialised, so l_start and l_len are 0 and the lock covers the whole file.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) return 1;
        locked.post();
        return done.wait(5000) ? 0 : 2;
    });
    ASSERT_TRUE(locked.wait(5000));
    data = std::make_unique<SessionData>();

    EXPECT_FALSE(data->TryUnlockFile(path));
    // The call returns false after 21000 ticks and still leaves no session behind.
    EXPECT_EQ(clock.ticks(), 21000u) << "twenty pauses, the shared logoff and one more";
    EXPECT_FALSE(data->m_pSession);
    done.post();
    EXPECT_EQ(writer.wait(), 0);
    // Once the child has ended and its lock is gone, the call succeeds without adding ticks.
    EXPECT_TRUE(data->TryUnlockFile(path));
    EXPECT_EQ(clock.ticks(), 21000u) << "a free file costs no wait";
}

class MapiOutlookDataConcurrency : public testsupport::OutlookSimTest {
protected:
    void SetUp() override {
        clearOutlookErrors();
        sim.createProfile();
    }
    void TearDown() override {
        clearOutlookErrors();
        testsupport::OutlookSimTest::TearDown();
    }
};

// The ids CreateService answered with are the ones it keeps: a notification
// that lost the race against the time-outs never writes them afterwards.
TEST_F(MapiOutlookDataConcurrency, ANotificationRacingTheTimeOutNeverChangesTheIdsRead) {
    ImpatientClock clock;
    SessionData data;
    ASSERT_TRUE(data.LogonMAPI());
    for (int round = 0; round < 12; ++round) {
        const bool created = data.CreateService();
        const CString uid = data.m_serviceUid.ToHex();
        const CString entryId = data.m_newStoreEntryId.ToHex();
        ASSERT_EQ(sim.counters().adviseConnections, 0);
        clock.join();
        EXPECT_EQ(data.m_serviceUid.ToHex(), uid);
        EXPECT_EQ(data.m_newStoreEntryId.ToHex(), entryId);
        EXPECT_EQ(created, !uid.IsEmpty() && !entryId.IsEmpty());
        if (created) {
            EXPECT_TRUE(sameUid(data.m_serviceUid, services().back().uid));
        }
        data.CleanupSession();
        clock.join();
        ASSERT_EQ(services().size(), 1u);
    }
    data.LogoffMAPI(0);
}

// Objects go right after a failed CreateService while other services come
// and go: no notification may reach a destroyed object.
TEST_F(MapiOutlookDataConcurrency, AnObjectDestroyedAfterAFailedCreateServiceHearsNothingMore) {
    for (const char* provider : {"MSUPST MS", "MSPST MS", "INTERSTOR"})
        sim.armFault(std::string("MAPI.Provider.") + provider, Rule::always(MAPI_E_NOT_FOUND));
    std::atomic<bool> stop{false};
    std::thread churn([&stop] {
        // Each added service is removed at once, so once the thread stops the profile holds only
        // the original service.
        auto profile = *MailProfile::defaultProfile();
        while (!stop) {
            ServiceUid uid{};
            profile.addService({{PR_SERVICE_NAME_A, std::string("MSUPST MS")}, {PR_DISPLAY_NAME_W, u"Churn"}}, uid);
            profile.removeService(uid);
        }
    });
    for (int round = 0; round < 20; ++round) {
        auto data = std::make_unique<SessionData>();
        ASSERT_TRUE(data->LogonMAPI());
        EXPECT_FALSE(data->CreateService());
        data.reset();
    }
    stop = true;
    churn.join();
    // Deliveries run in order on the clock's thread: once one scheduled now
    // has run, every earlier one has been made or dropped.
    const HANDLE drained = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    platform::Clock& clock = platform::clock();
    // A marker scheduled for now must set its event within 10000 ms, showing every earlier
    // delivery has run without reaching a destroyed object.
    clock.schedule(clock.ticks(), [drained] { SetEvent(drained); });
    EXPECT_EQ(WaitForSingleObject(drained, 10000), WAIT_OBJECT_0);
    CloseHandle(drained);
    EXPECT_EQ(services().size(), 1u);
}

}  // namespace
