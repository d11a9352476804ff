/*
 * Keeps icon bytes under their MD5 key and builds an HICON for an entry only when one is asked
 * for. addLocked is the single insertion point, and serialises access to the maps through lock_.
 * Outside load, it also queues each new key in pending_, and save later writes those as "<key>.i"
 * files. getFileIconKey and getIcon do their slow work outside the lock: the shell, the device and
 * the disk. They then lock again and add through addLocked, which keeps the first copy of any key.
 */
#include "IconStorage.h"

// Crypto++ declares MD5 in its Weak namespace only when this is defined before md5.h is included.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include "Device.h"
#include "FileInputSource.h"
#include "FileOutputTarget.h"
#include "MemoryOutputTarget.h"
#include "platform/files/Folders.h"
#include "platform/shell/IconProvider.h"
#include "shared/BackupErrors.h"
#include "shared/Directory.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/FileFinder.h"
#include "shared/HexText.h"
#include "shared/IconBytes.h"

// Only HICONs built by getIcon are destroyed here; handles it gave out become invalid with the
// cache.
IconStorage::~IconStorage() {
    for (auto& [key, entry] : entries_)
        if (entry->icon) DestroyIcon(entry->icon);
}

// The 16 digest bytes become 32 hex digits, so equal bytes always give the same key.
CString IconStorage::makeKey(const std::vector<BYTE>& bytes) {
    BYTE digest[CryptoPP::Weak::MD5::DIGESTSIZE];
    CryptoPP::Weak::MD5().CalculateDigest(digest, bytes.data(), bytes.size());
    return bytesToHex(digest, sizeof digest);
}

// fetch only uses a key that passes this check. Such a key has no separators or dots, so the
// "<key>.i" built from it stays one file name in the icons folder.
bool IconStorage::isKey(const CString& key) {
    if (key.GetLength() != 2 * CryptoPP::Weak::MD5::DIGESTSIZE) return false;
    for (const char16_t c : key.view())
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
    return true;
}

namespace {

constexpr char16_t kFolderName[] = u"Icons";

}  // namespace

CString IconStorage::folder() {
    return platform::folders::appData() + u"/" + kFolderName;
}

// The caller holds lock_. Adding the same bytes again returns the existing key and keeps the first
// copy. Empty bytes still get a key, the digest of nothing.
CString IconStorage::addLocked(const std::vector<BYTE>& bytes) {
    const CString key = makeKey(bytes);
    auto [entry, added] = entries_.try_emplace(key);
    if (added) {
        entry->second = std::make_unique<Entry>();
        entry->second->bytes = bytes;
        // queue_ is false during load, so icons read from the folder are not queued to be written
        // back.
        if (queue_) pending_.push_back(key);
    }
    return key;
}

CString IconStorage::addIconData(const std::vector<BYTE>& bytes) {
    std::lock_guard guard(lock_);
    return addLocked(bytes);
}

CString IconStorage::getFileIconKey(const CString& path, DWORD attributes) {
    // With SHGFI_USEFILEATTRIBUTES the shell goes by the name and attributes alone, so the path
    // need not exist.
    UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_ICON;
    if (attributes != 0) flags |= SHGFI_USEFILEATTRIBUTES;
    SHFILEINFOW info;
    // With SHGFI_SYSICONINDEX the result is the system image list; zero means the shell gave
    // nothing, and the key is empty.
    const DWORD_PTR list = Util::File::GetShellInfo(path, attributes, &info, sizeof info, flags);
    if (!list) return CString();
    // The shell's icon is destroyed on every return, including the cached one. The cache builds
    // its own HICON from the bytes later.
    struct IconOwner {
        HICON icon;
        ~IconOwner() { DestroyIcon(icon); }
    } owner{info.hIcon};
    const std::pair index{list, info.iIcon};
    {
        std::lock_guard guard(lock_);
        const auto known = indexKeys_.find(index);
        if (known != indexKeys_.end()) {
            // A remembered index counts only while its key still has an entry. Otherwise the
            // mapping is dropped and the icon is split again.
            if (entries_.count(known->second)) return known->second;
            indexKeys_.erase(known);
        }
    }
    std::vector<BYTE> bytes;
    // This runs unlocked, so two threads may split the same icon. addLocked then keeps one entry
    // for the equal key.
    SplitIconToBitmaps(info.hIcon, &bytes);
    std::lock_guard guard(lock_);
    const CString key = addLocked(bytes);
    indexKeys_[index] = key;
    return key;
}

HICON IconStorage::getIcon(const CString& key) {
    {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(key);
        if (found != entries_.end()) {
            Entry& entry = *found->second;
            // The HICON is built at most once per entry, under the lock, and reused for every
            // later call.
            if (!entry.icon) CreateIconFromBitmaps(entry.bytes, &entry.icon);
            return entry.icon;
        }
    }
    // Fetched once, outside the lock: the device may be slow. Bytes whose
    // digest is not the key are not the icon asked for.
    std::vector<BYTE> bytes;
    // isKey runs before fetch, so no other text becomes a file name.
    if (!isKey(key) || !fetch(key, bytes) || makeKey(bytes) != key) return nullptr;
    std::lock_guard guard(lock_);
    // Another thread may have added this key meanwhile; addLocked then keeps its entry, and at()
    // finds it either way. A fetched icon is queued, so save stores it locally.
    addLocked(bytes);
    Entry& entry = *entries_.at(key);
    if (!entry.icon) CreateIconFromBitmaps(entry.bytes, &entry.icon);
    return entry.icon;
}

// The device and user are copied under the lock and used without it. An expired device gives
// false, as do the two exception types caught. Others propagate.
bool IconStorage::fetch(const CString& key, std::vector<BYTE>& bytes) {
    std::shared_ptr<Device> device;
    CString user;
    {
        std::lock_guard guard(lock_);
        device = device_.lock();
        user = user_;
    }
    if (!device) return false;
    try {
        if (!device->open(nullptr)) return false;
        MemoryOutputTarget target(key + u".i");
        if (!device->restoreFile(key + u".i", &target, nullptr, nullptr, StorageLocation(IconsFolder, user), nullptr))
            return false;
        bytes = target.bytes();
        return true;
    } catch (const CEasyException&) {
        return false;
    } catch (const BackupError&) {
        return false;
    }
}

bool IconStorage::getIconData(const CString& key, std::vector<BYTE>& bytes) const {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        // On a miss the output is cleared, so callers never see bytes from before.
        bytes.clear();
        return false;
    }
    bytes = found->second->bytes;
    return true;
}

DWORD IconStorage::getTotalSize(const std::vector<CString>& keys) const {
    std::lock_guard guard(lock_);
    DWORD total = 0;
    for (const CString& key : keys) {
        const auto found = entries_.find(key);
        // Keys the cache lacks add nothing.
        if (found != entries_.end()) total += static_cast<DWORD>(found->second->bytes.size());
    }
    return total;
}

void IconStorage::setStorage(const std::shared_ptr<Device>& device, const CString& user) {
    std::lock_guard guard(lock_);
    device_ = device;
    user_ = user;
}

// While queue_ is false, loaded icons are not queued. A finder failure, such as a missing folder,
// ends the scan with what was read so far.
void IconStorage::load() {
    {
        std::lock_guard guard(lock_);
        queue_ = false;
    }
    // Made private here too, for a folder an earlier version left open.
    platform::folders::ensurePrivateDataFolder(kFolderName);
    try {
        Util::FileFinder finder(folder() + u"/*.i");
        do {
            const CString name(finder.data.cFileName);
            if (name == u"." || name == u"..") continue;
            FileInputSource source(folder() + u"/" + name, CString());
            std::vector<BYTE> bytes(static_cast<size_t>(source.getSize()));
            // A file that cannot be read whole is skipped; the rest are still loaded.
            if (source.read(bytes.data(), bytes.size(), 0)) addIconData(bytes);
        } while (finder.next());
    } catch (const CEasyException&) {
    } catch (const BackupError&) {
    }
    std::lock_guard guard(lock_);
    queue_ = true;
}

void IconStorage::save() {
    std::vector<std::pair<CString, std::vector<BYTE>>> icons;
    {
        std::lock_guard guard(lock_);
        // pending_ is cleared before writing, so an icon whose write fails is not tried again by a
        // later save.
        for (const CString& key : pending_) icons.emplace_back(key, entries_.at(key)->bytes);
        pending_.clear();
    }
    if (icons.empty()) return;
    if (!platform::folders::ensurePrivateDataFolder(kFolderName)) return;
    try {
        for (const auto& [key, bytes] : icons) {
            PrivateFileOutputTarget target(folder() + u"/" + key + u".i", true);
            // The first failed write stops the run; later icons are left unwritten.
            if (!target.write(bytes.data(), bytes.size())) return;
            target.close();
        }
    } catch (const CEasyException&) {
    } catch (const BackupError&) {
    }
}

IconStorage& iconStorage() {
    // Built on first call, with C++ making that one-time initialisation thread-safe.
    static IconStorage instance;
    return instance;
}
