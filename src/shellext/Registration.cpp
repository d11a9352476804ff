/*
 * Registers the extension with the file manager by linking the adapter from the library's own
 * folder into the extension folder and copying the overlay emblem images into an icon theme. It
 * then rebuilds the theme's icon cache and announces an association change. Unregistering removes
 * that link and only the emblems whose bytes match ours. registerAll checks the places first and
 * reads every emblem before it writes anything; only then does it link the adapter and write the
 * emblems. The link and each emblem are written under a temporary name and renamed into place. Run
 * as root, emblems are read only from files that root alone can change.
 */
#include "Registration.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "RootOwnership.h"
#include "platform/errors/LastError.h"
#include "platform/process/OsProfile.h"
#include "platform/shell/ShellNotifier.h"

extern char** environ;

namespace shellext {

namespace fs = std::filesystem;

namespace {

// Maps an errno-based error code to an HRESULT through the Win32 error table; no error gives S_OK.
HRESULT resultOf(const std::error_code& error) {
    return error ? HRESULT_FROM_WIN32(platform::win32ErrorFromErrno(error.value())) : S_OK;
}

// An unset or empty variable yields the fallback.
std::string environmentOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

fs::path adapterLink(const RegistrationPlaces& places) {
    return fs::path(places.extensionFolder) / kAdapterFileName;
}

fs::path adapterFile(const RegistrationPlaces& places) {
    return fs::path(places.moduleFolder) / kAdapterFileName;
}

// The file manager runs as the user who logs in, so the adapter and the
// folders down to it must be open to every user: a link into a private home
// folder would fail there without a word.
bool readableByAll(const RegistrationPlaces& places) {
    std::error_code error;
    const fs::path adapter = adapterFile(places);
    if ((fs::status(adapter, error).permissions() & fs::perms::others_read) == fs::perms::none) return false;
    const fs::path folder = adapter.parent_path();
    if ((fs::status(folder, error).permissions() & fs::perms::others_read) == fs::perms::none) return false;
    // Example: an adapter at /opt/b/lib/a.so needs others_read on the file and on /opt/b/lib, then
    // others_exec on /opt/b/lib, /opt/b, /opt and /. The loop stops at the root because the root's
    // parent is itself.
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        // A failed status reports unknown permissions, which include every bit, so the error
        // itself must end the check.
        if ((fs::status(at, error).permissions() & fs::perms::others_exec) == fs::perms::none || error) return false;
        if (at == at.root_path()) break;
    }
    return true;
}

bool approved(const RegistrationPlaces& places) {
    std::error_code error;
    // Only two things are checked: that the folder exists and that this process may write there.
    return fs::is_directory(places.extensionFolder, error) && ::access(places.extensionFolder.c_str(), W_OK) == 0;
}

bool isOurLink(const RegistrationPlaces& places) {
    std::error_code error;
    if (!fs::is_symlink(adapterLink(places), error)) return false;
    // The link counts as ours when its text names our adapter exactly, or when it resolves to the
    // same file by another path.
    if (fs::read_symlink(adapterLink(places), error) == adapterFile(places)) return true;
    return fs::equivalent(adapterLink(places), adapterFile(places), error);
}

// A new link replaces an old one in one rename; a file that is no link is
// someone else's and stays.
HRESULT linkAdapter(const RegistrationPlaces& places) {
    const fs::path link = adapterLink(places);
    std::error_code error;
    if (fs::exists(fs::symlink_status(link, error)) && !fs::is_symlink(link, error))
        return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    // The temporary name adds the process id, e.g. a.so.new-4242, so two registrations never share
    // one; any leftover with that name is removed first.
    const fs::path temporary = link.string() + ".new-" + std::to_string(::getpid());
    fs::remove(temporary, error);
    fs::create_symlink(adapterFile(places), temporary, error);
    // The rename replaces an old link in one step, so the folder never lacks a link in between.
    if (!error) fs::rename(temporary, link, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return resultOf(error);
}

fs::path emblemSource(const RegistrationPlaces& places, const char* name, int size) {
    return fs::path(places.moduleFolder) / emblemFileName(name, size);
}

fs::path emblemTarget(const RegistrationPlaces& places, const char* name, int size) {
    const std::string sizes = std::to_string(size) + "x" + std::to_string(size);
    // Example: size 48 gives <theme>/48x48/emblems/<name>.png.
    return fs::path(places.iconTheme) / sizes / "emblems" / (std::string(name) + ".png");
}

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool readAll(int fd, std::string& bytes) {
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) return true;
        // An interrupted read is retried; zero bytes means end of file.
        if (got < 0 && errno != EINTR) return false;
        if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried, and a partial write continues from where it stopped.
        if (put < 0 && errno != EINTR) return false;
        if (put > 0) done += static_cast<std::size_t>(put);
    }
    return true;
}

// What the theme receives can be read by every user. Run as root, an emblem
// that is a link (perhaps to a file only root may read) or that another user
// could change is refused; the bytes come from the descriptor that was judged.
HRESULT readEmblem(const fs::path& source, std::string& bytes) {
    const bool asRoot = ::geteuid() == 0;
    // O_NONBLOCK keeps the open from waiting on a FIFO, which fstat then rejects as not regular.
    // As root, O_NOFOLLOW makes a final link fail with ELOOP.
    const int fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (asRoot ? O_NOFOLLOW : 0));
    if (fd < 0 && asRoot && errno == ELOOP) {
        std::fprintf(stderr, "brimext: %s is a link; run as root, only root's own emblems are installed.\n",
                     source.c_str());
        return E_ACCESSDENIED;
    }
    // Any other open failure is reported as file not found.
    if (fd < 0) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    struct stat status {};
    HRESULT result = S_OK;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    } else if (const std::string why = asRoot ? whyNotRootsAlone(source.string(), status) : ""; !why.empty()) {
        std::fprintf(stderr, "brimext: %s; run as root, only root's own emblems are installed.\n", why.c_str());
        result = E_ACCESSDENIED;
    } else if (!readAll(fd, bytes)) {
        result = HRESULT_FROM_WIN32(platform::win32ErrorFromErrno(errno));
    }
    ::close(fd);
    return result;
}

struct Emblem {
    fs::path target;
    std::string bytes;
};

// All emblems are read before anything is written, so that a refused one
// leaves no link behind.
HRESULT readEmblems(const RegistrationPlaces& places, std::vector<Emblem>& emblems) {
    for (const char* name : kEmblemNames) {
        for (int size : kEmblemSizes) {
            Emblem emblem{emblemTarget(places, name, size), {}};
            const HRESULT result = readEmblem(emblemSource(places, name, size), emblem.bytes);
            // The first failure returns before anything is written.
            if (FAILED(result)) return result;
            emblems.push_back(std::move(emblem));
        }
    }
    return S_OK;
}

HRESULT writeEmblem(const Emblem& emblem) {
    std::error_code error;
    // Creates the theme's size and emblems folders when they are missing.
    fs::create_directories(emblem.target.parent_path(), error);
    if (error) return resultOf(error);
    const fs::path temporary = emblem.target.string() + ".new-" + std::to_string(::getpid());
    fs::remove(temporary, error);
    // O_EXCL refuses anything already at the temporary name. fchmod then sets 0644, because the
    // umask may have trimmed the mode given to open.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return HRESULT_FROM_WIN32(platform::win32ErrorFromErrno(errno));
    const bool written = writeAll(fd, emblem.bytes) && ::fchmod(fd, 0644) == 0;
    // errno is saved before close, which could overwrite it.
    const int writeError = errno;
    ::close(fd);
    // Only a fully written file is renamed over the target; otherwise the temporary file is
    // removed.
    if (written)
        fs::rename(temporary, emblem.target, error);
    else
        error.assign(writeError, std::generic_category());
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return resultOf(error);
}

HRESULT writeEmblems(const std::vector<Emblem>& emblems) {
    for (const Emblem& emblem : emblems) {
        const HRESULT result = writeEmblem(emblem);
        // Stops at the first failure; emblems written before it stay in place.
        if (FAILED(result)) return result;
    }
    return S_OK;
}

// Only a file with exactly our bytes is ours to remove.
HRESULT removeEmblems(const RegistrationPlaces& places) {
    HRESULT result = S_OK;
    for (const char* name : kEmblemNames) {
        for (int size : kEmblemSizes) {
            const fs::path target = emblemTarget(places, name, size);
            std::error_code error;
            // symlink_status does not follow links, so a link at the target is never removed.
            if (!fs::is_regular_file(fs::symlink_status(target, error))) continue;
            std::string ours;
            // An emblem whose source cannot be read, or whose bytes differ from the source, is
            // left in place.
            if (FAILED(readEmblem(emblemSource(places, name, size), ours)) || ours != bytesOf(target)) continue;
            fs::remove(target, error);
            // Keeps the first removal error but goes on removing the rest.
            if (SUCCEEDED(result)) result = resultOf(error);
        }
    }
    return result;
}

HRESULT registerAll(const RegistrationPlaces& places) {
    // On the ntFamily profile, the extension folder must exist and be writable before anything
    // else is tried.
    if (platform::osProfile().ntFamily && !approved(places)) return E_ACCESSDENIED;
    // A link to nothing would only make the file manager complain.
    std::error_code error;
    if (!fs::is_regular_file(adapterFile(places), error)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (!readableByAll(places)) {
        std::fprintf(stderr,
                     "brimext: %s or a folder above it cannot be read by other users; the file manager could not "
                     "load the extension from there. Install the program (README: Install) and register that "
                     "copy.\n",
                     adapterFile(places).c_str());
        return E_ACCESSDENIED;
    }
    // Systems before 5.0 show no overlays.
    const bool overlays = platform::osProfile().major > 4;
    std::vector<Emblem> emblems;
    if (overlays) {
        const HRESULT read = readEmblems(places, emblems);
        if (FAILED(read)) return read;
    }
    const HRESULT linked = linkAdapter(places);
    if (FAILED(linked)) return linked;
    // With overlays off, emblems left by an earlier registration are removed instead of written.
    return overlays ? writeEmblems(emblems) : removeEmblems(places);
}

HRESULT unregisterAll(const RegistrationPlaces& places) {
    HRESULT result = S_OK;
    // Only a link that is ours is removed. The emblems are removed either way, and a link error
    // takes precedence over theirs.
    if (isOurLink(places)) {
        std::error_code error;
        fs::remove(adapterLink(places), error);
        result = resultOf(error);
    }
    const HRESULT emblems = removeEmblems(places);
    return FAILED(result) ? result : emblems;
}

void notifyShell() {
    // Announces an association change through the platform's shell notifier.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

// Files copied into folders that exist already leave the theme's time stamp
// as it was, so GTK would go on trusting its old cache and never find the
// emblems: the cache is made anew. Without the tool there is nothing to do.
void updateIconCache(const RegistrationPlaces& places) {
    std::error_code error;
    // Nothing is done without the theme folder or an executable tool.
    if (!fs::is_directory(places.iconTheme, error) || ::access(places.iconCacheTool.c_str(), X_OK) != 0) return;
    std::string tool = places.iconCacheTool;
    std::string quiet = "--quiet";
    std::string noIndex = "--ignore-theme-index";
    std::string force = "--force";
    std::string theme = places.iconTheme;
    // posix_spawn takes mutable argument strings, hence the local copies.
    char* arguments[] = {tool.data(), quiet.data(), noIndex.data(), force.data(), theme.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so the tool reads nothing from this program's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, tool.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return;
    // A cache of a few icons takes well under a second; a tool that hangs
    // does not hold the registration for ever.
    for (int waited = 0; waited < 600; ++waited) {
        // 600 checks 100 ms apart bound the wait at about 60 seconds; after that the tool is
        // killed and reaped.
        if (::waitpid(child, nullptr, WNOHANG) == child) return;
        ::usleep(100 * 1000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

}  // namespace

RegistrationPlaces defaultRegistrationPlaces() {
    RegistrationPlaces places;
    Dl_info info{};
    // dladdr on a function of this library gives the library's own file, and canonical resolves
    // links so the adapter link points into the real folder. On failure, moduleFolder keeps its
    // default.
    if (::dladdr(reinterpret_cast<void*>(&defaultRegistrationPlaces), &info) && info.dli_fname) {
        std::error_code error;
        const fs::path real = fs::canonical(info.dli_fname, error);
        if (!error) places.moduleFolder = real.parent_path().string();
    }
    places.extensionFolder = environmentOr("BRIMVEL_NAUTILUS_EXTENSION_DIR", BRIMVEL_NAUTILUS_EXTENSION_DIR);
    places.iconTheme = environmentOr("BRIMVEL_ICON_THEME_DIR", BRIMVEL_NAUTILUS_PREFIX "/share/icons/hicolor");
    return places;
}

HRESULT RegisterServer(const RegistrationPlaces& places) {
    HRESULT result = E_FAIL;
    try {
        result = registerAll(places);
        // The icon cache is rebuilt only after a successful registration.
        if (SUCCEEDED(result)) updateIconCache(places);
    } catch (...) {
        result = E_FAIL;
    }
    // The shell is notified whatever the result, even after an exception.
    notifyShell();
    return result;
}

HRESULT UnregisterServer(const RegistrationPlaces& places) {
    HRESULT result = E_FAIL;
    try {
        result = unregisterAll(places);
        // The cache is rebuilt whatever unregistering removed.
        updateIconCache(places);
    } catch (...) {
        result = E_FAIL;
    }
    notifyShell();
    return result;
}

}  // namespace shellext
