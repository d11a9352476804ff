/*
 * Runs a simulated mail-client environment (the OutlookSim fixture) against the production
 * readers. Profile data is read back both raw through registry_key and through MailProfile, and
 * the installed executable's version is read from its file. OutlookHost is shown to hold store
 * files while the client runs, started by the user or by automation, and to release them on quit,
 * logoff, a delay or a registry change made by another process. Two helpers open or lock a file so
 * that each test can tell from the Win32 error whether a store is held. The last test exports
 * whole registry roots before and after read-only queries to show that those queries write
 * nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/com/ModuleVersion.h"
#include "platform/files/FileApi.h"
#include "platform/mail/pst/OutlookHost.h"
#include "platform/text/Utf.h"
#include "platform/time/FileTime.h"
#include "shared/FileVersion.h"
#include "shared/RegistryKey.h"
#include "support/ChildProcess.h"
#include "support/ManualClock.h"
#include "support/OutlookSim.h"

namespace {

using namespace platform::pst;
using testsupport::OutlookSimTest;
namespace fs = std::filesystem;

// The open CanOpenForReading makes: the error it meets, or 0.
DWORD openForReadingError(const CString& path) {
    // Because it shares only reading, this open fails while any other handle has write access or
    // denies readers, which is how the tests below detect a held store.
    const HANDLE file =
        CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // Returns the raw GetLastError code so that callers can compare it against specific errors
    // such as ERROR_SHARING_VIOLATION.
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    CloseHandle(file);
    return 0;
}

// A shared lock over the whole file: the error it meets, or 0.
DWORD wholeFileLockError(const CString& path) {
    // Shares both reading and writing so that the open itself succeeds beside a writer; only the
    // lock below can then fail, which keeps this check separate from the sharing check.
    const HANDLE file = CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    OVERLAPPED at;
    DWORD error = 0;
    // Without LOCKFILE_EXCLUSIVE_LOCK this asks for a shared lock over the largest possible range
    // and returns at once instead of waiting; any overlapping lock held elsewhere makes it fail.
    if (!LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, 0xFFFFFFFF, 0xFFFFFFFF, &at))
        error = GetLastError();
    else
        UnlockFileEx(file, 0, 0xFFFFFFFF, 0xFFFFFFFF, &at);
    // The handle is closed on both paths, and a granted lock is released first, so a probe never
    // leaves a file held.
    CloseHandle(file);
    return error;
}

// Joins a root key and a profile name with a backslash, so u"Outlook" under the default root
// becomes kProfilesKey\Outlook; the 9x root is passed explicitly for old-style profiles.
std::u16string profileKey(const char16_t* profile, const char16_t* root = MailProfile::kProfilesKey) {
    return std::u16string(root) + u"\\" + profile;
}

// Adds nothing to the fixture; each test builds its own install and profile through sim.
class OutlookProfile : public OutlookSimTest {};

TEST_F(OutlookProfile, IsReadBackThroughTheRegistryKeyWrapper) {
    sim.installOutlook(12);
    const CString mailbox = sim.createProfile();
    CString archive;
    sim.addStore(u"Archive", StoreFormat::Ansi, archive);

    // As FindOutlook97PstPath reads a profile: its subkeys in enumeration
    // order, each one's "001e6700".
    registry_key profile(HKEY_CURRENT_USER, profileKey(u"Outlook"), KEY_READ);
    // Enumeration order has to follow the order in which stores were added: the mailbox from
    // createProfile first, then the archive, as the path comparison below checks.
    const auto services = profile.enum_subkeys();
    ASSERT_EQ(services.size(), 2u);
    std::vector<std::u16string> paths;
    for (const auto& name : services) {
        // A service key name is 32 characters long, twice the 16 bytes of the binary value checked
        // a few lines below.
        EXPECT_EQ(name.size(), 32u);
        registry_key service(profile, name.c_str(), KEY_READ);
        paths.push_back(service.read_string(u"001e6700"));
        EXPECT_EQ(service.read_string(u"001e3d09"), u"MSUPST MS");
        DWORD type = 0;
        EXPECT_EQ(service.read_data(u"01023d0c", &type).size(), 16u);
        EXPECT_EQ(type, REG_BINARY);
        // Only the type of this value is checked; the data returned is discarded.
        service.read_data(u"000b3400", &type);
        EXPECT_EQ(type, REG_DWORD);
    }
    // The paths must match in order: createProfile's mailbox first, then the archive given to
    // addStore.
    EXPECT_EQ(paths, (std::vector<std::u16string>{mailbox.GetString(), archive.GetString()}));
    registry_key profiles(HKEY_CURRENT_USER, MailProfile::kProfilesKey, KEY_READ);
    // The profile created is also recorded as the default, which is what defaultProfile relies on
    // below.
    EXPECT_EQ(profiles.read_string(u"DefaultProfile"), u"Outlook");

    // The model reads the same profile back.
    const auto model = MailProfile::defaultProfile();
    // The first service is marked as the default store, and the second carries the display name
    // and a PR_SERVICE_UID equal to its parsed uid.
    ASSERT_TRUE(model);
    const auto read = model->services();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(read[0].properties.at(PR_DEFAULT_STORE) == PropValue(true));
    EXPECT_TRUE(read[1].properties.at(PR_DISPLAY_NAME_W) == PropValue(std::u16string(u"Archive")));
    EXPECT_TRUE(read[1].properties.at(PR_SERVICE_UID) == PropValue(Binary(read[1].uid.begin(), read[1].uid.end())));
}

// The nt flag chooses the root: false writes under kProfilesKey9x and true under kProfilesKey.
// Each pass creates a profile with one service that points at its own file.
TEST_F(OutlookProfile, Outlook97ProfilesLieUnderEitherKey) {
    for (const bool nt : {false, true}) {
        const CString pst = sim.path(nt ? "nt.pst" : "9x.pst");
        sim.createOutlook97Profile(pst, nt);
        registry_key profile(
            HKEY_CURRENT_USER,
            profileKey(u"Microsoft Outlook", nt ? MailProfile::kProfilesKey : MailProfile::kProfilesKey9x), KEY_READ);
        const auto services = profile.enum_subkeys();
        ASSERT_EQ(services.size(), 1u);
        EXPECT_EQ(registry_key(profile, services[0].c_str(), KEY_READ).read_string(u"001e6700"), pst.GetString());
    }
}

TEST_F(OutlookProfile, InstalledOutlookIsFoundThroughItsKeysAndStandIn) {
    sim.installOutlook(12);
    HKEY curVer = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Outlook.Application\\CurVer", 0, KEY_QUERY_VALUE, &curVer),
              ERROR_SUCCESS);
    char16_t text[64] = {};
    // The size is given in bytes, as RegQueryValueExW expects; for 64 char16_t that is 128.
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueExW(curVer, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    RegCloseKey(curVer);
    EXPECT_EQ(std::u16string(text), u"Outlook.Application.12");
    // The LocalServer32 default value must name the same executable that sim reports.
    EXPECT_EQ(registry_key(HKEY_CLASSES_ROOT, u"CLSID\\{0006F03A-0000-0000-C000-000000000046}\\LocalServer32", KEY_READ)
                  .read_string(nullptr),
              sim.outlookExe().GetString());

    const std::u16string folder =
        registry_key(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Office\\12.0\\Outlook\\InstallRoot", KEY_READ)
            .read_string(u"Path");
    // The Path value is joined with a single "/", so it must not end in a separator.
    EXPECT_EQ(folder + u"/outlook.exe", sim.outlookExe().GetString());
    // As GetOutlookMajorVersion reads it: the high word of the version's upper half.
    EXPECT_EQ(getFileVersionMS(sim.outlookExe()) >> 16, 12u);

    // A file that is no stand-in (and no library) has no version.
    std::ofstream(sim.tree().root() / "other.exe") << "MZ not a stand-in";
    // A file with no version resource makes getFileVersionMS throw runtime_error, and the test
    // checks its message exactly.
    try {
        getFileVersionMS(sim.path("other.exe"));
        ADD_FAILURE() << "a version for a file without one";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "could not obtain file version");
    }
    uint64_t version = 0;

    // Reinstalling as version 8 points outlookExe at a new executable. That version registers
    // BinDirPath under its 8.0 key rather than an InstallRoot key.
    sim.installOutlook(8);
    EXPECT_FALSE(registry_key(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Office\\8.0", KEY_READ)
                     .read_string(u"BinDirPath")
                     .empty());
    ASSERT_TRUE(platform::readFileVersion(sim.outlookExe(), version));
    // readFileVersion returns the full 64-bit version, so the major number is in the top 16 bits:
    // 8 here.
    EXPECT_EQ(version >> 48, 8u);
}

// Every test starts with the client installed, a default profile whose mailbox is in mailbox_, and
// a Unicode archive whose service UID is kept so that removeStore can name it.
class OutlookHostState : public OutlookSimTest {
protected:
    void SetUp() override {
        sim.installOutlook(12);
        mailbox_ = sim.createProfile();
        archiveService_ = sim.addStore(u"Archive", StoreFormat::Unicode, archive_);
    }

    CString mailbox_;
    CString archive_;
    ServiceUid archiveService_{};
};

TEST_F(OutlookHostState, HeldStoresRefuseReadersThatDenyWritersAndWholeFileLocks) {
    // Before start the mailbox opens freely, which is the baseline the held state is compared
    // with.
    EXPECT_EQ(openForReadingError(mailbox_), 0u);
    sim.startOutlook();
    // Both stores in the profile are held once the client starts.
    EXPECT_EQ(sim.counters().heldFiles, 2u);
    for (const CString& path : {mailbox_, archive_}) {
        EXPECT_EQ(openForReadingError(path), ERROR_SHARING_VIOLATION);
        // A shared whole-file lock fails as well, so held stores are locked and not only opened.
        EXPECT_EQ(wholeFileLockError(path), ERROR_LOCK_VIOLATION);
    }
    // The store model itself works on while Outlook holds the file.
    sim.deliverMail(u"while held");

    // After quitting, no file stays held and both probes succeed on every store.
    sim.quitOutlook();
    EXPECT_EQ(sim.counters().heldFiles, 0u);
    for (const CString& path : {mailbox_, archive_}) {
        EXPECT_EQ(openForReadingError(path), 0u);
        EXPECT_EQ(wholeFileLockError(path), 0u);
    }
}

TEST_F(OutlookHostState, ARemovedStoreIsHeldForTheDisconnectDelay) {
    testsupport::ManualClock clock;
    // The delay is in seconds, and ManualClock advances in milliseconds: 4999 ms later the archive
    // is still held, and one more millisecond (5000 ms) releases it.
    sim.setDisconnectDelay(5);
    sim.startOutlook();
    sim.removeStore(archiveService_);
    EXPECT_EQ(openForReadingError(archive_), ERROR_SHARING_VIOLATION);
    clock.advance(4999);
    EXPECT_EQ(openForReadingError(archive_), ERROR_SHARING_VIOLATION);
    clock.advance(1);
    EXPECT_EQ(openForReadingError(archive_), 0u);
    // Only the removed store is released; the mailbox stays held until the quit.
    EXPECT_EQ(openForReadingError(mailbox_), ERROR_SHARING_VIOLATION) << "the mailbox is still in the profile";
    sim.quitOutlook();
}

TEST_F(OutlookHostState, QuitAndASharedLogoffLetGoAtOnce) {
    testsupport::ManualClock clock;
    sim.setDisconnectDelay(5);
    sim.startOutlook();
    sim.removeStore(archiveService_);
    // sharedLogoff releases the removed archive at once instead of waiting out the delay.
    OutlookHost::instance().sharedLogoff();
    EXPECT_EQ(openForReadingError(archive_), 0u);
    EXPECT_EQ(openForReadingError(mailbox_), ERROR_SHARING_VIOLATION);
    sim.quitOutlook();
    EXPECT_EQ(openForReadingError(mailbox_), 0u);
    // pending() of 0 shows that the delayed release was cancelled rather than left to fire later.
    EXPECT_EQ(clock.pending(), 0u) << "no release left scheduled";
}

TEST_F(OutlookHostState, RunsWhenUserStartedOrAutomated) {
    OutlookHost& host = OutlookHost::instance();
    EXPECT_FALSE(host.isRunning());
    sim.startOutlook();
    EXPECT_TRUE(host.isRunning());
    EXPECT_EQ(sim.counters().outlookStarts, 1u);
    // Another process sees the user's Outlook too.
    EXPECT_EQ(testsupport::runInChild([] { _exit(OutlookHost::instance().isRunning() ? 0 : 1); }).exitCode, 0);
    sim.quitOutlook();
    EXPECT_FALSE(host.isRunning());
    EXPECT_EQ(testsupport::runInChild([] { _exit(OutlookHost::instance().isRunning() ? 0 : 1); }).exitCode, 1);

    // Attaching automation counts as a second start (outlookStarts goes from 1 to 2) and holds the
    // stores just as a user start does.
    host.attachAutomation();
    EXPECT_TRUE(host.isRunning());
    EXPECT_EQ(openForReadingError(mailbox_), ERROR_SHARING_VIOLATION);
    host.detachAutomation();
    EXPECT_FALSE(host.isRunning());
    EXPECT_EQ(openForReadingError(mailbox_), 0u);
    EXPECT_EQ(sim.counters().outlookStarts, 2u);
}

TEST_F(OutlookHostState, FollowsARunningValueWrittenBehindItsBack) {
    // Another process starts Outlook: the change notification reaches the host.
    const auto child = testsupport::runInChild([] {
        HKEY key = nullptr;
        // The child creates the state key if needed and writes kRunningValue as the DWORD 1,
        // without going through OutlookHost.
        RegCreateKeyExW(HKEY_CURRENT_USER, OutlookHost::kStateKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
        const BYTE one[4] = {1, 0, 0, 0};
        RegSetValueExW(key, OutlookHost::kRunningValue, 0, REG_DWORD, one, 4);
        RegCloseKey(key);
    });
    ASSERT_EQ(child.exitCode, 0);
    // The host watches only an existing key; the first look finds it.
    OutlookHost::instance().refresh();
    EXPECT_EQ(openForReadingError(mailbox_), ERROR_SHARING_VIOLATION);
    // The count is taken before the second child writes, so waitForChange can tell that write
    // apart from changes already seen; it waits up to 10 seconds.
    const uint64_t seen = OutlookHost::instance().followedChanges();
    const auto quit = testsupport::runInChild([] {
        HKEY key = nullptr;
        RegOpenKeyExW(HKEY_CURRENT_USER, OutlookHost::kStateKey, 0, KEY_SET_VALUE, &key);
        const BYTE zero[4] = {};
        RegSetValueExW(key, OutlookHost::kRunningValue, 0, REG_DWORD, zero, 4);
        RegCloseKey(key);
    });
    ASSERT_EQ(quit.exitCode, 0);
    ASSERT_TRUE(OutlookHost::instance().waitForChange(seen, 10'000));
    // Writing 0 is followed by the release of every store.
    EXPECT_EQ(sim.counters().heldFiles, 0u);
}

TEST_F(OutlookHostState, AGhostStoreIsNotHeld) {
    // The archive's file is deleted while the profile still lists it, so at start only the mailbox
    // can be held, and starting must not recreate the missing file.
    sim.deleteStoreFile(archive_);
    sim.startOutlook();
    EXPECT_EQ(sim.counters().heldFiles, 1u);
    EXPECT_FALSE(fs::exists(archive_.toUtf8()));
    sim.quitOutlook();
}

TEST_F(OutlookProfile, AFaultPointFailsTwiceThenPasses) {
    sim.installOutlook(12);
    const auto store = sim.open(sim.createProfile());
    NodeId inbox = 0;
    ASSERT_EQ(store->roleFolder(FolderRole::Inbox, inbox), S_OK);
    // The call count is read before the fault is armed, so only this test's four commits are
    // counted.
    const unsigned before = platform::faults::calls("PstStore.commit");
    // times(2, ...) fails the next two commits with the given error and then lets commits through.
    sim.armFault("PstStore.commit", platform::faults::Rule::times(2, MAPI_E_DISK_ERROR));
    const unsigned long saves = sim.counters().saves;
    // The expected results in call order: two injected failures, then two successes.
    for (const HRESULT expected : {MAPI_E_DISK_ERROR, MAPI_E_DISK_ERROR, S_OK, S_OK}) {
        NodeId node = 0;
        EXPECT_EQ(store->saveMessage(node, inbox, u"IPM.Note", {}), expected);
    }
    EXPECT_EQ(platform::faults::calls("PstStore.commit") - before, 4u);
    // The saves counter grows only for the two successful commits, so a failed commit records
    // nothing.
    EXPECT_EQ(sim.counters().saves - saves, 2u);
}

TEST_F(OutlookProfile, ASnapshotEqualsItselfAndItsDiffNamesAChange) {
    sim.installOutlook(12);
    const CString mailbox = sim.createProfile();
    sim.deliverMail(u"Hello", {{PR_BODY_W, std::u16string(u"text")}});
    // Adds a contact with given creation and birthday times plus one attachment, so the snapshot
    // covers items, times and attachments.
    const NodeId contact = sim.addItem(mailbox, u"Contacts", u"IPM.Contact",
                                       {{PR_DISPLAY_NAME_W, std::u16string(u"Ann")},
                                        {PR_BIRTHDAY, platform::fileTimeFromTicks(0x01C0000000000000ull)},
                                        {PR_CREATION_TIME, platform::fileTimeFromTicks(0x01D0000000000000ull)}},
                                       {{{PR_ATTACH_DATA_BIN, Binary{1, 2, 3}}}});
    sim.addFolder(mailbox, u"Inbox/Projects");

    const auto first = sim.snapshot(mailbox);
    // Snapshotting the same unchanged file twice must give equal values, and the diff of a
    // snapshot with itself is the empty string.
    EXPECT_EQ(first, sim.snapshot(mailbox));
    EXPECT_EQ(testsupport::diff(first, first), "");
    // Folder keys are full paths from the IPM subtree's top folder, so the addFolder path
    // "Inbox/Projects" appears under "Top of Personal Folders/".
    EXPECT_TRUE(first.folders.count(u"Top of Personal Folders/Inbox/Projects"));
    PropValue created;
    ASSERT_EQ(sim.open(mailbox)->property(contact, PR_CREATION_TIME, created), S_OK);
    EXPECT_TRUE(created == PropValue(platform::fileTimeFromTicks(0x01D0000000000000ull))) << "given times are kept";

    // Only the birthday is changed, so the diff below must contain exactly that change.
    ASSERT_EQ(sim.open(mailbox)->writeProperties(contact,
                                                 {{PR_BIRTHDAY, platform::fileTimeFromTicks(0x01C1000000000000ull)}}),
              S_OK);
    const auto second = sim.snapshot(mailbox);
    EXPECT_NE(first, second);
    const std::string change = testsupport::diff(first, second);
    EXPECT_NE(change.find("Top of Personal Folders/Contacts: item IPM.Contact"), std::string::npos) << change;
    EXPECT_NE(change.find("property 0x3A420040"), std::string::npos) << change;
    // The diff writes one newline-terminated line per change. The single line here names the
    // folder, the item's class and the changed property by its hex tag.
    EXPECT_EQ(std::count(change.begin(), change.end(), '\n'), 1) << change;
}

// Every key below HKCU and HKLM, as a registry editor file would show them.
std::string exportRoots(const testsupport::OutlookSim& sim) {
    // Each root's result is written as its return code, a colon and the exported file's bytes, so
    // a change in either shows up in the comparison.
    std::string all;
    for (const char16_t* root : {u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE"}) {
        const CString file = sim.path("export.reg");
        // The file is removed before each export so that output left over from the previous root
        // cannot be read again.
        fs::remove(file.toUtf8());
        all += std::to_string(platform::registry::exportRegFile(file, root)) + ":";
        std::ifstream in(file.toUtf8(), std::ios::binary);
        all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

TEST_F(OutlookProfile, QueriesOnAPlainSystemCreateNoKey) {
    // Taken on a system where nothing is installed, so any key created by the queries below would
    // change the second export.
    const std::string before = exportRoots(sim);
    OutlookHost& host = OutlookHost::instance();
    EXPECT_FALSE(host.isRunning());
    host.refresh();
    host.sharedLogoff();
    EXPECT_EQ(host.heldFiles(), 0u);
    EXPECT_FALSE(MailProfile::defaultProfile());
    EXPECT_TRUE(MailProfile::profiles().empty());
    EXPECT_TRUE(MailProfile(u"Outlook").services().empty());
    EXPECT_FALSE(MailProfile(u"Outlook").exists());
    EXPECT_EQ(exportRoots(sim), before);
    // The queries must not create a config directory under the tree root either.
    EXPECT_FALSE(fs::exists(sim.tree().root() / "config" / "brimvel"));
}

}  // namespace
