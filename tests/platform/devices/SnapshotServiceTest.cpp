/*
 * Tests the snapshot service behind the backup-components interface, over a temporary volume
 * listed in a fixture mount table. makeSet drives the call order the service needs: initialize,
 * set the context, start a set, add a volume, run the set and wait, then read the properties. It
 * returns the device path through which frozen files are opened. The tests cover volume lookup,
 * freezing on first open, copying again when a file changes during its copy, orphan sets of ended
 * processes, failing calls, the older edition chosen by the OS profile, and module switches over
 * vssapi.dll. Knobs are reset after each test, and set folders live under the cache home the
 * fixture sets.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/com/Modules.h"
#include "platform/devices/Drives.h"
#include "platform/devices/SnapshotService.h"
#include "platform/devices/Vss.h"
#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "platform/process/OsProfile.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;
namespace snapshots = platform::snapshots;

namespace {

// Reads at most 256 bytes; a failed open yields "<error N>" with the last error code, so tests
// compare every outcome as one string.
std::string contentOf(const CString& path) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<error " + std::to_string(GetLastError()) + ">";
    char buffer[256];
    DWORD read = 0;
    ReadFile(h, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(h);
    return std::string(buffer, read);
}

class SnapshotService : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tree / "volume/data");
        tree.write("volume/data/mail.db", "first state");
        // The volume is ext4 beside a cifs share and a proc mount, so support can be told apart by
        // file-system type.
        testsupport::writeMountInfo(tree / "mountinfo", {{"/", "ext4"},
                                                         {(tree / "volume").string(), "ext4"},
                                                         {(tree / "share").string(), "cifs"},
                                                         {(tree / "proc").string(), "proc"}});
    }
    // Knobs are process-wide; resetting them keeps hooks and failing calls from reaching the next
    // test.
    void TearDown() override { snapshots::resetKnobs(); }

    // A set holding the test volume, through the 2003 edition; its device path.
    CString makeSet(IVssBackupComponents* c, VSS_ID* setId = nullptr, const CString& onVolume = {}) {
        VSS_ID set, snapshot;
        EXPECT_EQ(c->InitializeForBackup(), S_OK);
        EXPECT_EQ(c->SetContext(VSS_CTX_FILE_SHARE_BACKUP), S_OK);
        EXPECT_EQ(c->StartSnapshotSet(&set), S_OK);
        // An empty onVolume means the fixture's test volume.
        EXPECT_EQ(c->AddToSnapshotSet(onVolume.IsEmpty() ? volume() : onVolume, GUID_NULL, &snapshot), S_OK);
        IVssAsync* async = nullptr;
        EXPECT_EQ(c->DoSnapshotSet(&async), S_OK);
        // Without an async object no set was made; the empty path tells callers to stop.
        if (!async) return CString();
        HRESULT status = S_OK;
        EXPECT_EQ(async->Wait(INFINITE), S_OK);
        EXPECT_EQ(async->QueryStatus(&status, nullptr), S_OK);
        EXPECT_EQ(status, VSS_S_ASYNC_FINISHED);
        async->Release();
        VSS_SNAPSHOT_PROP properties;
        EXPECT_EQ(c->GetSnapshotProperties(snapshot, &properties), S_OK);
        EXPECT_EQ(properties.m_eStatus, VSS_SS_CREATED);
        // The context chosen earlier comes back as the snapshot's attributes.
        EXPECT_EQ(properties.m_lSnapshotAttributes, VSS_CTX_FILE_SHARE_BACKUP);
        if (setId) *setId = set;
        return properties.m_pwszSnapshotDeviceObject;
    }
    // Ends with a separator, the form in which volume paths are returned, as the lookup cases
    // show.
    CString volume() const { return tree.at("volume/"); }
    // Counts entries of the snapshots folder whose names start with '{'; errors are ignored, so a
    // missing folder counts 0.
    size_t setCount() const {
        size_t n = 0;
        std::error_code ignored;
        for (const auto& e : fs::directory_iterator(snapshots::snapshotsFolder().toUtf8(), ignored))
            n += e.path().filename().string().front() == '{';
        return n;
    }

    testsupport::TempTree tree;
    testsupport::ScopedEnv cache{"XDG_CACHE_HOME", (tree / "cache").string()};
    // Both variables are restored when the fixture ends; the second points the service at the
    // fixture mount table.
    testsupport::ScopedEnv mounts{"BRIMVEL_MOUNTINFO", (tree / "mountinfo").string()};
};

IVssBackupComponents* create() {
    // On failure the expectation is recorded and null is returned; callers use the result without
    // checking.
    IVssBackupComponents* c = nullptr;
    EXPECT_EQ(CreateVssBackupComponents(&c), S_OK);
    return c;
}

}  // namespace

TEST_F(SnapshotService, VolumesOfPaths) {
    char16_t buffer[512];
    struct Case {
        std::string path, volume;
    };
    const Case cases[] = {
        {(tree / "volume/data/mail.db").string(), (tree / "volume/").string()},
        {(tree / "volume").string(), (tree / "volume/").string()},
        {(tree / "volumes/x").string(), "/"},  // whole components only
        {"/etc/passwd", "/"},
    };
    for (const Case& c : cases) {
        // A path's volume is the longest listed mount point that contains it by whole components.
        ASSERT_TRUE(GetVolumePathNameW(CString::fromUtf8(c.path), buffer, 512)) << c.path;
        EXPECT_EQ(CString(buffer).toUtf8(), c.volume);
    }
    // UNC paths are refused with ERROR_BAD_NETPATH.
    EXPECT_FALSE(GetVolumePathNameW(u"\\\\server\\share\\x", buffer, 512));
    EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);
    // Three characters cannot hold the volume path, so the call fails.
    EXPECT_FALSE(GetVolumePathNameW(tree.at("volume/data"), buffer, 3));

    IVssBackupComponents* c = create();
    ASSERT_EQ(c->InitializeForBackup(), S_OK);
    BOOL supported = FALSE;
    EXPECT_EQ(c->IsVolumeSupported(GUID_NULL, volume(), &supported), S_OK);
    EXPECT_TRUE(supported);
    EXPECT_EQ(c->IsVolumeSupported(GUID_NULL, tree.at("share/"), &supported), S_OK);
    EXPECT_FALSE(supported);
    EXPECT_EQ(c->IsVolumeSupported(GUID_NULL, tree.at("proc/"), &supported), S_OK);
    EXPECT_FALSE(supported);
    // A folder inside a volume that is not itself a mount point is not found, rather than
    // unsupported.
    EXPECT_EQ(c->IsVolumeSupported(GUID_NULL, tree.at("volume/data/"), &supported), VSS_E_OBJECT_NOT_FOUND);
    c->Release();
}

TEST_F(SnapshotService, FileIsFrozenOnFirstOpenThroughTheDevicePath) {
    IVssBackupComponents* c = create();
    const CString device = makeSet(c);
    ASSERT_FALSE(device.IsEmpty());
    EXPECT_EQ(setCount(), 1u);
    // The snapshots folder is readable, writable and searchable by its owner alone.
    EXPECT_EQ(fs::status(snapshots::snapshotsFolder().toUtf8()).permissions() & fs::perms::all, fs::perms::owner_all);
    const CString shadow = device + u"/data/mail.db";
    // The first open copies the file, so the later write to the original does not reach the copy.
    EXPECT_EQ(contentOf(shadow), "first state");
    tree.write("volume/data/mail.db", "second state");
    EXPECT_EQ(contentOf(shadow), "first state");
    // Files not opened before the change show their state at first open.
    tree.write("volume/data/other", "late");
    EXPECT_EQ(contentOf(device + u"/data/other"), "late");
    // A missing file fails, and a path climbing out through ".." fails with its own code instead
    // of reaching outside the snapshot.
    EXPECT_EQ(contentOf(device + u"/data/missing"), "<error 2>");
    EXPECT_EQ(contentOf(device + u"/data/../../../etc/passwd"), "<error 123>");
    // A snapshot is read-only.
    EXPECT_EQ(CreateFileW(shadow, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Creating a file through the device path fails as well.
    EXPECT_EQ(CreateFileW(device + u"/data/new", GENERIC_READ, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // Non-persistent snapshots go with the last reference to their maker.
    c->Release();
    // Releasing the only reference removes the set folder, after which paths through the device no
    // longer open.
    EXPECT_EQ(setCount(), 0u);
    EXPECT_EQ(contentOf(shadow), "<error 3>");
}

TEST_F(SnapshotService, ChangingFileIsCopiedAgainOrRefusedNeverTorn) {
    snapshots::Knobs knobs;
    knobs.noReflink = true;
    int copies = 0;
    // afterCopy runs after each copy; the first one rewrites the original, so the service sees a
    // difference and copies again, giving 2 copies with the new content.
    knobs.afterCopy = [&](const std::string& original) {
        if (++copies == 1) std::ofstream(original, std::ios::trunc) << "changed while copied";
    };
    snapshots::setKnobs(knobs);
    IVssBackupComponents* c = create();
    const CString device = makeSet(c);
    EXPECT_EQ(contentOf(device + u"/data/mail.db"), "changed while copied");
    EXPECT_EQ(copies, 2);

    tree.write("volume/data/busy", "0");
    // Every copy is followed by another append, so the file never settles: the open fails rather
    // than returning a torn copy.
    knobs.afterCopy = [&](const std::string& original) { std::ofstream(original, std::ios::app) << "1"; };
    snapshots::setKnobs(knobs);
    EXPECT_EQ(contentOf(device + u"/data/busy"), "<error 32>");
    EXPECT_FALSE(fs::exists(device.toUtf8() + "/data/busy"));
    // Nothing half-made stays behind in the snapshot.
    size_t entries = 0;
    // Counts entries other than mail.db; any leftover partial file would make this nonzero.
    for (const auto& e : fs::directory_iterator(device.toUtf8() + "/data")) entries += e.path().filename() != "mail.db";
    EXPECT_EQ(entries, 0u);
    c->Release();
}

// A store through a shared mapping into a page already written through it
// moves no time of the file (on tmpfs, which writes no page back to a disk
// and so never makes a page stamp the file again): the copy is still seen
// to differ from the file.
TEST_F(SnapshotService, AFileStoredIntoThroughAMappingWhileCopiedIsCopiedAgain) {
    char made[] = "/dev/shm/brimvel-test-XXXXXX";
    // Skipped where no folder can be made under /dev/shm.
    if (!::mkdtemp(made)) GTEST_SKIP() << "no /dev/shm to make a folder in";
    // Removes the folder on every exit, failed assertions included.
    const struct Removed {
        fs::path folder;
        ~Removed() { fs::remove_all(folder); }
    } memory{made};
    // Rewrites the mount table so the new folder is a tmpfs volume of its own.
    testsupport::writeMountInfo(
        tree / "mountinfo", {{"/", "ext4"}, {(tree / "volume").string(), "ext4"}, {memory.folder.string(), "tmpfs"}});
    const std::string first(8192, 'a');
    const fs::path file = memory.folder / "mapped.db";
    std::ofstream(file, std::ios::binary) << first;
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* mapped = ::mmap(nullptr, first.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    char* view = static_cast<char*>(mapped);
    // Written once through the mapping, no page is stamped at a later store;
    // the file's times lie far behind when the copy is made.
    std::memset(view, 'a', first.size());
    // The pause puts the file's times well before the copy, so a check of times alone would call
    // the file unchanged.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    snapshots::Knobs knobs;
    knobs.noReflink = true;
    int copies = 0;
    knobs.afterCopy = [&](const std::string&) {
        // After the first copy, the second half is rewritten through the mapping; bytes change but
        // no file time moves, and the service must still copy again.
        if (++copies == 1) std::memset(view + first.size() / 2, 'b', first.size() / 2);
    };
    snapshots::setKnobs(knobs);
    IVssBackupComponents* c = create();
    // The set is made on the tmpfs folder, not on the fixture volume.
    const CString device = makeSet(c, nullptr, CString::fromUtf8(memory.folder.string() + "/"));
    const CString shadow = device + u"/mapped.db";
    HANDLE h = CreateFileW(shadow, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(copies, 2);
    std::ifstream frozen(shadow.toUtf8(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(frozen)), std::istreambuf_iterator<char>());
    // With 8192 bytes, the copy must hold 4096 'a' followed by 4096 'b', the file as the store
    // left it.
    EXPECT_TRUE(bytes == std::string(first.size() / 2, 'a') + std::string(first.size() / 2, 'b'))
        << "the copy is not the file as the store left it";
    c->Release();
    ::munmap(mapped, first.size());
    ::close(fd);
}

TEST_F(SnapshotService, OrphanQueryListsOnlyThisProgramsSetsOfEndedProcesses) {
    // A process that ended without releasing its set leaves an orphan.
    const auto ended = testsupport::runInChild([&] {
        IVssBackupComponents* c = nullptr;
        CreateVssBackupComponents(&c);
        // _exit skips every release, so the child's set stays behind after it ends.
        _exit(makeSet(c).IsEmpty() ? 1 : 0);
    });
    ASSERT_EQ(ended.exitCode, 0) << ended.out;
    testsupport::ProcessSignal made, done;
    // This child keeps its set and stays alive until done is posted, so its set is no orphan.
    testsupport::BackgroundChild alive([&] {
        IVssBackupComponents* c = nullptr;
        CreateVssBackupComponents(&c);
        if (makeSet(c).IsEmpty()) return 1;
        made.post();
        done.wait(10000);
        return 0;
    });
    ASSERT_TRUE(made.wait(10000));
    // Folders that are not sets are never touched.
    fs::create_directories(snapshots::snapshotsFolder().toUtf8() + "/{not a set}");
    // Both names start with '{', so setCount sees 4: the ended child's set, the live child's set
    // and these two folders.
    fs::create_directories(snapshots::snapshotsFolder().toUtf8() + "/{00000000-0000-0000-0000-000000000001}");
    ASSERT_EQ(setCount(), 4u);

    IVssBackupComponents* c = create();
    VSS_ID own;
    ASSERT_FALSE(makeSet(c, &own).IsEmpty());
    IVssEnumObject* enumerator = nullptr;
    // The query lists this process's set and sets of ended processes; the live child's set and the
    // two folders are left out.
    ASSERT_EQ(c->Query(GUID_NULL, VSS_OBJECT_NONE, VSS_OBJECT_SNAPSHOT, &enumerator), S_OK);
    std::vector<VSS_ID> listed;
    VSS_OBJECT_PROP object;
    ULONG fetched = 0;
    while (enumerator->Next(1, &object, &fetched) == S_OK && fetched == 1)
        listed.push_back(object.Obj.Snap.m_SnapshotSetId);
    enumerator->Release();
    ASSERT_EQ(listed.size(), 2u);  // this process's set and the orphan
    // The listing order is not fixed, so the orphan is whichever entry is not this process's own
    // set.
    const VSS_ID orphan = listed[0] == own ? listed[1] : listed[0];
    LONG deleted = 0;
    VSS_ID nondeleted;
    EXPECT_EQ(c->DeleteSnapshots(orphan, VSS_OBJECT_SNAPSHOT_SET, TRUE, &deleted, &nondeleted), S_OK);
    EXPECT_EQ(deleted, 1);
    // Deleting the same set again finds nothing.
    EXPECT_EQ(c->DeleteSnapshots(orphan, VSS_OBJECT_SNAPSHOT_SET, TRUE, &deleted, &nondeleted), VSS_E_OBJECT_NOT_FOUND);
    EXPECT_EQ(c->DeleteSnapshots(own, VSS_OBJECT_SNAPSHOT_SET, TRUE, &deleted, &nondeleted), S_OK);
    EXPECT_EQ(setCount(), 3u);  // the live process's set and the two folders that are no sets
    done.post();
    // The child exits with 0 only if it made its set.
    EXPECT_EQ(alive.wait(), 0);
    c->Release();
}

TEST_F(SnapshotService, KnobsFailCallsAndEditionFollowsTheOsProfile) {
    snapshots::Knobs knobs;
    // failingCalls maps a method name to the code it returns, while the other calls work as usual.
    knobs.failingCalls["StartSnapshotSet"] = E_FAIL;
    snapshots::setKnobs(knobs);
    IVssBackupComponents* c = create();
    ASSERT_EQ(c->InitializeForBackup(), S_OK);
    VSS_ID set;
    EXPECT_EQ(c->StartSnapshotSet(&set), E_FAIL);
    c->Release();
    snapshots::resetKnobs();

    const auto xp = testsupport::runInChild([&] {
        // Run in a child so the profile change reaches no other test; with this profile, creation
        // gives the XP edition, where SetContext is not implemented and the snapshot reports
        // VSS_SS_CREATED_XP with the plain backup context.
        platform::setOsProfile(platform::OsProfile{5, 1, 2600, true});
        IVssBackupComponents* made = nullptr;
        CreateVssBackupComponents(&made);
        auto* c = dynamic_cast<IVssBackupComponentsXP*>(made);
        VSS_ID setId, snapshot;
        IVssAsync* async = nullptr;
        VSS_SNAPSHOT_PROP p;
        const bool ok = made->SetContext(VSS_CTX_FILE_SHARE_BACKUP) == E_NOTIMPL && c->InitializeForBackup() == S_OK &&
                        c->StartSnapshotSet(&setId) == S_OK &&
                        c->AddToSnapshotSet(volume(), GUID_NULL, &snapshot) == S_OK &&
                        c->DoSnapshotSet(&async) == S_OK && c->GetSnapshotProperties(snapshot, &p) == S_OK &&
                        p.m_eStatus == VSS_SS_CREATED_XP && p.m_lSnapshotAttributes == VSS_CTX_BACKUP;
        _exit(ok ? 0 : 1);
    });
    EXPECT_EQ(xp.exitCode, 0);
}

TEST(VirtualModules, AbsentModulesAndMissingSymbols) {
    const char* entry = "?CreateVssBackupComponents@@YGJPAPAVIVssBackupComponents@@@Z";
    HMODULE module = LoadLibraryW(u"vssapi.dll");
    ASSERT_NE(module, nullptr);
    // Only the full entry name resolves, and to CreateVssBackupComponents itself; the bare name is
    // not found.
    EXPECT_EQ(GetProcAddress(module, entry), reinterpret_cast<FARPROC>(&CreateVssBackupComponents));
    EXPECT_EQ(GetProcAddress(module, "CreateVssBackupComponents"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(module));
    // One load allows one free; a second free of the same handle fails.
    EXPECT_FALSE(FreeLibrary(module));
    // A library with no built-in table is not found.
    EXPECT_EQ(LoadLibraryW(u"msimg32.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

    // setSymbolMissing hides one symbol while the module still loads; setModuleAbsent hides the
    // whole module; resetModules undoes both, and names match in any letter case.
    platform::modules::setSymbolMissing(u"VSSAPI.DLL", entry, true);
    module = LoadLibraryW(u"VSSAPI.DLL");
    EXPECT_EQ(GetProcAddress(module, entry), nullptr);
    FreeLibrary(module);
    platform::modules::setModuleAbsent(u"VSSAPI.DLL", true);
    EXPECT_EQ(LoadLibraryW(u"VSSAPI.DLL"), nullptr);
    platform::modules::resetModules();
    module = LoadLibraryW(u"VSSAPI.DLL");
    EXPECT_NE(GetProcAddress(module, entry), nullptr);
    FreeLibrary(module);
}
