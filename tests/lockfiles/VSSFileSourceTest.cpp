/*
 * Tests reading files through VSSFileSource and VSSWrapperInterface with the platform::snapshots
 * service: a free file is read in place, and a file another process holds open or locked is read
 * from a snapshot set. The snapshot service keeps process-wide state, so each case runs in a child
 * of its own through inChild, and a Holder child keeps the files open or locked while the case
 * reads. A case counts snapshot sets as the entries starting with '{' in the snapshots folder, and
 * checks what the service was asked in its call log. Knobs and module switches make the service
 * fail or go missing.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "lockfiles/VSSFileSource.h"
#include "lockfiles/VSSWrapperInterface.h"
#include "platform/com/Modules.h"
#include "platform/devices/SnapshotService.h"
#include "platform/files/FileApi.h"
#include "platform/process/OsProfile.h"
#include "shared/ApiErrorText.h"
#include "shared/MappedFileView.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace fs = std::filesystem;
namespace snapshots = platform::snapshots;
using LockFiles::VSSFileSource;

namespace {

constexpr DWORD RW = GENERIC_READ | GENERIC_WRITE;
// Lets every other open through; holdLocked opens with it, so only its byte-range lock can get in
// a reader's way, never the open itself.
constexpr DWORD SALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The snapshot service is process-wide state made once: every case runs in
// a child of its own.
void inChild(const std::function<void()>& body) {
    // The child's exit code is the only result the parent sees: 1 when any expectation inside it
    // failed. The parent then prints the child's output.
    const auto result = testsupport::runInChild([&] {
        body();
        // _exit ends the child without running exit handlers or static destructors.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    });
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

// A process that holds files open or locked until the test lets it go.
class Holder {
public:
    // Blocks until the child has taken its files, so they are already held when the case makes its
    // source. If take fails, the child returns 1 without posting, and the wait for ready_ fails
    // once it times out.
    explicit Holder(const std::function<bool()>& take)
        : child_([this, take] {
              if (!take()) return 1;
              ready_.post();
              done_.wait(10000);
              return 0;
          }) {
        EXPECT_TRUE(ready_.wait(10000));
    }
    // Posting done_ lets the child return 0; waiting means the child has ended before the Holder
    // is gone.
    ~Holder() {
        done_.post();
        child_.wait();
    }

private:
    // Declared before child_, so both signals exist before the child's lambda can touch them; they
    // are also destroyed after it.
    testsupport::ProcessSignal ready_, done_;
    testsupport::BackgroundChild child_;
};

// The handle is never closed, so the file stays open until the child ends. FILE_SHARE_READ still
// lets readers open the file; a share of 0 turns away every other open.
bool holdOpen(const CString& path, DWORD share) {
    return CreateFileW(path, RW, share, nullptr, OPEN_EXISTING, 0, nullptr) != INVALID_HANDLE_VALUE;
}

// The lock covers length bytes from offset; the high halves of both are 0. Returns false if either
// the open or the lock fails. The handle stays open until the process ends.
bool holdLocked(const CString& path, DWORD offset, DWORD length) {
    HANDLE h = CreateFileW(path, GENERIC_READ, SALL, nullptr, OPEN_EXISTING, 0, nullptr);
    return h != INVALID_HANDLE_VALUE && LockFile(h, offset, 0, length, 0);
}

// One read of the whole reported size from offset 0. "<short>" marks a false return and matches no
// content used here. Exceptions from the read reach the caller.
std::string readAll(VSSFileSource& source) {
    std::string bytes(source.getSize(), '\0');
    if (!source.read(reinterpret_cast<BYTE*>(bytes.data()), bytes.size(), 0)) return "<short>";
    return bytes;
}

class ShadowCopyAccess : public ::testing::Test {
protected:
    // The mount table lists "/" and tree/volume as separate ext4 mounts. Files under volume/data
    // therefore belong to the tree/volume volume, the one the knobs name with its trailing slash.
    void SetUp() override {
        tree.write("volume/data/mail.db", "0123456789abcdef");
        tree.write("volume/data/second.db", "second");
        testsupport::writeMountInfo(tree / "mountinfo", {{"/", "ext4"}, {(tree / "volume").string(), "ext4"}});
    }
    // mail.db holds 16 bytes, so readAll of it must give exactly "0123456789abcdef".
    CString file(const std::string& name = "mail.db") const { return tree.at("volume/data/" + name); }
    size_t setCount() const {
        size_t n = 0;
        std::error_code ignored;
        // Errors are ignored, so a snapshots folder that does not exist counts as 0 sets.
        for (const auto& e : fs::directory_iterator(snapshots::snapshotsFolder().toUtf8(), ignored))
            n += e.path().filename().string().front() == '{';
        return n;
    }
    // Needs an exact match of the whole logged call text, arguments included.
    static bool called(const std::string& call) {
        const auto log = snapshots::callLog();
        return std::find(log.begin(), log.end(), call) != log.end();
    }

    testsupport::TempTree tree;
    // Declared after tree because their values are built from its paths; each restores its
    // variable when the fixture ends.
    testsupport::ScopedEnv cache{"XDG_CACHE_HOME", (tree / "cache").string()};
    testsupport::ScopedEnv mounts{"BRIMVEL_MOUNTINFO", (tree / "mountinfo").string()};
};

}  // namespace

TEST_F(ShadowCopyAccess, FreeFileIsReadInPlaceWithoutSnapshot) {
    inChild([&] {
        VSSFileSource source(file(), u"");
        EXPECT_EQ(source.getName(), file());
        EXPECT_EQ(readAll(source), "0123456789abcdef");
        BYTE byte;
        // A 1-byte read at offset 16 starts at the end of the 16-byte file and returns false
        // instead of throwing.
        EXPECT_FALSE(source.read(&byte, 1, 16));
        EXPECT_EQ(setCount(), 0u);
    });
}

TEST_F(ShadowCopyAccess, FileOpenForWritingIsReadFromItsSnapshotAsFirstOpened) {
    inChild([&] {
        // mail.db is open for writing with only read sharing, and second.db is open with no
        // sharing at all, so both need the snapshot.
        Holder holder([&] { return holdOpen(file(), FILE_SHARE_READ) && holdOpen(file("second.db"), 0); });
        VSSFileSource first(file(), u"mail");
        EXPECT_EQ(readAll(first), "0123456789abcdef");
        // The live file now holds "changed"; the next source must still see the content from the
        // set's creation.
        std::ofstream(file().toUtf8(), std::ios::trunc) << "changed";
        VSSFileSource again(file(), u"mail");
        EXPECT_EQ(readAll(again), "0123456789abcdef");
        // A second file of the volume uses the same set.
        VSSFileSource second(file("second.db"), u"");
        EXPECT_EQ(readAll(second), "second");
        // Both files of one volume share a single set.
        EXPECT_EQ(setCount(), 1u);
        EXPECT_TRUE(called("SetContext(16)"));
        // 4294967295 is the largest DWORD value passed to Wait.
        EXPECT_TRUE(called("Wait(4294967295)"));
        // A completed backup releases what it used.
        VSSWrapperInterface::ResetForBackup();
        EXPECT_EQ(setCount(), 0u);
    });
}

TEST_F(ShadowCopyAccess, LockedRangeIsReadFromTheSnapshotFromTheStart) {
    inChild([&] {
        // Locks bytes 4 to 7 only. Yet the whole read, offset 0 included, comes from the snapshot.
        Holder holder([&] { return holdLocked(file(), 4, 4); });
        VSSFileSource source(file(), u"");
        EXPECT_EQ(readAll(source), "0123456789abcdef");
        EXPECT_EQ(setCount(), 1u);
        // Mapped views ignore the lock.
        HANDLE h = CreateFileW(file(), GENERIC_READ, SALL, nullptr, OPEN_EXISTING, 0, nullptr);
        MappedFileView view(true);
        ASSERT_TRUE(view.open(h));
        // Maps 4 bytes at offset 4, inside the locked range, and still gets them.
        ASSERT_TRUE(view.map(4, 4));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(view.data()), 4), "4567");
        view.close();
        CloseHandle(h);
    });
}

TEST_F(ShadowCopyAccess, SourceThatHandedOutBytesNeverSwitchesCopies) {
    inChild([&] {
        VSSFileSource source(file(), u"");
        BYTE bytes[4];
        // The first 4 bytes are read in place, while nothing holds the file.
        ASSERT_TRUE(source.read(bytes, 4, 0));
        testsupport::ProcessSignal locked, done;
        testsupport::BackgroundChild holder([&] {
            if (!holdLocked(file(), 8, 4)) return 1;
            locked.post();
            done.wait(10000);
            return 0;
        });
        ASSERT_TRUE(locked.wait(10000));
        try {
            // Bytes 8 to 11 are now locked. A source that already handed out bytes from the live
            // file must fail here rather than move to a snapshot, and setCount stays 0.
            source.read(bytes, 4, 8);
            ADD_FAILURE() << "a read of the locked range went on";
        } catch (const BackupInputSource::Exception& e) {
            EXPECT_NE(e.text.Find(u"ErrFileSystem"), -1) << e.text.toUtf8();
        }
        EXPECT_EQ(setCount(), 0u);
        // A source that has handed out nothing starts over on the snapshot.
        VSSFileSource fresh(file(), u"");
        EXPECT_EQ(readAll(fresh), "0123456789abcdef");
        done.post();
        EXPECT_EQ(holder.wait(), 0);
    });
}

// Each case switches snapshots off in its own way. In every case the file shared with SALL is
// still read by opening it in place, the file held with a share of 0 fails with the
// sharing-violation text, and no set is made.
TEST_F(ShadowCopyAccess, WithoutSnapshotsTheShareReadWriteOpenOrThePartsError) {
    struct Case {
        const char* name;
        std::function<void()> disable;
    };
    const Case cases[] = {
        {"module absent", [] { platform::modules::setModuleAbsent(u"VSSAPI.DLL", true); }},
        {"entry point missing",
         [] {
             platform::modules::setSymbolMissing(u"VSSAPI.DLL",
                                                 "?CreateVssBackupComponents@@YGJPAPAVIVssBackupComponents@@@Z", true);
         }},
        {"probe fails",
         [] {
             snapshots::Knobs knobs;
             knobs.failingCalls["CreateVssBackupComponents"] = E_FAIL;
             snapshots::setKnobs(knobs);
         }},
        {"volume unsupported",
         [this] {
             snapshots::Knobs knobs;
             knobs.unsupportedVolumes.insert((tree / "volume/").string());
             snapshots::setKnobs(knobs);
         }},
        {"snapshot status failed",
         [] {
             snapshots::Knobs knobs;
             knobs.asyncStatus = VSS_E_UNEXPECTED;
             snapshots::setKnobs(knobs);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inChild([&] {
            c.disable();
            Holder holder([&] { return holdOpen(file(), SALL) && holdOpen(file("second.db"), 0); });
            VSSFileSource shared(file(), u"");
            EXPECT_EQ(readAll(shared), "0123456789abcdef");
            VSSFileSource denied(file("second.db"), u"");
            try {
                readAll(denied);
                ADD_FAILURE() << "read a file open without sharing";
            } catch (const BackupInputSource::Exception& e) {
                EXPECT_EQ(e.text, getApiErrorText(ERROR_SHARING_VIOLATION));
            }
            EXPECT_EQ(setCount(), 0u);
        });
    }
    // An unsupported volume is asked again for every file.
    inChild([&] {
        snapshots::Knobs knobs;
        knobs.unsupportedVolumes.insert((tree / "volume/").string());
        snapshots::setKnobs(knobs);
        Holder holder([&] { return holdOpen(file(), 0); });
        // Both calls ask the service again instead of remembering the answer, so IsVolumeSupported
        // is logged twice.
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(VSSWrapperInterface::GetShadowFilePath(file()).IsEmpty());
        const auto log = snapshots::callLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), "IsVolumeSupported(" + (tree / "volume/").string() + ")"), 2);
        // The load is not tried again during the run.
        EXPECT_TRUE(VSSWrapperInterface::IsAvailable());
    });
    // Once the module load fails, availability stays false even after the modules are reset,
    // because the load is not tried again in this process.
    inChild([&] {
        platform::modules::setModuleAbsent(u"VSSAPI.DLL", true);
        EXPECT_FALSE(VSSWrapperInterface::IsAvailable());
        platform::modules::resetModules();
        EXPECT_FALSE(VSSWrapperInterface::IsAvailable());
    });
}

// Sixty-five volumes with one file each. The first 64 each get a set, and the 65th gets an empty
// path until ResetForBackup releases the 64. CleanUp then releases the set the 65th got.
TEST_F(ShadowCopyAccess, The65thVolumeWaitsForTheNextRelease) {
    std::vector<std::pair<std::string, std::string>> table = {{"/", "ext4"}};
    for (int i = 0; i < 65; ++i) {
        tree.write("v" + std::to_string(i) + "/f", "x");
        table.emplace_back((tree / ("v" + std::to_string(i))).string(), "ext4");
    }
    testsupport::writeMountInfo(tree / "mountinfo", table);
    inChild([&] {
        for (int i = 0; i < 64; ++i)
            EXPECT_FALSE(VSSWrapperInterface::GetShadowFilePath(tree.at("v" + std::to_string(i) + "/f")).IsEmpty());
        EXPECT_TRUE(VSSWrapperInterface::GetShadowFilePath(tree.at("v64/f")).IsEmpty());
        EXPECT_EQ(setCount(), 64u);
        VSSWrapperInterface::ResetForBackup();
        EXPECT_EQ(setCount(), 0u);
        const CString shadow = VSSWrapperInterface::GetShadowFilePath(tree.at("v64/f"));
        EXPECT_FALSE(shadow.IsEmpty());
        VSSWrapperInterface::CleanUp();
        EXPECT_EQ(setCount(), 0u);
    });
}

TEST_F(ShadowCopyAccess, LongPathsGetSnapshotsToo) {
    // Appends folder names until the relative path passes 300 characters. The holder's share of 0
    // forces the snapshot path for the deep file.
    std::string folder = "volume";
    while (folder.size() < 300) folder += "/a-rather-long-folder-name";
    tree.write(folder + "/locked", "deep content");
    inChild([&] {
        Holder holder([&] { return holdOpen(tree.at(folder + "/locked"), 0); });
        VSSFileSource source(tree.at(folder + "/locked"), u"");
        EXPECT_EQ(readAll(source), "deep content");
    });
}

TEST_F(ShadowCopyAccess, ResetsReleaseSetsAndOrphansAtTheRightTime) {
    // A set left by a process that ended.
    inChild([&] { EXPECT_FALSE(VSSWrapperInterface::GetShadowFilePath(file()).IsEmpty()); });
    // This set was made by a child that ended without releasing it, so it outlives that child as
    // an orphan.
    ASSERT_EQ(setCount(), 1u);
    inChild([&] {
        // Exit releases the program's own sets and queries no orphans.
        EXPECT_FALSE(VSSWrapperInterface::GetShadowFilePath(file("second.db")).IsEmpty());
        // The orphan plus this child's own set.
        EXPECT_EQ(setCount(), 2u);
        snapshots::clearCallLog();
        VSSWrapperInterface::CleanUp();
        EXPECT_FALSE(called("Query"));
        // CleanUp released only the set this process made and did not query for others, so the
        // orphan remains.
        EXPECT_EQ(setCount(), 1u);
    });
    inChild([&] {
        // A reset without shadow paths leaves the orphans to the first one.
        VSSWrapperInterface::ResetForBackup();
        EXPECT_EQ(setCount(), 1u);
        // The first shadow path queries and removes the orphan, then makes a new set, so the count
        // stays at 1.
        EXPECT_FALSE(VSSWrapperInterface::GetShadowFilePath(file()).IsEmpty());
        EXPECT_EQ(setCount(), 1u);  // the orphan went, the new set came
        EXPECT_TRUE(called("Query"));
        VSSWrapperInterface::ResetForBackup();
        EXPECT_EQ(setCount(), 0u);
    });
}

TEST_F(ShadowCopyAccess, OsProfileChoosesTheEdition) {
    struct Case {
        platform::OsProfile profile;
        bool win2003OrLater;
    };
    // Only 5.2 and 6.0 count as 2003 or later; 5.0, 5.1 and 4.10 do not.
    const Case cases[] = {
        {{5, 0, 2195, true}, false}, {{5, 1, 2600, true}, false},   {{5, 2, 3790, true}, true},
        {{6, 0, 6000, true}, true},  {{4, 10, 1998, false}, false},
    };
    for (const Case& c : cases) {
        platform::setOsProfile(c.profile);
        EXPECT_EQ(VSSWrapperInterface::IsWin2003OrLater(), c.win2003OrLater)
            << c.profile.major << "." << c.profile.minor;
    }
    platform::resetOsProfile();
    inChild([&] {
        // On a 5.1 profile a held file still gets a set, but SetContext(16) is never called.
        platform::setOsProfile(platform::OsProfile{5, 1, 2600, true});
        Holder holder([&] { return holdOpen(file(), 0); });
        VSSFileSource source(file(), u"");
        EXPECT_EQ(readAll(source), "0123456789abcdef");
        EXPECT_FALSE(called("SetContext(16)"));
        EXPECT_EQ(setCount(), 1u);
        VSSWrapperInterface::ResetForBackup();
        EXPECT_EQ(setCount(), 0u);
    });
}

// A file cut or rewritten in place between two reads of one source: never
// the bytes it no longer has, never an end of file, never a mix of its two
// states. The second read says the file changed, so that its store reads it
// again.
TEST(VSSFileSource, AFileChangedBetweenTwoReadsFailsTheSecond) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    };
    // "cut" shrinks the file to 1000 bytes. "rewritten in place" overwrites its first 3 bytes and
    // keeps the size at 1 MiB, so size alone cannot reveal that change.
    const Case cases[] = {
        {"cut", [](const fs::path& file) { fs::resize_file(file, 1000); }},
        {"rewritten in place",
         [](const fs::path& file) { std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << "new"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inChild([&] {
            testsupport::TempTree tree;
            tree.write("changing.bin", std::string(1 << 20, 'x'));
            // Long before the change, however coarse the file system's clock.
            const timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
            ASSERT_EQ(0, utimensat(AT_FDCWD, (tree / "changing.bin").c_str(), old, 0));
            VSSFileSource source(tree.at("changing.bin"), CString());
            ASSERT_EQ(source.getSize(), uint64_t{1} << 20);
            std::string buffer(1 << 19, '\0');
            // Reads the first half, 2^19 bytes. The second read, at offset 2^19 after the change,
            // must throw an exception whose changedWhileRead is true.
            EXPECT_TRUE(source.read(reinterpret_cast<BYTE*>(buffer.data()), buffer.size(), 0));
            c.change(tree / "changing.bin");
            bool changed = false;
            try {
                source.read(reinterpret_cast<BYTE*>(buffer.data()), buffer.size(), buffer.size());
            } catch (const BackupInputSource::Exception& error) {
                changed = error.changedWhileRead();
            }
            EXPECT_TRUE(changed);
        });
    }
}
