#include "RestoreSiblings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/files/Folders.h"
#include "platform/files/OpenFolder.h"
#include "platform/text/WinTypes.h"

namespace {

constexpr std::u16string_view kPrefix = u"bvr-";
constexpr std::u16string_view kSuffix = u".TMP";
constexpr std::string_view kJournalPrefix = "restore-";
constexpr size_t kIdDigits = 16;

bool isHex(std::u16string_view digits) {
    for (const char16_t c : digits)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
    return true;
}

CString hex(uint64_t value, size_t digits) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text(digits, u'0');
    for (size_t i = digits; i-- > 0; value >>= 4) text[i] = kDigits[value & 0xF];
    return CString(text);
}

CString newId() {
    std::random_device seed;
    return hex((static_cast<uint64_t>(seed()) << 32) | seed(), kIdDigits);
}

CString journalFolder() {
    return platform::folders::appState() + u"/Restores";
}

// The id a journal's name gives; empty for any other name (among them a
// journal still being made, which carries ".new").
CString journalId(std::string_view name) {
    if (!name.starts_with(kJournalPrefix) || name.size() != kJournalPrefix.size() + kIdDigits) return {};
    const CString id = CString::fromUtf8(name.substr(kJournalPrefix.size()));
    return isHex(id.view()) ? id : CString();
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

// The run's files in the folder; false when one of them stayed.
bool sweepFolder(const CString& path, const CString& id) {
    const std::shared_ptr<platform::OpenFolder> folder = platform::OpenFolder::open(path);
    // A folder gone since holds none of them.
    if (!folder) return GetLastError() == ERROR_PATH_NOT_FOUND || GetLastError() == ERROR_FILE_NOT_FOUND;
    bool swept = true;
    for (const CString& name : folder->regularFiles())
        if (RestoreSiblings::isNameOf(id, name) && !folder->removeFile(name) && GetLastError() != ERROR_FILE_NOT_FOUND)
            swept = false;
    return swept;
}

// The journal open at `fd` lists the folders of the run `id`, each ended by
// a zero byte.
bool sweepJournal(int fd, const CString& id) {
    const std::string folders = readAll(fd);
    bool swept = true;
    for (size_t start = 0; start < folders.size();) {
        const size_t end = folders.find('\0', start);
        if (end == std::string::npos) break;  // cut off by the kill: no file was made after it
        swept = sweepFolder(CString::fromUtf8(std::string_view(folders).substr(start, end - start)), id) && swept;
        start = end + 1;
    }
    return swept;
}

}  // namespace

std::shared_ptr<RestoreSiblings> RestoreSiblings::start() {
    std::shared_ptr<RestoreSiblings> run(new RestoreSiblings());
    run->openJournal();
    return run;
}

std::shared_ptr<RestoreSiblings> RestoreSiblings::ofProcess() {
    // A forked child is a run of its own: its parent's journal is not its.
    static std::mutex lock;
    static pid_t owner = 0;
    static std::shared_ptr<RestoreSiblings> run;
    std::lock_guard guard(lock);
    if (run && owner != getpid()) {
        // Ending it here would remove the journal the parent still writes.
        new std::shared_ptr<RestoreSiblings>(std::move(run));
    }
    if (!run) {
        run = start();
        owner = getpid();
    }
    return run;
}

RestoreSiblings::RestoreSiblings() : id_(newId()) {}

RestoreSiblings::~RestoreSiblings() {
    if (journal_ < 0) return;
    if (outstanding_ == 0) {
        // Emptied first: a sweep that opened it meanwhile finds nothing to do.
        if (ftruncate(journal_, 0) == 0) unlink(journalName_.toUtf8().c_str());
    }
    ::close(journal_);
}

void RestoreSiblings::openJournal() {
    const CString folder = journalFolder();
    if (!platform::folders::ensurePrivateFolder(folder)) return;
    const int dir = ::open(folder.toUtf8().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dir < 0) return;
    // Locked before it takes a name a sweep looks at.
    const std::string name = std::string(kJournalPrefix) + id_.toUtf8();
    const std::string fresh = name + ".new";
    const int fd = ::openat(dir, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && renameat(dir, fresh.c_str(), dir, name.c_str()) == 0) {
        journal_ = fd;
        journalName_ = folder + u"/" + CString::fromUtf8(name);
    } else if (fd >= 0) {
        unlinkat(dir, fresh.c_str(), 0);
        ::close(fd);
    }
    ::close(dir);
}

CString RestoreSiblings::nextName() {
    const uint32_t number = ++next_;
    CString name = CString(kPrefix) + id_ + u"-";
    // Shortest hex, as the numbers count up from 1.
    size_t digits = 1;
    while (digits < 8 && (number >> (4 * digits)) != 0) ++digits;
    return name + hex(number, digits) + CString(kSuffix);
}

void RestoreSiblings::noteFolder(const CString& folder) {
    std::lock_guard guard(lock_);
    if (!folders_.insert(folder).second || journal_ < 0) return;
    // A failed note costs only the sweep of that folder after a kill.
    std::string entry = folder.toUtf8();
    entry.push_back('\0');
    for (size_t done = 0; done < entry.size();) {
        const ssize_t n = ::write(journal_, entry.data() + done, entry.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

bool RestoreSiblings::isNameOf(const CString& id, const CString& name) {
    const std::u16string_view text = name.view();
    const size_t head = kPrefix.size() + id.GetLength() + 1;
    if (text.size() <= head + kSuffix.size() || !text.starts_with(kPrefix) || !text.ends_with(kSuffix)) return false;
    if (text.substr(kPrefix.size(), id.GetLength()) != id.view() || text[head - 1] != u'-') return false;
    const std::u16string_view number = text.substr(head, text.size() - head - kSuffix.size());
    return number.size() <= 8 && isHex(number);
}

void RestoreSiblings::sweepLeftovers() {
    // Only journals in a folder no one else can write are trusted.
    const CString folder = journalFolder();
    if (!platform::folders::ensurePrivateFolder(folder)) return;
    const int dir = ::open(folder.toUtf8().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dir < 0) return;
    std::vector<std::string> journals;
    const int listed = dup(dir);
    if (DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr) {
        while (const dirent* entry = readdir(entries))
            if (!journalId(entry->d_name).IsEmpty()) journals.emplace_back(entry->d_name);
        closedir(entries);
    } else if (listed >= 0) {
        ::close(listed);
    }
    for (const std::string& name : journals) {
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // Held: its run is still at work.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && sweepJournal(fd, journalId(name))) unlinkat(dir, name.c_str(), 0);
        ::close(fd);
    }
    ::close(dir);
}
