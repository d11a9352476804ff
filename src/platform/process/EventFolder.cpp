#include "platform/process/EventFolder.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/process/Event.h"
#include "platform/files/Folders.h"
#include "platform/text/Utf.h"

namespace platform::events {
namespace {

constexpr std::u16string_view kLocalPrefix = u"Local\\";
constexpr std::u16string_view kGlobalPrefix = u"Global\\";
constexpr std::u16string_view kSessionPrefix = u"Session\\";
constexpr const char* kGlobalFolder = "/tmp/brimvel-global";
constexpr const char* kGlobalGroup = "brimvel";
constexpr size_t kMaxFileName = 200;

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
};

std::optional<Account> accountByName(const std::string& name) {
    passwd pw{}, *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(name.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    return Account{pw.pw_uid, pw.pw_gid, pw.pw_name};
}

std::optional<Account> accountById(uid_t uid) {
    passwd pw{}, *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    return Account{pw.pw_uid, pw.pw_gid, pw.pw_name};
}

std::optional<gid_t> groupId(const char* name) {
    group gr{}, *found = nullptr;
    std::vector<char> buffer(16384);
    if (getgrnam_r(name, &gr, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    return gr.gr_gid;
}

bool isMember(uid_t uid, gid_t gid) {
    if (uid == 0) return true;
    const auto account = accountById(uid);
    if (!account) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (getgrouplist(account->name.c_str(), account->gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (getgrouplist(account->name.c_str(), account->gid, groups.data(), &count) < 0) return false;
    }
    groups.resize(static_cast<size_t>(count));
    for (gid_t g : groups)
        if (g == gid) return true;
    return false;
}

bool callerInGroup(gid_t gid) {
    if (geteuid() == 0 || getegid() == gid) return true;
    const int count = getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<size_t>(i)] == gid) return true;
    return false;
}

// Object names become file names: letters, digits, "_", "-" and inner dots
// stay, every other byte of the UTF-8 text is written "%XX". No name can
// become ".lock" or leave the folder.
std::string encodeName(std::u16string_view name) {
    std::string out;
    for (const unsigned char c : utf16ToUtf8(name)) {
        const bool plain = (c < 0x80 && std::isalnum(c)) || c == '_' || c == '-' || (c == '.' && !out.empty());
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

// A folder that cannot be made ours (another user's, a link, no folder)
// says nothing about the object: "access denied" would pass for another
// account's object, which callers take for a running instance.
DWORD unusableFolder() {
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED ? ERROR_BAD_PATHNAME : error;
}

// A folder of `uid` that nobody else can change: a real directory it owns,
// not writable by group or others.
bool ownedOnlyBy(const std::string& path, uid_t uid) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 022) == 0;
}

DWORD ownFolder(EventFolder& folder) {
    const CString runtime = folders::runtime();
    const CString events = runtime + u"/events";
    if (!folders::ensurePrivateFolder(runtime) || !folders::ensurePrivateFolder(events)) return unusableFolder();
    folder.path = events.toUtf8();
    folder.owner = geteuid();
    folder.fileMode = 0600;
    return 0;
}

// The machine-wide folder is shared through the group: setgid, no access for
// others, and it only counts when its owner belongs to the group (so an
// outsider cannot plant it first in /tmp).
std::string globalFolderProblem(gid_t gid) {
    if (mkdir(kGlobalFolder, 02770) == 0) {
        if (chown(kGlobalFolder, static_cast<uid_t>(-1), gid) != 0 || chmod(kGlobalFolder, 02770) != 0)
            return std::strerror(errno);
    } else if (errno != EEXIST) {
        return std::strerror(errno);
    }
    struct stat st {};
    if (lstat(kGlobalFolder, &st) != 0) return std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return "it is a link";
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (!isMember(st.st_uid, gid))
        return std::string("it belongs to a user outside the group ") + kGlobalGroup + " (uid " +
               std::to_string(st.st_uid) + ")";
    if (st.st_gid != gid) return std::string("its group is not ") + kGlobalGroup;
    if ((st.st_mode & 0007) != 0) return "it is open to other users";
    return {};
}

// A planted folder says nothing about the objects either.
DWORD globalFolder(gid_t gid, EventFolder& folder) {
    if (!globalFolderProblem(gid).empty()) return ERROR_BAD_PATHNAME;
    folder.path = kGlobalFolder;
    folder.global = true;
    folder.fileMode = 0660;
    return 0;
}

std::optional<gid_t> machineWideGroup() {
    const auto gid = groupId(kGlobalGroup);
    return gid && callerInGroup(*gid) ? gid : std::nullopt;
}

DWORD otherAccountFolder(const Account& account, bool create, EventFolder& folder) {
    if (geteuid() != 0) return ERROR_ACCESS_DENIED;
    const std::string runtimes[] = {"/run/user/" + std::to_string(account.uid) + "/brimvel",
                                    "/tmp/brimvel-" + std::to_string(account.uid)};
    for (const std::string& runtime : runtimes) {
        const std::string path = runtime + "/events";
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        // In /tmp anyone may have made the account's folder first; whoever
        // owns it could swap the events folder under root's hands.
        if (!ownedOnlyBy(runtime, account.uid) || !ownedOnlyBy(path, account.uid)) return ERROR_BAD_PATHNAME;
        folder.path = path;
        folder.owner = account.uid;
        folder.fileMode = 0600;
        folder.chownTo = std::make_pair(account.uid, account.gid);
        return 0;
    }
    return create ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
}

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Picks the folder of `name` and leaves the object's own name in it.
DWORD chooseFolder(std::u16string_view& name, bool create, EventFolder& folder) {
    if (startsWith(name, kLocalPrefix)) {
        name.remove_prefix(kLocalPrefix.size());
        return ownFolder(folder);
    }
    if (startsWith(name, kGlobalPrefix)) {
        name.remove_prefix(kGlobalPrefix.size());
        const auto gid = machineWideGroup();
        return gid ? globalFolder(*gid, folder) : ownFolder(folder);
    }
    if (startsWith(name, kSessionPrefix)) {
        name.remove_prefix(kSessionPrefix.size());
        const size_t end = name.find(u'\\');
        if (end == std::u16string_view::npos) return ERROR_INVALID_NAME;
        const auto account = accountByName(utf16ToUtf8(name.substr(0, end)));
        name.remove_prefix(end + 1);
        if (!account) return ERROR_PATH_NOT_FOUND;
        if (account->uid != geteuid()) return otherAccountFolder(*account, create, folder);
    }
    return ownFolder(folder);
}

}  // namespace

DWORD resolveEventName(std::u16string_view name, bool create, EventFolder& folder, std::string& fileName) {
    if (const DWORD error = chooseFolder(name, create, folder)) return error;
    if (name.empty()) return ERROR_INVALID_NAME;
    fileName = encodeName(name);
    return fileName.size() > kMaxFileName ? ERROR_FILENAME_EXCED_RANGE : 0;
}

std::optional<GlobalFolderCheck> checkGlobalFolder() {
    const auto gid = machineWideGroup();
    if (!gid) return std::nullopt;
    return GlobalFolderCheck{kGlobalFolder, globalFolderProblem(*gid)};
}

}  // namespace platform::events
