/*
 * Provides the mail simulator and its child tool with helpers over two kinds of state: HKCU
 * registry values, opened through a scoped Key and written as raw little-endian bytes, and an
 * identity's store, located by expanding that identity's "Store Root" value. Store work goes from
 * identity to storeRootOf to openStore, then resolves a "/"-separated folder path one name at a
 * time from the root folder id. Each message helper opens its own store, and that store is
 * released on return, so a MessageRef carries only names and ids. Writes and missing store roots
 * throw std::runtime_error, while reads and deletes that find nothing return empty results or do
 * nothing.
 */
#include "MailboxAccess.h"

#include <cstring>
#include <stdexcept>

#include "platform/mail/oestore/MailClientConfig.h"
#include "platform/mail/oestore/StoreTables.h"
#include "platform/process/Process.h"
#include "platform/text/Utf.h"

namespace testsupport::expressmail {
namespace {

using platform::oestore::FolderRow;
using platform::oestore::Store;

std::u16string u16(const std::string& text) {
    return platform::utf8ToUtf16(text);
}

// Closes the key on every exit.
class Key {
public:
    // With create, the key and any missing parents are made with full access, and failure throws.
    // Without create, a key that is missing or cannot be opened leaves get() null for the caller
    // to test.
    Key(const std::string& path, bool create) {
        const std::u16string wide = u16(path);
        const LONG error = create ? RegCreateKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, nullptr,
                                                    REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_, nullptr)
                                  : RegOpenKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, KEY_READ | KEY_WRITE, &key_);
        // Resetting key_ means the destructor never closes a handle that the failed call may have
        // left behind.
        if (error != ERROR_SUCCESS) key_ = nullptr;
        if (!key_ && create) throw std::runtime_error("mail simulator: cannot create key " + path);
    }
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    // Copying is disabled so that the handle is closed exactly once.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Each code unit goes out low byte first, the layout registry string data uses. For example, u"A"
// (0x0041) gives 41 00, followed by 00 00 when terminated.
std::string utf16Bytes(const std::u16string& text, bool terminated) {
    std::string bytes;
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    if (terminated) bytes.append(2, '\0');
    return bytes;
}

// Splits on '/' and keeps empty names between doubled slashes. "" yields no names, which callers
// treat as the root folder. A trailing slash adds nothing, so "a//b/" gives "a", "", "b".
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Takes the first subfolder, in the order subfolders() lists them, that sameFolderName accepts.
// When several siblings match, the earlier one wins.
std::optional<uint32_t> childNamed(const Store& store, uint32_t parent, const std::string& name) {
    for (const FolderRow& row : store.subfolders(parent))
        if (platform::oestore::sameFolderName(row.name, name)) return row.id;
    return std::nullopt;
}

}  // namespace

// Each variable gets its own subfolder of root, so a process started with these values keeps all
// of those areas apart and under root. The folders themselves are not created here.
std::vector<std::pair<std::string, std::string>> environmentBelow(const std::filesystem::path& root) {
    return {
        {"XDG_CONFIG_HOME", (root / "config").string()},  {"XDG_DATA_HOME", (root / "data").string()},
        {"XDG_CACHE_HOME", (root / "cache").string()},    {"XDG_STATE_HOME", (root / "state").string()},
        {"XDG_RUNTIME_DIR", (root / "runtime").string()}, {"BRIMVEL_SYSTEM_CONFIG_DIR", (root / "system").string()}};
}

// The key path is created when missing, and bytes are written unchanged, so the caller must supply
// the exact encoding for type.
void setRawValue(const std::string& key, const std::string& name, DWORD type, const std::string& bytes) {
    const Key open(key, true);
    const std::u16string wide = u16(name);
    if (RegSetValueExW(open.get(), wide.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                       static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS)
        throw std::runtime_error("mail simulator: cannot set " + key + "\\" + name);
}

void setString(const std::string& key, const std::string& name, const std::string& value, DWORD type) {
    // The terminating null unit written here is what readString later requires in the last two
    // bytes.
    setRawValue(key, name, type, utf16Bytes(u16(value), true));
}

void setDword(const std::string& key, const std::string& name, DWORD value) {
    std::string bytes(4, '\0');
    // Little-endian, as REG_DWORD expects: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    setRawValue(key, name, REG_DWORD, bytes);
}

void deleteValue(const std::string& key, const std::string& name) {
    const Key open(key, false);
    // A missing key or value is not an error, because the delete's result is not checked.
    if (open.get()) RegDeleteValueW(open.get(), u16(name).c_str());
}

void deleteKey(const std::string& key) {
    // Removes the key with all its subkeys and values; an absent key passes silently.
    RegDeleteTreeW(HKEY_CURRENT_USER, u16(key).c_str());
}

std::optional<std::string> readString(const std::string& key, const std::string& name) {
    const Key open(key, false);
    if (!open.get()) return std::nullopt;
    const std::u16string wide = u16(name);
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and only learns the type and the byte size.
    if (RegQueryValueExW(open.get(), wide.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // Other value types, such as REG_DWORD, read as absent rather than as text.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    std::string bytes(size, '\0');
    if (RegQueryValueExW(open.get(), wide.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // Accepts only whole UTF-16 units ending in a null unit. For "ab" written by setString, size
    // is 6, and text receives 6/2 - 1 = 2 units.
    if (size < 2 || size % 2 != 0 || bytes[size - 1] != 0 || bytes[size - 2] != 0) return std::nullopt;
    std::u16string text(size / 2 - 1, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return platform::utf16ToUtf8(text);
}

std::vector<std::string> subkeys(const std::string& key) {
    const Key open(key, false);
    std::vector<std::string> names;
    if (!open.get()) return names;
    // Enumerates by index until RegEnumKeyExW reports anything but success, which marks the end of
    // the list.
    for (DWORD index = 0;; ++index) {
        char16_t name[256] = {};
        // size is reset each round because the call overwrites it with the length of the name it
        // returned.
        DWORD size = 256;
        if (RegEnumKeyExW(open.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(platform::utf16ToUtf8(std::u16string_view(name, size)));
    }
    return names;
}

std::string identityKey(const std::string& identity) {
    return "Identities\\" + identity;
}

std::string storeRootOf(const std::string& identity) {
    // The key comes from identityStoreKey, not identityKey, and a missing value throws instead of
    // returning nothing.
    const std::string key = platform::oestore::identityStoreKey(CString::fromUtf8(identity)).toUtf8();
    const std::optional<std::string> written = readString(key, "Store Root");
    if (!written) throw std::runtime_error("mail simulator: no store root for " + identity);
    const std::u16string wide = u16(*written);
    // With no buffer, the call returns the size needed, counting the terminating null, so expanded
    // is allocated to exactly that size.
    std::u16string expanded(ExpandEnvironmentStringsW(wide.c_str(), nullptr, 0), u'\0');
    ExpandEnvironmentStringsW(wide.c_str(), expanded.data(), static_cast<DWORD>(expanded.size()));
    // Cuts the string at the first null, which drops the terminator the expansion wrote.
    expanded.resize(expanded.find(u'\0'));
    return platform::utf16ToUtf8(expanded);
}

// Every call builds a new Store over the expanded root. With raw, sibling folders whose names
// differ only in case are allowed.
std::unique_ptr<Store> openStore(const std::string& identity, bool raw) {
    platform::oestore::StoreOptions options;
    options.allowCaseTwins = raw;
    return std::make_unique<Store>(storeRootOf(identity), options);
}

// Walks down from kRootFolderId; "" returns the root id itself. The error names the whole path,
// not the component that was missing.
uint32_t findFolder(const Store& store, const std::string& path) {
    uint32_t folder = platform::oestore::kRootFolderId;
    for (const std::string& name : components(path)) {
        const std::optional<uint32_t> child = childNamed(store, folder, name);
        if (!child) throw std::runtime_error("mail simulator: no folder " + path);
        folder = *child;
    }
    return folder;
}

uint32_t makeFolders(Store& store, const std::string& path) {
    uint32_t folder = platform::oestore::kRootFolderId;
    for (const std::string& name : components(path)) {
        const std::optional<uint32_t> child = childNamed(store, folder, name);
        // Existing matches are reused, and only missing names are created under the current
        // folder. For "a/b" where "a" exists, only "b" is made.
        folder = child ? *child : store.createFolder(folder, name);
    }
    return folder;
}

MessageRef commitMessage(const std::string& identity, const std::string& folderPath, const std::string& bytes,
                         uint32_t flags) {
    const auto store = openStore(identity);
    // The folder must already exist; unlike makeFolders, nothing is created here.
    const uint32_t folder = findFolder(*store, folderPath);
    // The reference keeps both the path and the resolved folder id; the message id is whatever
    // addMessage returned.
    return MessageRef{identity, folderPath, folder, store->addMessage(folder, bytes, flags)};
}

void deleteMessage(const MessageRef& message) {
    // Uses the stored folder id, not the path, so a folder renamed since the commit is still found
    // by id.
    openStore(message.identity)->deleteMessage(message.folder, message.id);
}

void markRead(const MessageRef& message, bool read) {
    const auto store = openStore(message.identity);
    for (const platform::oestore::MessageRow& row : store->messages(message.folder)) {
        if (row.id != message.id) continue;
        // Changes only kUnreadFlag and keeps every other bit: read clears the flag, unread sets
        // it.
        const uint32_t flags =
            read ? row.flags & ~platform::oestore::kUnreadFlag : row.flags | platform::oestore::kUnreadFlag;
        store->setFlags(message.folder, message.id, flags);
        return;
    }
    // Reached only when no message in the folder carries the referenced id.
    throw std::runtime_error("mail simulator: no such message");
}

void deleteFolder(const std::string& identity, const std::string& folderPath) {
    const auto store = openStore(identity);
    // Resolving the path first means a missing folder throws before anything is deleted.
    store->deleteFolder(findFolder(*store, folderPath));
}

void setLastUserId(const std::string& identity) {
    // Written as REG_SZ through setString's default type.
    setString("Identities", "Last User ID", identity);
}

}  // namespace testsupport::expressmail
