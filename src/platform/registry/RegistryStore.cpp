#include "platform/registry/RegistryStore.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include "platform/errors/LastError.h"
#include "platform/files/Folders.h"
#include "platform/process/InterProcessLock.h"
#include "platform/registry/Registry.h"

namespace platform::registry {
namespace {

// The cache keeps the file it read open: while it is, its inode cannot be
// reused by a newer file, so device and inode name that content for sure.
struct CachedHive {
    CachedHive() = default;
    CachedHive(const CachedHive&) = delete;
    CachedHive& operator=(const CachedHive&) = delete;
    ~CachedHive() {
        if (fd >= 0) close(fd);
    }
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    std::shared_ptr<const RegNode> root;
};

std::mutex cacheMutex;
// The change-notification thread reads hives too; a child forked while it
// held the cache lock must not inherit the lock taken.
[[maybe_unused]] const int forkSafety = pthread_atfork([] { cacheMutex.lock(); }, [] { cacheMutex.unlock(); },
                                                       [] { cacheMutex.unlock(); });
// The change-notification thread reads hives and takes its listener back
// while the program's statics are destroyed at exit, in an order no file
// controls: the cache and the listener are never destroyed.
auto& cache = *new std::map<std::string, std::unique_ptr<CachedHive>>();
std::mutex listenerMutex;
auto& changedListener = *new std::function<void(const HiveRef&)>();

bool sameFile(const CachedHive& c, const struct stat& st) {
    return c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size && c.mtime.tv_sec == st.st_mtim.tv_sec &&
           c.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

LONG errnoResult(int err) { return static_cast<LONG>(win32ErrorFromErrno(err)); }

// Reads straight into the vector: threads with small stacks read hives too.
LONG readWhole(int fd, std::vector<BYTE>& bytes) {
    constexpr size_t kChunk = 65536;
    bytes.clear();
    for (;;) {
        const size_t done = bytes.size();
        bytes.resize(done + kChunk);
        const ssize_t n = read(fd, bytes.data() + done, kChunk);
        const int error = errno;
        bytes.resize(done + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && error == EINTR) continue;
        if (n < 0) return errnoResult(error);
        if (n == 0) return ERROR_SUCCESS;
    }
}

// Reads the hive file as it is now; the cache answers when the file did not
// change since it was last read.
LONG readHive(const HiveRef& hive, std::shared_ptr<const RegNode>& root) {
    const std::string path = hive.file();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) return errnoResult(errno);
        root = std::make_shared<RegNode>();
        return ERROR_SUCCESS;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return ERROR_BADDB;
    }
    {
        std::lock_guard lock(cacheMutex);
        const auto it = cache.find(path);
        if (it != cache.end() && sameFile(*it->second, st)) {
            close(fd);
            root = it->second->root;
            return ERROR_SUCCESS;
        }
    }
    auto entry = std::make_unique<CachedHive>();
    entry->fd = fd;
    std::vector<BYTE> bytes;
    if (const LONG read = readWhole(fd, bytes); read != ERROR_SUCCESS) return read;
    std::shared_ptr<const RegNode> parsed = parseHive(bytes);
    if (!parsed) return ERROR_BADDB;
    entry->dev = st.st_dev;
    entry->ino = st.st_ino;
    entry->size = st.st_size;
    entry->mtime = st.st_mtim;
    entry->root = parsed;
    root = std::move(parsed);
    std::lock_guard lock(cacheMutex);
    cache[path] = std::move(entry);
    return ERROR_SUCCESS;
}

bool makeFolders(const std::string& path, mode_t mode) {
    if (mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return true;
    if (errno != ENOENT) return false;
    const size_t slash = path.find_last_of('/');
    if (slash == 0 || slash == std::string::npos) return false;
    return makeFolders(path.substr(0, slash), mode) && (mkdir(path.c_str(), mode) == 0 || errno == EEXIST);
}

LONG prepareFolder(const HiveRef& hive) {
    if (hive.isPrivate) {
        return folders::ensurePrivateFolder(CString::fromUtf8(hive.folder)) ? ERROR_SUCCESS
                                                                             : static_cast<LONG>(GetLastError());
    }
    return makeFolders(hive.folder, 0755) ? ERROR_SUCCESS : errnoResult(errno);
}

LONG writeAll(int fd, const std::vector<BYTE>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errnoResult(errno);
        done += static_cast<size_t>(n);
    }
    return ERROR_SUCCESS;
}

// Writes the new hive beside the old one and renames it into place, so the
// file is always either the old or the new content.
LONG replaceHiveFile(const HiveRef& hive, const RegNode& root) {
    std::string temp = hive.folder + "/." + hive.name + ".hive.XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errnoResult(errno);
    LONG result = fchmod(fd, hive.isPrivate ? 0600 : 0644) == 0 ? ERROR_SUCCESS : errnoResult(errno);
    if (result == ERROR_SUCCESS) result = writeAll(fd, serializeHive(root));
    if (result == ERROR_SUCCESS && fsync(fd) != 0) result = errnoResult(errno);
    if (close(fd) != 0 && result == ERROR_SUCCESS) result = errnoResult(errno);
    if (result == ERROR_SUCCESS && rename(temp.c_str(), hive.file().c_str()) != 0) result = errnoResult(errno);
    if (result != ERROR_SUCCESS) unlink(temp.c_str());
    return result;
}

}  // namespace

HiveRef userHive() { return HiveRef{(folders::appConfig() + u"/registry").toUtf8(), "user", true}; }

HiveRef machineHive() { return HiveRef{(folders::systemConfig() + u"/registry").toUtf8(), "machine", false}; }

LONG loadHive(const HiveRef& hive, std::shared_ptr<const RegNode>& root) { return readHive(hive, root); }

LONG modifyHive(const HiveRef& hive, const HiveChange& change) {
    if (const LONG prepared = prepareFolder(hive); prepared != ERROR_SUCCESS) return prepared;
    LONG result = ERROR_SUCCESS;
    {
        InterProcessLock lock(hive.folder + "/" + hive.name + ".lock", hive.isPrivate ? 0600 : 0644);
        if (!lock.held()) return static_cast<LONG>(lock.error());
        std::shared_ptr<const RegNode> current;
        if ((result = readHive(hive, current)) != ERROR_SUCCESS) return result;
        std::unique_ptr<RegNode> copy = current->clone();
        bool changed = false;
        result = change(*copy, changed);
        if (result != ERROR_SUCCESS || !changed) return result;
        if ((result = replaceHiveFile(hive, *copy)) != ERROR_SUCCESS) return result;
    }
    std::function<void(const HiveRef&)> listener;
    {
        std::lock_guard lock(listenerMutex);
        listener = changedListener;
    }
    if (listener) listener(hive);
    return result;
}

void setHiveChangedListener(std::function<void(const HiveRef&)> listener) {
    std::lock_guard lock(listenerMutex);
    changedListener = std::move(listener);
}

}  // namespace platform::registry
