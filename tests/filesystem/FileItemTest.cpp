// The file item on its own: its record, the change check, the overwrite
// rule of a restore, and what a restore gives back of a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <zlib.h>

#include "FileBackupFixture.h"
#include "filesystem/FileBackupItem.h"
#include "filesystem/FileBackupItemAdapter.h"
#include "filesystem/FileVBackupItem.h"
#include "platform/files/FileMode.h"
#include "shared/HexText.h"
#include "xml/LangDictionary.h"

namespace fstest {
namespace {

constexpr ULONGLONG kTicksPerMs = 10'000;
constexpr ULONGLONG kTicksPerSecond = 10'000'000;
// 2020-01-01 00:00:00 UTC, an even second.
constexpr time_t kEvenSecond = 1577836800;

FILETIME fileTime(ULONGLONG ticks) {
    return platform::fileTimeFromTicks(ticks);
}
ULONGLONG ticksOf(time_t seconds, long ns = 0) {
    return platform::fileTimeToTicks(platform::fileTimeFromTimespec({seconds, ns}));
}

std::string hexOf(const std::string& bytes) {
    return bytesToHex(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()).toUtf8();
}

TEST(FileRecord, VersionKeyIsTheFileTimeBytesInMemoryOrder) {
    EXPECT_EQ("DEBC9A785634D201", backup::versionKey(0x01D23456789ABCDEULL).toUtf8());
    EXPECT_EQ(0x01D23456789ABCDEULL, backup::versionTime(u"DEBC9A785634D201"));
    EXPECT_EQ("0000000000000000", backup::versionKey(0).toUtf8());
    EXPECT_EQ(0u, backup::versionTime(u"not a key at all!"));
}

TEST(FileRecord, FileAndVersionedFileRecordsHaveTheirExactBytes) {
    FileBackupItem file(u"/data/a.txt", nullptr);
    file.size = 0x0102030405060708;
    file.lastWriteTime = fileTime(0x01D23456789ABCDEULL);
    file.creationTime = fileTime(0x01D2000000000001ULL);
    file.attributes = 0x21;
    file.iconKey = u"AB";
    std::string data;
    CString name;
    file.serialize(data, name);
    EXPECT_EQ(u"/data/a.txt", name);
    // size, last write, creation, attributes, icon key, no chunk.
    EXPECT_EQ(
        "0807060504030201"
        "DEBC9A785634D201"
        "010000000000D201"
        "21000000"
        "0400000041004200"
        "00",
        hexOf(data));

    backup::FileVBackupItem versioned(u"/data/a.txt", nullptr);
    versioned.iconKey = u"K";
    data.clear();
    versioned.serialize(data, name);
    EXPECT_EQ("020000004B00", hexOf(data));

    // Read back, the record gives the same fields.
    backup::FileBackupItemAdapter read(nullptr);
    data.clear();
    file.serialize(data, name);
    read.setMetaData(data, name);
    EXPECT_EQ(file.size, read.size);
    EXPECT_EQ(0x01D23456789ABCDEULL, platform::fileTimeToTicks(read.lastWriteTime));
    EXPECT_EQ(file.attributes, read.attributes);
    EXPECT_EQ(file.iconKey, read.iconKey);
    EXPECT_EQ(nullptr, read.firstChunk);
    EXPECT_FALSE(read.isStored());
}

class FileItem : public FileBackupFixture {
protected:
    // Rewrites the size field of the stored version of a top-level file.
    void patchRecordedSize(const CString& file, int64_t size) { patchVersion(file, 0, static_cast<uint64_t>(size), 8); }
    // Rewrites `width` bytes at `field` of the data of the stored version of a
    // top-level file, as a record written with them: its content check (the
    // CRC-32 of name and data at 28) is renewed.
    void patchVersion(const CString& file, uint64_t field, uint64_t value, int width) {
        StorageInfoOperation::DropCached();
        const CString indexFile = StorageInfoOperation::getIndexFilePath(folder, u"alice");
        uint64_t record = 0, at = 0, length = 0;
        {
            Index::FileStorageIndex index(indexFile, 0);
            const auto version = index.begin(index.find(file));
            ASSERT_FALSE(version.isEnd());
            // Header, then the name, then the data.
            record = version.getOffset();
            at = record + 44 + version.getName().GetLength() * 2 + field;
        }
        std::fstream out(indexFile.toUtf8(), std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(at));
        for (int i = 0; i < width; ++i) out.put(static_cast<char>(value >> (8 * i)));
        out.seekg(static_cast<std::streamoff>(record + 36));
        BYTE lengths[8];
        out.read(reinterpret_cast<char*>(lengths), 8);
        for (int i = 0; i < 4; ++i) length += (uint64_t(lengths[i]) + lengths[4 + i]) << (8 * i);
        std::string content(length, '\0');
        out.seekg(static_cast<std::streamoff>(record + 44));
        out.read(content.data(), static_cast<std::streamsize>(length));
        const uLong check = crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(length));
        out.seekp(static_cast<std::streamoff>(record + 28));
        for (int i = 0; i < 4; ++i) out.put(static_cast<char>(check >> (8 * i)));
    }
};

// Only the last-write time and the size count, and only for a stored copy.
TEST_F(FileItem, ChangeCheckComparesLastWriteTimeAndSize) {
    struct Case {
        const char* name;
        long long timeShiftMs;
        int64_t storedSize;  // of the file's 5 bytes
        bool hasChunk;
        bool modified;
    };
    const Case cases[] = {
        {"equal", 0, 5, true, false},
        {"later", 1, 5, true, true},
        {"earlier", -1000, 5, true, true},
        {"other size", 0, 4, true, true},
        {"unknown size", 0, FileBackupItem::kUnknownSize, true, false},
        {"unknown size, other time", 2000, FileBackupItem::kUnknownSize, true, true},
        {"nothing stored", 5000, 4, false, false},
    };
    write("c.txt", "12345");
    setMtime("c.txt", kEvenSecond);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backup::FileBackupItemAdapter item(nullptr);
        item.path = path("c.txt");
        item.size = c.storedSize;
        item.lastWriteTime = fileTime(ticksOf(kEvenSecond) - c.timeShiftMs * static_cast<long long>(kTicksPerMs));
        item.attributes = 0x4;  // attributes never count
        if (c.hasChunk) item.firstChunk = new FileChunk;
        const FILETIME stored = item.lastWriteTime;
        EXPECT_EQ(c.modified, item.update(Index::FileStorageIndex::end()));
        // A version is compared with, never changed.
        EXPECT_EQ(platform::fileTimeToTicks(stored), platform::fileTimeToTicks(item.lastWriteTime));
        EXPECT_EQ(c.storedSize, item.size);
    }

    // A new copy takes the file's values.
    FileBackupItem fresh(path("c.txt"), nullptr);
    EXPECT_TRUE(fresh.update(Index::FileStorageIndex::end()));
    EXPECT_EQ(5, fresh.size);
    EXPECT_EQ(ticksOf(kEvenSecond), platform::fileTimeToTicks(fresh.lastWriteTime));
}

TEST_F(FileItem, ChangeCheckRefusesWhatIsNotARegularFile) {
    fs::create_directories(tree / "dir");
    fs::create_symlink(tree / "dir", tree / "link");
    for (const char* name : {"dir", "link", "missing"}) {
        SCOPED_TRACE(name);
        FileBackupItem item(path(name), nullptr);
        EXPECT_THROW(item.update(Index::FileStorageIndex::end()), CEasyException);
        EXPECT_FALSE(item.updated);
    }
}

// Whether a restore overwrites a file that exists, asks first, or leaves it.
// One of the stored time is left only when it has the stored size too: a
// file cut short (as a power loss leaves one) is restored again unasked.
TEST_F(FileItem, RestoreOverwritesByTheTwoSecondRule) {
    struct Case {
        const char* name;
        ULONGLONG onDisk;  // the existing file's last-write time
        ULONGLONG stored;
        int64_t storedSize;             // of the existing file's 7 bytes
        int queuedWithoutOverwriteAll;  // 1: written; 0: left (asked and declined, or equal)
        int queuedWithOverwriteAll;
    };
    const ULONGLONG even = ticksOf(kEvenSecond);
    const int64_t size = 7;
    const Case cases[] = {
        {"equal", even, even, size, 0, 0},
        {"equal time, longer on disk", even, even, 3, 1, 1},
        {"equal time, shorter on disk", even, even, 70, 1, 1},
        {"equal time, unknown size", even, even, FileBackupItem::kUnknownSize, 0, 0},
        {"older on disk", even, even + kTicksPerSecond, size, 1, 1},
        {"2 s newer on disk", even, even - 2 * kTicksPerSecond, size, 0, 1},
        {"1.998 s newer, even second", even, even - 1998 * kTicksPerMs, size, 1, 1},
        {"1 ms newer, 1 ms past an even second", even + kTicksPerMs, even, size, 0, 1},
        {"1 s newer, odd second", even + kTicksPerSecond, even, size, 0, 1},
    };
    write("r.txt", "on disk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ULONGLONG sinceEpoch = c.onDisk - static_cast<ULONGLONG>(platform::kUnixEpochTicks);
        setMtime("r.txt", static_cast<time_t>(sinceEpoch / kTicksPerSecond),
                 static_cast<long>(sinceEpoch % kTicksPerSecond * 100));
        for (const bool overwriteAll : {false, true}) {
            RestoreOperation operation(folder, u"alice", {}, CString(), overwriteAll, 0);
            FileBackupItem item(path("r.txt"), nullptr);
            item.lastWriteTime = fileTime(c.stored);
            item.size = c.storedSize;
            item.firstChunk = new FileChunk;
            item.firstChunk->location.fileName = u"D392336D-DD05-C941-B665-BC199253C554.c";
            item.restore(&operation, Index::FileStorageIndex::end());
            EXPECT_EQ(overwriteAll ? c.queuedWithOverwriteAll : c.queuedWithoutOverwriteAll,
                      operation.getRestoredCount())
                << "overwriteAll " << overwriteAll;
        }
    }
}

TEST_F(FileItem, RestoreGivesBackContentTimesAndReadOnly) {
    write("data/r.txt", "restored bytes");
    setMtime("data/r.txt", 1500000000, 500000000);
    ASSERT_EQ(0, chmod((tree / "data/r.txt").c_str(), 0444));
    ASSERT_EQ("ok", backup({path("data/r.txt")}));

    ASSERT_EQ(0, chmod((tree / "data/r.txt").c_str(), 0644));
    fs::remove(tree / "data/r.txt");
    ASSERT_EQ("ok", restore({path("data/r.txt")}));
    const struct stat st = statOf(path("data/r.txt"));
    EXPECT_EQ("restored bytes", read("data/r.txt"));
    EXPECT_EQ(1500000000, st.st_mtim.tv_sec);
    EXPECT_EQ(500000000, st.st_mtim.tv_nsec);
    EXPECT_EQ(st.st_mtim.tv_sec, st.st_atim.tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, st.st_atim.tv_nsec);
    EXPECT_EQ(0u, st.st_mode & 0222);
}

// The record says how long the file was. A stored copy cut short (as a
// store that took the prefix of a file truncated while it read it left it)
// never passes for the file; a longer one, from a store that sized the file
// again after its scan, is taken.
TEST_F(FileItem, RestoreChecksTheLengthAgainstTheRecord) {
    struct Case {
        const char* name;
        int64_t recordedDelta;
        bool restored;
    };
    const Case cases[] = {
        {"as recorded", 0, true},
        {"cut short", 37, false},
        {"longer", -37, true},
    };
    const std::string content(1000, 'c');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageInfoOperation::DropCached();
        fs::remove_all(tree / "target");
        write("data/s.txt", content);
        setMtime("data/s.txt", kEvenSecond);
        ASSERT_EQ("ok", backup({path("data/s.txt")}));
        patchRecordedSize(path("data/s.txt"), static_cast<int64_t>(content.size()) + c.recordedDelta);

        write("data/s.txt", "on disk before");
        setMtime("data/s.txt", kEvenSecond - 60);
        const std::string result = restore({path("data/s.txt")});
        if (c.restored) {
            EXPECT_EQ("ok", result);
            EXPECT_EQ(content, read("data/s.txt"));
        } else {
            EXPECT_EQ(CLangDictionary::Translate(u"MsgRestoreFailed").toUtf8() + path("data/s.txt").toUtf8() + " (" +
                          CLangDictionary::Translate(u"ErrRestoredTooShort").toUtf8() + ")",
                      result);
            EXPECT_EQ("on disk before", read("data/s.txt"));
        }
    }
}

// A restored file or folder has no more access than it was stored with, nor
// than the umask allows, and others never write; the owner's part is a new
// file's (execute where the umask allows, when the record has the owner's
// execute bit). An existing file it overwrites takes the stored mode too.
TEST_F(FileItem, RestoredModeIsNoMoreThanStoredAndTheUmaskAllow) {
    struct Case {
        const char* name;
        mode_t stored;
        mode_t umask;
        mode_t there;  // the mode of a file the restore overwrites; 0: none
        mode_t restored;
    };
    const Case cases[] = {
        {"script", 0755, 022, 0, 0755},
        {"own script", 0700, 022, 0, 0700},
        {"private", 0600, 022, 0, 0600},
        {"private over a private file", 0600, 022, 0600, 0600},
        {"private over a shared file", 0600, 022, 0644, 0600},
        {"group reads", 0640, 022, 0, 0640},
        {"group writes", 0664, 022, 0, 0644},
        {"others run", 0705, 022, 0, 0705},
        {"private umask", 0644, 077, 0, 0600},
        {"script under 077", 0755, 077, 0, 0700},
        {"umask 0", 0666, 0, 0, 0664},
    };
    std::vector<CString> paths;
    for (const Case& c : cases) {
        write(std::string("m/") + c.name, "content");
        ASSERT_EQ(0, chmod((tree / "m" / c.name).c_str(), c.stored));
        paths.push_back(path(std::string("m/") + c.name));
    }
    ASSERT_EQ("ok", backup(paths));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        fs::remove(tree / "m" / c.name);
        if (c.there) {
            write(std::string("m/") + c.name, "on disk");
            ASSERT_EQ(0, chmod((tree / "m" / c.name).c_str(), c.there));
        }
        const mode_t before = umask(c.umask);
        const std::string result = restore({paths[i]});
        umask(before);
        ASSERT_EQ("ok", result);
        EXPECT_EQ("content", read(std::string("m/") + c.name));
        EXPECT_EQ(c.restored, statOf(paths[i]).st_mode & 07777);
        // The record's mode bits set nothing else: readers that pass them on
        // to SetFileAttributesW keep nothing of them.
        EXPECT_EQ(0u, GetFileAttributesW(paths[i]) & (platform::kOwnerExecuteAttribute |
                                                      platform::kModesStoredAttribute | platform::kModeAttributes));
    }

    const Case folders[] = {
        {"private", 0700, 022, 0, 0700},
        {"group", 0750, 022, 0, 0750},
        {"group writes", 0770, 022, 0, 0750},
        {"open under 077", 0755, 077, 0, 0700},
    };
    paths.clear();
    for (const Case& c : folders) {
        write(std::string("f/") + c.name + "/x.txt", "x");
        ASSERT_EQ(0, chmod((tree / "f" / c.name).c_str(), c.stored));
        paths.push_back(path(std::string("f/") + c.name));
    }
    ASSERT_EQ("ok", backup(paths));
    for (size_t i = 0; i < std::size(folders); ++i) {
        const Case& c = folders[i];
        SCOPED_TRACE(std::string("folder ") + c.name);
        fs::remove_all(tree / "f" / c.name);
        const mode_t before = umask(c.umask);
        const std::string result = restore({paths[i]});
        umask(before);
        ASSERT_EQ("ok", result);
        EXPECT_EQ("x", read(std::string("f/") + c.name + "/x.txt"));
        EXPECT_EQ(c.restored, statOf(paths[i]).st_mode & 07777);
    }
}

// A record written before the group's and others' bits were stored says
// nothing of them: a file it replaces keeps its mode, and a new one gets the
// umask's mode without write for the group or others.
TEST_F(FileItem, ARecordWithoutStoredModesGivesNoMoreAccessThanTheFileHad) {
    struct Case {
        const char* name;
        mode_t umask;
        mode_t there;  // 0: no file there
        mode_t restored;
    };
    const Case cases[] = {
        {"new", 002, 0, 0644},
        {"new under 022", 022, 0, 0644},
        {"over a private file", 022, 0600, 0600},
        {"over a group-writable file", 002, 0660, 0660},
        {"over a read-only file", 022, 0440, 0640},
    };
    std::vector<CString> paths;
    for (const Case& c : cases) {
        write(std::string("o/") + c.name, "content");
        ASSERT_EQ(0, chmod((tree / "o" / c.name).c_str(), 0644));
        paths.push_back(path(std::string("o/") + c.name));
    }
    ASSERT_EQ("ok", backup(paths));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The attributes as such a record has them: after size and two times.
        patchVersion(paths[i], 24, FILE_ATTRIBUTE_NORMAL, 4);
        fs::remove(tree / "o" / c.name);
        if (c.there) {
            write(std::string("o/") + c.name, "on disk");
            ASSERT_EQ(0, chmod((tree / "o" / c.name).c_str(), c.there));
        }
        const mode_t before = umask(c.umask);
        const std::string result = restore({paths[i]});
        umask(before);
        ASSERT_EQ("ok", result);
        EXPECT_EQ("content", read(std::string("o/") + c.name));
        EXPECT_EQ(c.restored, statOf(paths[i]).st_mode & 07777);
    }
}

}  // namespace
}  // namespace fstest
