/*
 * Implements the file primitives under the store. It opens and reads whole files, which must be
 * regular files; replaces a file by writing a temporary sibling, flushing it and renaming it over
 * the name; flushes folders; makes and removes folders; and holds the exclusive flock that lets
 * one writer in at a time. Failures become StoreError: a missing file is an empty optional, a link
 * or non-regular file is damage, and any other errno is Io with the system's text.
 */
#include "platform/mail/oestore/StoreFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/mail/oestore/StoreError.h"
#include "platform/time/Clock.h"

namespace platform::oestore {
namespace {

// The polling step while another writer holds the lock; the last sleep is shortened so the total
// wait does not pass waitMs.
constexpr DWORD kLockPollMs = 10;

// Loops because write may store fewer bytes than asked, e.g. 10000 bytes taken as 8192 and then
// 1808; EINTR retries the same slice.
void writeAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throwIo("cannot write " + path, errno);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

void throwIo(const std::string& what, int error) {
    throw StoreError(StoreError::Kind::Io, what + ": " + strerror(error));
}

std::optional<OpenedFile> openForReading(const std::string& path) {
    // O_NOFOLLOW makes a link fail with ELOOP, which is reported as damage; O_NONBLOCK keeps the
    // open from hanging on a FIFO, which the S_ISREG check then rejects.
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        if (errno == ELOOP) throw damagedStore();
        throwIo("cannot open " + path, errno);
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) throwIo("cannot read " + path, errno);
    if (!S_ISREG(st.st_mode)) throw damagedStore();
    return OpenedFile{std::move(fd), static_cast<uint64_t>(std::max<off_t>(st.st_size, 0))};
}

std::optional<std::string> readWholeFile(const std::string& path) {
    std::optional<OpenedFile> file = openForReading(path);
    if (!file) return std::nullopt;
    const Fd& fd = file->fd;
    // The size only guides the first read; the bytes read decide.
    std::string bytes(static_cast<size_t>(file->size) + 1, '\0');
    size_t done = 0;
    for (;;) {
        // The extra byte lets a file of exactly the stat size end with a zero-length read and no
        // growth; a file that grew since fstat doubles the buffer, e.g. 100 bytes at fstat gives
        // 101, and 101 bytes read grows it to 202.
        if (done == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throwIo("cannot read " + path, errno);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    // Trims to the bytes actually read, so a file that shrank since fstat gives its shorter
    // content.
    bytes.resize(done);
    return bytes;
}

void replaceFile(const std::string& folder, const std::string& name, std::string_view bytes,
                 const ReplaceObserver& observer) {
    // The temporary is made in the target's own folder so the rename stays on one file system and
    // replaces the name in one step; mkostemp fills in the XXXXXX.
    std::string temp = folder + "/" + std::string(kTempPrefix) + "XXXXXX";
    Fd fd(mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) throwIo("cannot create a file in " + folder, errno);
    try {
        writeAll(fd.get(), bytes, temp);
        if (fsync(fd.get()) != 0) throwIo("cannot flush " + temp, errno);
        // Closing here lets a failed close stop the replacement before the name is switched.
        if (fd.release() != 0) throwIo("cannot close " + temp, errno);
        if (observer) observer(ReplaceStep::TempWritten);
        if (rename(temp.c_str(), (folder + "/" + name).c_str()) != 0) throwIo("cannot rename " + temp, errno);
    } catch (...) {
        unlink(temp.c_str());
        throw;
    }
    if (observer) observer(ReplaceStep::Renamed);
    // Flushing the folder makes the rename itself last; without it a crash could bring back the
    // old file under the name.
    syncFolder(folder);
}

void syncFolder(const std::string& folder) {
    Fd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) throwIo("cannot open " + folder, errno);
    // EINVAL is let through because some file systems cannot fsync a directory.
    if (fsync(fd.get()) != 0 && errno != EINVAL) throwIo("cannot flush " + folder, errno);
}

bool makeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) throwIo("cannot create " + path, errno);
    return false;
}

void removeTree(const std::string& path) {
    std::error_code error;
    // The error_code overload turns every failure into Io instead of a filesystem_error; a path
    // that does not exist is not an error.
    std::filesystem::remove_all(path, error);
    if (error) throwIo("cannot remove " + path, error.value());
}

StoreLock::StoreLock(const std::string& root, DWORD waitMs, bool tryOnly) {
    const std::string path = root + "/store.lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) throwIo("cannot open " + path, errno);
    Clock& clock = platform::clock();
    const uint64_t start = clock.ticks();
    for (;;) {
        // LOCK_NB returns at once, so the wait is timed by polling on platform::clock() instead of
        // blocking in the kernel.
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            const int error = errno;
            close(fd_);
            throwIo("cannot lock " + path, error);
        }
        // With tryOnly held_ stays false and the descriptor stays open until the destructor closes
        // it.
        if (tryOnly) return;
        const uint64_t waited = clock.ticks() - start;
        // E.g. waitMs 25: sleeps of 10, 10 and 5 ms, then Busy once 25 ms have passed.
        if (waited >= waitMs) {
            close(fd_);
            throw StoreError(StoreError::Kind::Busy, "store busy");
        }
        clock.sleep(static_cast<DWORD>(std::min<uint64_t>(kLockPollMs, waitMs - waited)));
    }
}

// Closing the descriptor drops the flock, so the lock lasts exactly as long as the object.
StoreLock::~StoreLock() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace platform::oestore
