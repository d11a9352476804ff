/*
 * Implements the Win32 registry calls over hive trees that are loaded with loadHive and changed
 * with modifyHive. Each call first turns an HKEY plus an optional backslash path into a Target: a
 * hive, a path of key names inside it, and the access the handle was opened with. Opened handles
 * live in a process-wide table guarded by handleMutex. Readers keep the loaded root alive while
 * they use a node inside it. Writers find their key again inside the modifyHive callback, so a key
 * deleted in between gives ERROR_KEY_DELETED and not a stale write. HKEY_USERS has no hive of its
 * own; its subkeys are resolved to user hives through usersHive.
 */
#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/errors/Faults.h"
#include "platform/errors/LastError.h"
#include "platform/registry/RegistryHive.h"
#include "platform/registry/RegistryNotifier.h"
#include "platform/registry/RegistryStore.h"

namespace platform::registry {
namespace {

using Path = std::vector<std::u16string>;

// An armed fault point fails the call with its rule's Win32 code (the low
// word of the rule's result) before anything is touched.
LONG injectedFailure(const char* point) {
    // faults::check gives S_OK when the point is not armed. Otherwise only the low 16 bits are
    // kept, so a result whose low word is 0x0005 returns 5.
    const HRESULT result = faults::check(point);
    return result == S_OK ? ERROR_SUCCESS : static_cast<LONG>(static_cast<DWORD>(result) & 0xFFFF);
}

// What a handle or a predefined root stands for.
struct Target {
    // Left empty for the HKEY_USERS root, which has no hive; every path that reads or writes a
    // hive checks usersRoot first.
    HiveRef hive;
    Path path;
    REGSAM access = KEY_ALL_ACCESS;
    bool usersRoot = false;  // HKEY_USERS itself: its subkeys are the known users
    bool predefined = false;
};

// Guards both handles and nextHandle. targetOf copies an entry out under the lock, so no hive work
// is done while it is held.
std::mutex handleMutex;
std::unordered_map<uintptr_t, Target> handles;
// A child forked while another thread (the change notifier's, say) held the
// table must not inherit the lock: its first key would wait forever.
[[maybe_unused]] const int handleForkSafety =
    pthread_atfork([] { handleMutex.lock(); }, [] { handleMutex.unlock(); }, [] { handleMutex.unlock(); });
// Handle values are never reused, so a stale handle fails instead of reaching
// another key.
uintptr_t nextHandle = uintptr_t{1} << 32;

std::mutex resolverMutex;
UserHiveResolver userResolver;

const Path kClasses = {u"Software", u"Classes"};

// Handles are the table keys themselves, and predefined roots pass through here unchanged.
uintptr_t idOf(HKEY key) { return reinterpret_cast<uintptr_t>(key); }

// Splits on backslashes and drops one trailing separator: "Software\Foo\" gives {Software, Foo}. A
// null or empty subKey gives an empty path, which means the key itself. A leading separator or an
// empty component, as in "a\\b", gives ERROR_BAD_PATHNAME. A component longer than
// kMaxKeyNameLength gives ERROR_INVALID_PARAMETER.
LONG splitPath(const char16_t* subKey, Path& parts) {
    parts.clear();
    if (!subKey || !*subKey) return ERROR_SUCCESS;
    std::u16string_view rest(subKey);
    if (rest.front() == u'\\') return ERROR_BAD_PATHNAME;
    if (rest.back() == u'\\') rest.remove_suffix(1);
    while (!rest.empty()) {
        const size_t slash = rest.find(u'\\');
        const std::u16string_view part = rest.substr(0, slash);
        if (part.empty()) return ERROR_BAD_PATHNAME;
        if (part.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
        parts.emplace_back(part);
        rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
    }
    return ERROR_SUCCESS;
}

// Each step uses RegNode::child, so the lookup ignores A-Z case. Returns null at the first missing
// component.
const RegNode* findNode(const RegNode& root, const Path& path) {
    const RegNode* node = &root;
    for (const auto& part : path)
        if (!(node = node->child(part))) return nullptr;
    return node;
}

// Reuses the const walk; the cast is sound because the caller passed a mutable root.
RegNode* findNode(RegNode& root, const Path& path) {
    return const_cast<RegNode*>(findNode(static_cast<const RegNode&>(root), path));
}

// A hive that fails to load counts as having no such key.
bool keyExists(const HiveRef& hive, const Path& path) {
    std::shared_ptr<const RegNode> root;
    return loadHive(hive, root) == ERROR_SUCCESS && findNode(*root, path);
}

// Takes base by value so it can append to the copy and return it.
Path joined(Path base, const Path& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

LONG targetOf(HKEY key, Target& target) {
    target = Target{};
    target.predefined = true;
    // Predefined roots need no lock. Only HKEY_CLASSES_ROOT starts below the root, at
    // Software\Classes of the machine hive.
    if (key == HKEY_CURRENT_USER) {
        target.hive = userHive();
    } else if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT) {
        target.hive = machineHive();
        if (key == HKEY_CLASSES_ROOT) target.path = kClasses;
    } else if (key == HKEY_USERS) {
        target.usersRoot = true;
    } else {
        // Any other value must be a live entry from newHandle; closed or invented values give
        // ERROR_INVALID_HANDLE.
        std::lock_guard lock(handleMutex);
        const auto it = handles.find(idOf(key));
        if (it == handles.end()) return ERROR_INVALID_HANDLE;
        target = it->second;
    }
    return ERROR_SUCCESS;
}

// The key `subKey` names below `key`. Below HKEY_CLASSES_ROOT a key the user
// has in his own Classes wins over the machine's; new keys go to the machine.
LONG locate(HKEY key, const char16_t* subKey, Target& out) {
    Path parts;
    if (const LONG r = splitPath(subKey, parts); r != ERROR_SUCCESS) return r;
    if (const LONG r = targetOf(key, out); r != ERROR_SUCCESS) return r;
    // Only a bare predefined root stays predefined; RegNotifyChangeKeyValue refuses those.
    out.predefined = out.predefined && parts.empty();
    // The lookup is per call. If the user hive has Software\Classes\X, then HKEY_CLASSES_ROOT\X
    // reads the user's copy; otherwise it reads the machine's copy, where creation also lands.
    if (key == HKEY_CLASSES_ROOT && !parts.empty()) {
        const Path inClasses = joined(kClasses, parts);
        out.hive = keyExists(userHive(), inClasses) ? userHive() : machineHive();
        out.path = inClasses;
    } else if (out.usersRoot && !parts.empty()) {
        // The first component is a SID. "S-1-22-1-1000\Software" becomes path {Software} in that
        // user's hive.
        if (!usersHive(parts.front(), out.hive)) return ERROR_FILE_NOT_FOUND;
        out.usersRoot = false;
        out.path = Path(parts.begin() + 1, parts.end());
    } else {
        out.path = joined(out.path, parts);
    }
    // Checked after joining, so a handle's own depth counts toward the limit.
    if (out.path.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

// The key of a target as it is now; ERROR_KEY_DELETED when it went away.
LONG currentNode(const Target& target, std::shared_ptr<const RegNode>& root, const RegNode*& node) {
    // node points into *root, so the caller must keep root alive for as long as it uses node.
    if (const LONG r = loadHive(target.hive, root); r != ERROR_SUCCESS) return r;
    node = findNode(*root, target.path);
    return node ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// The handle gets samDesired and is never predefined, even when it names a root path.
HKEY newHandle(Target target, REGSAM access) {
    target.access = access;
    target.predefined = false;
    std::lock_guard lock(handleMutex);
    // Ids start at 2^32 and step by 8, which keeps them clear of the predefined root values: the
    // first two are 4294967296 and 4294967304.
    const uintptr_t id = nextHandle;
    nextHandle += 8;
    handles.emplace(id, std::move(target));
    return reinterpret_cast<HKEY>(id);
}

// With a null dataSize nothing is reported and the call succeeds. With a null data only the size
// is reported. A 6-byte value with *dataSize of 4 gives *dataSize of 6 and ERROR_MORE_DATA.
LONG copyOut(const std::vector<BYTE>& bytes, BYTE* data, DWORD* dataSize) {
    if (data && !dataSize) return ERROR_INVALID_PARAMETER;
    if (!dataSize) return ERROR_SUCCESS;
    const DWORD size = static_cast<DWORD>(bytes.size());
    if (data && *dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (data && size) std::memcpy(data, bytes.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

LONG copyName(const std::u16string& text, char16_t* name, DWORD* nameSize) {
    if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
    // Room is needed for the terminator: "Foo" needs *nameSize of at least 4. On ERROR_MORE_DATA,
    // *nameSize is left as it was.
    if (*nameSize <= text.size()) return ERROR_MORE_DATA;
    std::copy(text.begin(), text.end(), name);
    name[text.size()] = 0;
    *nameSize = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

// A key with no subkeys is depth 0; a key with one child that has no subkeys is depth 1. Callers
// add this to the target's path length to check against kMaxKeyDepth.
size_t depthBelow(const RegNode& node) {
    size_t deepest = 0;
    for (const auto& [folded, child] : node.subkeys) deepest = std::max(deepest, 1 + depthBelow(*child));
    return deepest;
}

// The callback sets changed to report whether it altered the key, and returns the call's result.
LONG changeKey(const Target& target, const std::function<LONG(RegNode&, bool&)>& change) {
    // HKEY_USERS itself has no hive to change.
    if (target.usersRoot) return ERROR_ACCESS_DENIED;
    // The key is looked up again in the tree that modifyHive hands over, not in an earlier
    // snapshot.
    return modifyHive(target.hive, [&](RegNode& root, bool& changed) {
        RegNode* node = findNode(root, target.path);
        return node ? change(*node, changed) : ERROR_KEY_DELETED;
    });
}

// Every requested bit must be held: KEY_READ (0x20019) covers KEY_QUERY_VALUE and
// KEY_ENUMERATE_SUB_KEYS, but KEY_WRITE (0x20006) does not cover KEY_QUERY_VALUE.
bool allowed(const Target& target, REGSAM needed) { return (target.access & needed) == needed; }

}  // namespace

bool usersHive(const std::u16string& sid, HiveRef& hive) {
    UserHiveResolver resolver;
    {
        // The resolver is copied under the lock and called after it is released, so a slow
        // resolver does not block setUserHiveResolver.
        std::lock_guard lock(resolverMutex);
        resolver = userResolver;
    }
    // Without a resolver only the current user's SID is known, compared with A-Z folding.
    if (!resolver) {
        if (foldName(sid) != foldName(currentUserSid().str())) return false;
        hive = userHive();
        return true;
    }
    // An empty folder means the resolver does not know the SID.
    const CString folder = resolver(CString(sid));
    if (folder.IsEmpty()) return false;
    hive = HiveRef{folder.toUtf8(), "user", true};
    return true;
}

void setUserHiveResolver(UserHiveResolver resolver) {
    std::lock_guard lock(resolverMutex);
    userResolver = std::move(resolver);
}

// Built from the effective uid: uid 1000 gives "S-1-22-1-1000".
CString currentUserSid() { return FormatString(u"S-1-22-1-%u", static_cast<uint32_t>(geteuid())); }

}  // namespace platform::registry

using namespace platform::registry;

LONG RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD, const char16_t*, DWORD, REGSAM samDesired,
                     const SECURITY_ATTRIBUTES*, PHKEY result, DWORD* disposition) {
    if (const LONG injected = injectedFailure("RegCreateKeyExW"); injected != ERROR_SUCCESS) return injected;
    if (!result) return ERROR_INVALID_PARAMETER;
    Target target;
    if (const LONG r = locate(key, subKey, target); r != ERROR_SUCCESS) return r;
    // Stays REG_OPENED_EXISTING_KEY unless the modifyHive callback adds at least one component.
    DWORD outcome = REG_OPENED_EXISTING_KEY;
    std::shared_ptr<const RegNode> current;
    // The HKEY_USERS root itself is only handed out as a handle; nothing is loaded or created for
    // it.
    if (!target.usersRoot) {
        if (const LONG r = loadHive(target.hive, current); r != ERROR_SUCCESS) return r;
    }
    // The snapshot check skips modifyHive when the key already exists.
    if (!target.usersRoot && !findNode(*current, target.path)) {
        // Walks the live tree again, because the key may have appeared since the snapshot. If it
        // did, nothing is added and the outcome stays "opened existing".
        const LONG r = modifyHive(target.hive, [&](RegNode& root, bool& changed) {
            RegNode* node = &root;
            for (const auto& part : target.path) {
                if (RegNode* existing = node->child(part)) {
                    node = existing;
                    continue;
                }
                node = &node->addChild(part);
                changed = true;
                // Set as soon as any component is missing, including when only the last one is
                // added.
                outcome = REG_CREATED_NEW_KEY;
            }
            return ERROR_SUCCESS;
        });
        if (r != ERROR_SUCCESS) return r;
    }
    *result = newHandle(std::move(target), samDesired);
    if (disposition) *disposition = outcome;
    return ERROR_SUCCESS;
}

// Unlike the calls with fault points, this one has no injected failure. The target's existence is
// checked only at open; later calls see ERROR_KEY_DELETED if it disappears.
LONG RegOpenKeyExW(HKEY key, const char16_t* subKey, DWORD, REGSAM samDesired, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    Target target;
    if (const LONG r = locate(key, subKey, target); r != ERROR_SUCCESS) return r;
    if (!target.usersRoot) {
        std::shared_ptr<const RegNode> root;
        if (const LONG r = loadHive(target.hive, root); r != ERROR_SUCCESS) return r;
        if (!findNode(*root, target.path)) return ERROR_FILE_NOT_FOUND;
    }
    *result = newHandle(std::move(target), samDesired);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    // Predefined roots are never in the table, so closing one always succeeds.
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_USERS)
        return ERROR_SUCCESS;
    {
        std::lock_guard lock(handleMutex);
        if (handles.erase(idOf(key)) == 0) return ERROR_INVALID_HANDLE;
    }
    // Called after the table lock is released, with the id of the handle that was just removed.
    handleClosed(idOf(key));
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
    Target target;
    if (const LONG r = targetOf(key, target); r != ERROR_SUCCESS) return r;
    if (!allowed(target, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    // HKEY_USERS itself holds no values.
    if (target.usersRoot) return ERROR_FILE_NOT_FOUND;
    std::shared_ptr<const RegNode> root;
    const RegNode* node = nullptr;
    if (const LONG r = currentNode(target, root, node); r != ERROR_SUCCESS) return r;
    // A null name looks up the default value, whose name is empty.
    const RegValue* value = node->findValue(valueName ? valueName : u"");
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    return copyOut(value->data, data, dataSize);
}

LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
    if (const LONG injected = injectedFailure("RegSetValueExW"); injected != ERROR_SUCCESS) return injected;
    Target target;
    if (const LONG r = targetOf(key, target); r != ERROR_SUCCESS) return r;
    if (!allowed(target, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    const std::u16string name = valueName ? valueName : u"";
    // A null data with a nonzero size is refused; null data with size 0 stores an empty value.
    if (name.size() > kMaxValueNameLength || (!data && dataSize)) return ERROR_INVALID_PARAMETER;
    // Copies the caller's bytes before entering the hive callback.
    std::vector<BYTE> bytes(data, data + (data ? dataSize : 0));
    return changeKey(target, [&](RegNode& node, bool& changed) {
        const RegValue* old = node.findValue(name);
        // Writing the same type and bytes again reports no change. On overwrite, setValue keeps
        // the stored spelling of the name.
        changed = !old || old->type != type || old->data != bytes;
        if (changed) node.setValue(name, type, bytes);
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueW(HKEY key, const char16_t* valueName) {
    Target target;
    if (const LONG r = targetOf(key, target); r != ERROR_SUCCESS) return r;
    if (!allowed(target, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return changeKey(target, [&](RegNode& node, bool& changed) {
        // A missing value leaves changed false and gives ERROR_FILE_NOT_FOUND.
        changed = node.removeValue(valueName ? valueName : u"");
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

namespace {

// whole selects RegDeleteTreeW behaviour; otherwise a key that has subkeys is refused.
LONG deleteBelow(HKEY key, const char16_t* subKey, bool whole) {
    Target target;
    if (const LONG r = locate(key, subKey, target); r != ERROR_SUCCESS) return r;
    // A hive root (empty path) and HKEY_USERS cannot be deleted.
    if (target.usersRoot || target.path.empty()) return ERROR_ACCESS_DENIED;
    // The parent's path plus the last name lets the child be erased from its parent's map.
    Path parentPath(target.path.begin(), target.path.end() - 1);
    return modifyHive(target.hive, [&](RegNode& root, bool& changed) {
        RegNode* parent = findNode(root, parentPath);
        const RegNode* node = parent ? parent->child(target.path.back()) : nullptr;
        if (!node) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        // The cast makes every return in the lambda a LONG, which the lambda's return type is
        // deduced from.
        if (!whole && !node->subkeys.empty()) return static_cast<LONG>(ERROR_ACCESS_DENIED);
        // The map key is the folded name, so any case spelling of the last component removes the
        // key.
        parent->subkeys.erase(foldName(target.path.back()));
        changed = true;
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

}  // namespace

LONG RegDeleteKeyW(HKEY key, const char16_t* subKey) {
    // A null subKey is refused, but an empty one names the handle's own key, which is then deleted
    // if it has no subkeys.
    if (!subKey) return ERROR_INVALID_PARAMETER;
    return deleteBelow(key, subKey, false);
}

LONG RegDeleteTreeW(HKEY key, const char16_t* subKey) {
    // With a subKey, the whole subtree goes. Without one, the key itself is kept and emptied,
    // which needs both bits checked below.
    if (subKey && *subKey) return deleteBelow(key, subKey, true);
    Target target;
    if (const LONG r = targetOf(key, target); r != ERROR_SUCCESS) return r;
    if (!allowed(target, KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    return changeKey(target, [&](RegNode& node, bool& changed) {
        changed = !node.values.empty() || !node.subkeys.empty();
        node.values.clear();
        node.subkeys.clear();
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, char16_t* name, DWORD* nameSize, DWORD*, char16_t* className,
                   DWORD* classSize, FILETIME* lastWriteTime) {
    if (const LONG injected = injectedFailure("RegEnumKeyExW"); injected != ERROR_SUCCESS) return injected;
    Target target;
    if (const LONG r = targetOf(key, target); r != ERROR_SUCCESS) return r;
    if (!allowed(target, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    std::u16string found;
    // Below HKEY_USERS only the current user's SID is listed, at index 0, whatever resolver is
    // installed.
    if (target.usersRoot) {
        if (index > 0) return ERROR_NO_MORE_ITEMS;
        found = currentUserSid().str();
    } else {
        std::shared_ptr<const RegNode> root;
        const RegNode* node = nullptr;
        if (const LONG r = currentNode(target, root, node); r != ERROR_SUCCESS) return r;
        // Indexes run from 0 to the subkey count minus 1; anything at or past the count ends the
        // enumeration.
        if (index >= node->subkeys.size()) return ERROR_NO_MORE_ITEMS;
        // Walks to the index-th entry in the container's order, which is the folded-name order
        // given in the header.
        found = std::next(node->subkeys.begin(), index)->second->name;
    }
    if (const LONG r = copyName(found, name, nameSize); r != ERROR_SUCCESS) return r;
    // No class names or write times are kept, so both are reported empty.
    if (className && classSize && *classSize > 0) *className = 0;
    if (classSize) *classSize = 0;
    if (lastWriteTime) *lastWriteTime = FILETIME{};
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, char16_t* valueName, DWORD* valueNameSize, DWORD*, DWORD* type, BYTE* data,
                   DWORD* dataSize) {
    Target target;
    if (const LONG r = targetOf(key, target); r != ERROR_SUCCESS) return r;
    if (!allowed(target, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    // HKEY_USERS itself has no values to list.
    if (target.usersRoot) return ERROR_NO_MORE_ITEMS;
    std::shared_ptr<const RegNode> root;
    const RegNode* node = nullptr;
    if (const LONG r = currentNode(target, root, node); r != ERROR_SUCCESS) return r;
    if (index >= node->values.size()) return ERROR_NO_MORE_ITEMS;
    // Values are stored in creation order, so index N is the N-th value created that still exists.
    const RegValue& value = node->values[index];
    if (const LONG r = copyName(value.name, valueName, valueNameSize); r != ERROR_SUCCESS) return r;
    if (type) *type = value.type;
    return copyOut(value.data, data, dataSize);
}

LONG RegNotifyChangeKeyValue(HKEY key, BOOL watchSubtree, DWORD notifyFilter, RegChangeCallback onChange) {
    Target target;
    if (const LONG r = targetOf(key, target); r != ERROR_SUCCESS) return r;
    // Only opened handles can be watched, not predefined roots or HKEY_USERS.
    if (target.predefined || target.usersRoot || !onChange) return ERROR_INVALID_PARAMETER;
    if (!allowed(target, KEY_NOTIFY)) return ERROR_ACCESS_DENIED;
    // A deleted key would never change again.
    std::shared_ptr<const RegNode> root;
    const RegNode* node = nullptr;
    // ERROR_KEY_DELETED here keeps a callback from being registered for a key that no longer
    // exists.
    if (const LONG r = currentNode(target, root, node); r != ERROR_SUCCESS) return r;
    // The subscription is keyed by the handle id, which RegCloseKey passes to handleClosed.
    return subscribeChange(idOf(key), target.hive, target.path, watchSubtree != FALSE, notifyFilter,
                           std::move(onChange));
}

LONG RegSaveKeyW(HKEY key, const char16_t* file, const SECURITY_ATTRIBUTES*) {
    if (!file || !*file) return ERROR_INVALID_PARAMETER;
    Target target;
    if (const LONG r = targetOf(key, target); r != ERROR_SUCCESS) return r;
    if (target.usersRoot) return ERROR_ACCESS_DENIED;
    std::shared_ptr<const RegNode> root;
    const RegNode* node = nullptr;
    if (const LONG r = currentNode(target, root, node); r != ERROR_SUCCESS) return r;
    const std::string path = CString(file).toUtf8();
    // O_EXCL makes the save fail instead of overwriting an existing file, O_NOFOLLOW refuses a
    // symbolic link as the last component, and 0600 keeps the new file private to its owner.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // On EEXIST the function returns before the unlink below, so the existing file is left alone.
    if (fd < 0) return errno == EEXIST ? ERROR_ALREADY_EXISTS : static_cast<LONG>(platform::win32ErrorFromErrno(errno));
    const std::vector<BYTE> bytes = serializeHive(*node);
    LONG result = ERROR_SUCCESS;
    // Repeats after partial writes and after EINTR until every byte is written or an error occurs.
    for (size_t done = 0; done < bytes.size() && result == ERROR_SUCCESS;) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) result = static_cast<LONG>(platform::win32ErrorFromErrno(errno));
        if (n > 0) done += static_cast<size_t>(n);
    }
    // fsync and close errors count too, so a save reports success only once the data has been
    // flushed.
    if (result == ERROR_SUCCESS && fsync(fd) != 0) result = static_cast<LONG>(platform::win32ErrorFromErrno(errno));
    if (close(fd) != 0 && result == ERROR_SUCCESS) result = static_cast<LONG>(platform::win32ErrorFromErrno(errno));
    // Removes the partly written file this call created.
    if (result != ERROR_SUCCESS) unlink(path.c_str());
    return result;
}

LONG RegRestoreKeyW(HKEY key, const char16_t* file, DWORD) {
    if (const LONG injected = injectedFailure("RegRestoreKeyW"); injected != ERROR_SUCCESS) return injected;
    if (!file || !*file) return ERROR_INVALID_PARAMETER;
    Target target;
    if (const LONG r = targetOf(key, target); r != ERROR_SUCCESS) return r;
    // O_NOFOLLOW refuses a symbolic link as the last path component.
    const int fd = open(CString(file).toUtf8().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return static_cast<LONG>(platform::win32ErrorFromErrno(errno));
    std::vector<BYTE> bytes;
    BYTE buffer[65536];
    // Reads the whole file in 64 KiB chunks, retrying after EINTR, until read returns 0.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const LONG r = static_cast<LONG>(platform::win32ErrorFromErrno(errno));
            close(fd);
            return r;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    close(fd);
    std::unique_ptr<RegNode> saved = parseHive(bytes);
    // Any damage that parseHive rejects gives ERROR_BADDB, with the key untouched.
    if (!saved) return ERROR_BADDB;
    // The restored subtree's depth is added to the depth at which it will hang.
    if (target.path.size() + depthBelow(*saved) > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    // Keeps the key's own name and replaces only its values and subkeys. changeKey returns
    // ERROR_ACCESS_DENIED for HKEY_USERS itself.
    return changeKey(target, [&](RegNode& node, bool& changed) {
        node.values = std::move(saved->values);
        node.subkeys = std::move(saved->subkeys);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG platform::registry::replaceKeyTree(HKEY key, const char16_t* subKey, std::unique_ptr<RegNode> content) {
    if (const LONG injected = injectedFailure("replaceKeyTree"); injected != ERROR_SUCCESS) return injected;
    Target target;
    if (const LONG r = locate(key, subKey, target); r != ERROR_SUCCESS) return r;
    if (target.usersRoot) return ERROR_ACCESS_DENIED;
    // Content that would push any key past kMaxKeyDepth is refused before the hive is touched.
    if (target.path.size() + depthBelow(*content) > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    return modifyHive(target.hive, [&](RegNode& root, bool& changed) {
        RegNode* node = &root;
        // addChild returns an existing component or creates a missing one, so the whole path is
        // created if needed. content's values and subkeys are moved out and replace the key's.
        for (const auto& part : target.path) node = &node->addChild(part);
        node->values = std::move(content->values);
        node->subkeys = std::move(content->subkeys);
        changed = true;
        return ERROR_SUCCESS;
    });
}
