/*
 * Tests byte-range locking on a 16-byte file in a temp tree: locks held by another process, by a
 * second handle in the same process, and a lock that waits for its holder. A Holder runs a child
 * that takes a lock, or just holds an open handle, and keeps it until the test signals it, while
 * the parent probes opens and reads against it. Reads are checked through the file pointer, which
 * locks block, and through platform::readAt, which they do not.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/errors/LastError.h"
#include "platform/files/FileApi.h"
#include "platform/process/Handles.h"
#include "support/ChildProcess.h"
#include "support/TestEnvironment.h"

namespace {

// Short names for the access and share masks used in the case tables.
constexpr DWORD R = GENERIC_READ, RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SALL = SR | SW | FILE_SHARE_DELETE;

class ByteRangeLocks : public ::testing::Test {
protected:
    // Sixteen bytes, so every range below fits the 16-byte buffers of readRange and writeRange.
    void SetUp() override { tree.write("f", "0123456789abcdef"); }
    HANDLE open(DWORD access, DWORD share) {
        return CreateFileW(tree.at("f"), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    // 0 when `count` bytes at `offset` were read, else the error.
    static DWORD readRange(HANDLE file, LONGLONG offset, DWORD count) {
        LARGE_INTEGER at;
        at.QuadPart = offset;
        // count must not exceed 16, the buffer's size; a short read, as past the end of the file,
        // gives ERROR_HANDLE_EOF.
        char buffer[16];
        DWORD read = 0;
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return GetLastError();
        if (!ReadFile(file, buffer, count, &read, nullptr)) return GetLastError();
        return read == count ? 0 : ERROR_HANDLE_EOF;
    }
    static DWORD writeRange(HANDLE file, LONGLONG offset, DWORD count) {
        LARGE_INTEGER at;
        at.QuadPart = offset;
        const char buffer[16] = {};
        DWORD written = 0;
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return GetLastError();
        // Writes count zero bytes and reports only a failed call, not a short write.
        return WriteFile(file, buffer, count, &written, nullptr) ? 0 : GetLastError();
    }
    testsupport::TempTree tree;
};

// A process that holds a lock until the test lets it go.
class Holder {
public:
    // take runs in the child; if it fails, the child ends with 1 before posting ready, so ready()
    // sees no post.
    explicit Holder(const std::function<bool()>& take)
        : child_([this, take] {
              if (!take()) return 1;
              ready_.post();
              // Waiting here keeps the lock or the open handle alive; it goes with the process
              // once the child returns.
              done_.wait(10000);
              return 0;
          }) {}
    bool ready() { return ready_.wait(10000); }
    void letGo() { done_.post(); }
    // Exit code 0 means take succeeded and the child was let go.
    int release() {
        letGo();
        return child_.wait();
    }

private:
    // Declared before child_, so both signals exist before the child's code starts in the
    // constructor.
    testsupport::ProcessSignal ready_, done_;
    testsupport::BackgroundChild child_;
};

// Builds the OVERLAPPED from which LockFileEx reads the lock's start.
OVERLAPPED at(DWORD offset) {
    OVERLAPPED o;
    o.Offset = offset;
    return o;
}

}  // namespace

TEST_F(ByteRangeLocks, LockHeldByAnotherProcessAgainstOpenAndRead) {
    enum Kind { ExclusiveReader, ExclusiveWriter, Shared, PosixWrite, DenyWriteOpen };
    // Every lock covers bytes 4-7.
    auto take = [this](Kind kind) -> bool {
        if (kind == PosixWrite) {
            // The descriptor stays open, so the write lock lasts until the child exits.
            const int fd = ::open((tree / "f").c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = 4;
            lock.l_len = 4;
            return fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
        }
        // Takes no lock: the holder opens for writing while sharing only reads, which fails any
        // later open that does not share writing.
        if (kind == DenyWriteOpen) return open(RW, SR) != INVALID_HANDLE_VALUE;
        HANDLE h = open(kind == ExclusiveWriter ? RW : R, SALL);
        if (h == INVALID_HANDLE_VALUE) return false;
        OVERLAPPED o = at(4);
        // LockFileEx without LOCKFILE_EXCLUSIVE_LOCK takes a shared lock, and LockFile an
        // exclusive one; the handle is never closed, so the lock stays with the child.
        return kind == Shared ? LockFileEx(h, LOCKFILE_FAIL_IMMEDIATELY, 0, 4, 0, &o) : LockFile(h, 4, 0, 4, 0);
    };
    struct Case {
        Kind kind;
        DWORD share;
        LONGLONG offset;
        DWORD count;
        DWORD expected;  // 32: the open fails; 33: the read fails
    };
    // Ranges are traced against bytes 4-7: 2+4 covers bytes 2-5 and overlaps, while 0+4 and 8+8 do
    // not. An open sharing only reads fails whenever the holder has write access.
    const Case cases[] = {
        {ExclusiveReader, SR, 2, 4, ERROR_LOCK_VIOLATION},
        {ExclusiveReader, SR, 0, 4, 0},
        {ExclusiveReader, SR, 8, 8, 0},
        {ExclusiveReader, SR | SW, 0, 16, ERROR_LOCK_VIOLATION},
        {ExclusiveWriter, SR, 0, 4, ERROR_SHARING_VIOLATION},  // the holder writes; share-read denies it
        {ExclusiveWriter, SR | SW, 7, 2, ERROR_LOCK_VIOLATION},
        {ExclusiveWriter, SR | SW, 0, 4, 0},
        {Shared, SR, 0, 16, 0},
        {PosixWrite, SR, 0, 4, ERROR_SHARING_VIOLATION},  // a foreign writer has the file open for writing
        {PosixWrite, SR | SW, 4, 1, ERROR_LOCK_VIOLATION},
        {PosixWrite, SR | SW, 8, 8, 0},
        {DenyWriteOpen, SR, 0, 16, ERROR_SHARING_VIOLATION},
        {DenyWriteOpen, SR | SW, 0, 16, 0},
    };
    for (const Kind kind : {ExclusiveReader, ExclusiveWriter, Shared, PosixWrite, DenyWriteOpen}) {
        // One holder process per kind, released before the next starts, so the kinds never mix.
        Holder holder([&] { return take(kind); });
        ASSERT_TRUE(holder.ready()) << kind;
        for (const Case& c : cases) {
            if (c.kind != kind) continue;
            HANDLE h = open(R, c.share);
            const DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : readRange(h, c.offset, c.count);
            EXPECT_EQ(error, c.expected) << "kind " << kind << ", share " << c.share << ", " << c.offset << "+"
                                         << c.count;
            if (h != INVALID_HANDLE_VALUE) {
                // Positioned reads, the base of mapped views, ignore every lock.
                char buffer[16];
                size_t read = 0;
                EXPECT_TRUE(platform::readAt(h, 0, buffer, sizeof buffer, read));
                EXPECT_EQ(read, 16u);
                // Exclusive locks from either API and the POSIX write lock count as locked for
                // reading; a shared lock and a plain deny-write open do not.
                EXPECT_EQ(platform::rangeLockedForReading(h, 0, 16), kind != Shared && kind != DenyWriteOpen);
                CloseHandle(h);
            }
        }
        EXPECT_EQ(holder.release(), 0);
    }
    // Every lock went with its process.
    HANDLE h = open(R, SR);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(readRange(h, 0, 16), 0u);
    CloseHandle(h);
}

TEST_F(ByteRangeLocks, WindowsRulesBetweenHandles) {
    // Two handles in one process: each lock belongs to the handle that took it.
    HANDLE a = open(RW, SALL), b = open(RW, SALL);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    OVERLAPPED o = at(0);
    // Shared locks: everyone reads, nobody writes, the holder included.
    ASSERT_TRUE(LockFileEx(a, LOCKFILE_FAIL_IMMEDIATELY, 0, 8, 0, &o));
    EXPECT_TRUE(LockFileEx(b, LOCKFILE_FAIL_IMMEDIATELY, 0, 4, 0, &o));  // shared locks overlap
    EXPECT_EQ(readRange(a, 0, 8), 0u);
    // Bytes 6-9 overlap a's shared lock on 0-7, so even a may not write there; b's write at 8-11
    // lies outside it.
    EXPECT_EQ(writeRange(a, 6, 4), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(writeRange(b, 8, 4), 0u);
    EXPECT_FALSE(LockFile(b, 6, 0, 4, 0));  // an exclusive lock overlaps no other lock
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    EXPECT_FALSE(UnlockFile(a, 0, 0, 4, 0));  // only the exact range unlocks
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    EXPECT_TRUE(UnlockFile(a, 0, 0, 8, 0));
    EXPECT_TRUE(UnlockFile(b, 0, 0, 4, 0));

    // Exclusive locks: the holder reads and writes, others do neither.
    ASSERT_TRUE(LockFile(a, 4, 0, 4, 0));
    EXPECT_EQ(writeRange(a, 4, 4), 0u);
    EXPECT_EQ(readRange(a, 0, 16), 0u);
    // Bytes 0-4 reach byte 4 of a's exclusive lock on 4-7.
    EXPECT_EQ(readRange(b, 0, 5), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(writeRange(b, 7, 1), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(readRange(b, 8, 8), 0u);
    o = at(6);
    EXPECT_FALSE(LockFileEx(b, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o));
    // A lock that runs "to the end of everything", as programs ask for it.
    EXPECT_TRUE(LockFile(b, 8, 0, 0xFFFFFFFF, 0xFFFFFFFF));
    // Bytes 12-15 fall inside b's lock from byte 8 onward.
    EXPECT_EQ(readRange(a, 12, 4), ERROR_LOCK_VIOLATION);
    EXPECT_TRUE(UnlockFile(b, 8, 0, 0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_EQ(readRange(a, 12, 4), 0u);
    // Closing the handle ends its locks.
    CloseHandle(a);
    EXPECT_EQ(readRange(b, 0, 16), 0u);
    CloseHandle(b);
}

TEST_F(ByteRangeLocks, WaitingLockIsGrantedWhenTheHolderLetsGo) {
    Holder holder([&] {
        HANDLE h = open(RW, SALL);
        return h != INVALID_HANDLE_VALUE && LockFile(h, 0, 0, 16, 0);
    });
    ASSERT_TRUE(holder.ready());
    HANDLE h = open(RW, SALL);
    OVERLAPPED o = at(0);
    // With FAIL_IMMEDIATELY the call does not wait for the child's lock on bytes 0-15.
    EXPECT_FALSE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o));
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    // Lets the holder go after 100 ms, from another child, while this thread is blocked in the
    // waiting lock below.
    testsupport::BackgroundChild releaser([&] {
        usleep(100 * 1000);
        holder.letGo();
        return 0;
    });
    // Blocks until the holder's lock ends with its process.
    EXPECT_TRUE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &o));
    EXPECT_EQ(releaser.wait(), 0);
    // release posts done again and collects the holder's exit code.
    EXPECT_EQ(holder.release(), 0);
    CloseHandle(h);
}
