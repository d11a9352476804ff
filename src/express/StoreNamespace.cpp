/*
 * Opens one identity's store by briefly switching the registry's "Default User ID" under a
 * process-wide mutex, with small guard objects that put the saved value back and close the key on
 * every return. The folder and message walks, and the path lookups built on findChild, all need
 * the store_ that a successful InitIdentity leaves behind. Each walk's enumeration handle and each
 * visited message record sits in a guard whose destructor closes or frees it, so early returns and
 * exceptions from a visitor leave nothing open.
 */
#include "StoreNamespace.h"

#include <mutex>

#include "platform/mail/MailEnvironment.h"
#include "platform/registry/Registry.h"

namespace OutlookX {
namespace {

// In-process, local and remote server, as the mail client is asked for.
constexpr DWORD kClassContext = 0x15;
// The buffer holds 255 UTF-16 units; a longer value makes the registry query fail, so
// readDefaultId returns false.
constexpr DWORD kIdChars = 255;

// The UI's folder list and a worker's backup may both switch "Default User
// ID"; interleaved switches would leave another identity the default for good.
std::mutex defaultSwitch;

// Releasing first empties the pointer before CoCreateInstance writes into it, so an earlier object
// is not leaked.
HRESULT createStore(CComPtr<IStoreNamespace>& store) {
    store.Release();
    return CoCreateInstance(CLSID_StoreNamespace, nullptr, kClassContext, IID_IStoreNamespace,
                            reinterpret_cast<void**>(&store));
}

// Accepts only a string value whose byte size is even and includes a terminating null. For
// example, "ab" stored as 6 bytes gives length 2 and needs buffer[2] to be zero; the same text
// stored as 4 bytes gives length 1, and buffer[1] is 'b', so it is rejected.
bool readDefaultId(HKEY identities, CString& id) {
    char16_t buffer[kIdChars] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof buffer;
    if (RegQueryValueExW(identities, u"Default User ID", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
        return false;
    // A size under one unit is rejected so the length below cannot wrap around.
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size < sizeof(char16_t) || size % sizeof(char16_t) != 0)
        return false;
    const size_t length = size / sizeof(char16_t) - 1;
    if (buffer[length] != u'\0') return false;
    id = CString(buffer, static_cast<int>(length));
    return true;
}

// The size counts the terminating null, as a REG_SZ value carries it.
LONG writeDefaultId(HKEY identities, const CString& id) {
    return RegSetValueExW(identities, u"Default User ID", 0, REG_SZ, reinterpret_cast<const BYTE*>(id.GetString()),
                          static_cast<DWORD>((id.GetLength() + 1) * sizeof(char16_t)));
}

// Closes the identities key on every return of InitIdentity.
class KeyCloser {
public:
    explicit KeyCloser(HKEY key) : key_(key) {}
    ~KeyCloser() { RegCloseKey(key_); }
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;

private:
    HKEY key_;
};

// Puts the saved "Default User ID" back, however InitIdentity leaves.
class DefaultRestorer {
public:
    DefaultRestorer(HKEY identities, const CString& saved) : identities_(identities), saved_(saved) {}
    // Writes back only after a switch was attempted; an identity that was already the default is
    // left alone.
    ~DefaultRestorer() {
        if (switched_) writeDefaultId(identities_, saved_);
    }
    DefaultRestorer(const DefaultRestorer&) = delete;
    DefaultRestorer& operator=(const DefaultRestorer&) = delete;
    // Set before the write, so the saved value is written back even when that write fails.
    void switched() { switched_ = true; }

private:
    HKEY identities_;
    CString saved_;
    bool switched_ = false;
};

// Closes a folder walk on every exit.
class SubFolderWalk {
public:
    explicit SubFolderWalk(IStoreNamespace* store) : store_(store) {}
    ~SubFolderWalk() {
        // The handle stays null when the first call failed, and then there is nothing to close.
        if (handle) store_->GetSubFolderClose(handle);
    }
    SubFolderWalk(const SubFolderWalk&) = delete;
    SubFolderWalk& operator=(const SubFolderWalk&) = delete;

    HENUMSTORE handle = nullptr;

private:
    IStoreNamespace* store_;
};

// Closes a message walk on every exit.
class MessageWalk {
public:
    explicit MessageWalk(IStoreFolder* folder) : folder_(folder) {}
    ~MessageWalk() {
        // The handle stays null when GetFirstMessage failed, and then there is nothing to close.
        if (handle) folder_->GetMessageClose(handle);
    }
    MessageWalk(const MessageWalk&) = delete;
    MessageWalk& operator=(const MessageWalk&) = delete;

    HENUMSTORE handle = nullptr;

private:
    IStoreFolder* folder_;
};

// Frees a visited message's record whatever the visitor did.
class PropsFreer {
public:
    PropsFreer(IStoreFolder* folder, MESSAGEPROPS& props) : folder_(folder), props_(props) {}
    // Runs at the end of every loop pass, before GetNextMessage refills the same props, and also
    // when the visitor returns false or throws.
    ~PropsFreer() { folder_->FreeMessageProps(&props_); }
    PropsFreer(const PropsFreer&) = delete;
    PropsFreer& operator=(const PropsFreer&) = delete;

private:
    IStoreFolder* folder_;
    MESSAGEPROPS& props_;
};

// Only cbSize is set; the walk calls fill in the rest.
FOLDERPROPS emptyFolderProps() {
    FOLDERPROPS props;
    props.cbSize = sizeof(FOLDERPROPS);
    return props;
}

// Same length and equal with A-Z folded, as folder paths compare.
bool sameName(const CString& a, const CString& b) {
    return a.GetLength() == b.GetLength() && a.CompareNoCase(b) == 0;
}

}  // namespace

// Any failure leaves no store and an empty identity, because both are cleared before anything is
// tried.
HRESULT StoreNamespace::InitIdentity(const CString& identity) {
    store_.Release();
    identity_ = CString();
    HKEY identities = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Identities", 0, KEY_READ | KEY_WRITE, &identities) != ERROR_SUCCESS)
        return E_FAIL;
    const KeyCloser closer(identities);
    // The lock is taken before the saved value is read, so no other switch can change that value
    // between this read and its restore.
    const std::lock_guard lock(defaultSwitch);
    CString saved;
    if (!readDefaultId(identities, saved)) return E_FAIL;
    CComPtr<IStoreNamespace> store;
    if (const HRESULT hr = createStore(store); FAILED(hr)) return hr;
    // Made after the lock, so its destructor writes the value back before the lock is released.
    // Made after createStore, so a failed creation returns without touching the registry.
    DefaultRestorer restorer(identities, saved);
    if (saved != identity) {
        restorer.switched();
        // Without the switch Initialize would open the saved identity's store.
        if (writeDefaultId(identities, identity) != ERROR_SUCCESS) return E_FAIL;
    }
    const HRESULT hr = store->Initialize(nullptr, 0);
    // The store and identity are kept only when Initialize succeeds; on failure the local store is
    // released.
    if (SUCCEEDED(hr)) {
        identity_ = identity;
        store_ = store;
    }
    return hr;
}

bool StoreNamespace::EnumSubFolders(Visitor& visitor, STOREFOLDERID folder, const OEFolderPath& parentPath) {
    if (!store_) return false;
    FOLDERPROPS props = emptyFolderProps();
    SubFolderWalk walk(store_);
    // A failed start or step ends the loop the same way as S_FALSE does, so the result stays true;
    // only a visitor's false gives false.
    for (HRESULT hr = store_->GetFirstSubFolder(folder, &props, &walk.handle);
         hr != S_FALSE && SUCCEEDED(hr) && walk.handle; hr = store_->GetNextSubFolder(walk.handle, &props)) {
        const CString name = CString::fromUtf8(props.szName);
        // The child's path is the parent's path with one more component, the subfolder's name.
        OEFolderPath child(parentPath);
        child.Append(name);
        if (!visitor.VisitFolder(this, child, name, props.dwFolderId)) return false;
    }
    return true;
}

bool StoreNamespace::EnumMessages(Visitor& visitor, STOREFOLDERID folderId, void* caller, bool fast) {
    if (!store_) return false;
    CComPtr<IStoreFolder> folder;
    if (FAILED(store_->OpenFolder(folderId, 0, &folder))) return false;
    // The same flags go to both calls, so every record is read the same way.
    const DWORD flags = fast ? MSGPROPS_FAST : 0;
    MESSAGEPROPS props;
    props.cbSize = MESSAGEPROPS_SIZE;
    MessageWalk walk(folder);
    HRESULT hr = folder->GetFirstMessage(flags, 0, MESSAGEID_FIRST, &props, &walk.handle);
    // Any result other than S_OK ends the loop; the return value below tells the normal end
    // (S_FALSE) apart from a failure.
    for (; hr == S_OK; hr = folder->GetNextMessage(walk.handle, flags, &props)) {
        const PropsFreer freer(folder, props);
        if (!visitor.VisitMessage(this, props, folder, caller)) return false;
    }
    // A walk that could not start or broke off did not see every message.
    return hr == S_FALSE;
}

bool StoreNamespace::findChild(STOREFOLDERID parent, const CString& name, STOREFOLDERID& child) {
    FOLDERPROPS props = emptyFolderProps();
    SubFolderWalk walk(store_);
    for (HRESULT hr = store_->GetFirstSubFolder(parent, &props, &walk.handle);
         hr != S_FALSE && SUCCEEDED(hr) && walk.handle; hr = store_->GetNextSubFolder(walk.handle, &props)) {
        if (sameName(CString::fromUtf8(props.szName), name)) {
            child = props.dwFolderId;
            return true;
        }
    }
    return false;
}

bool StoreNamespace::OpenFolderByPath(const OEFolderPath& path, CComPtr<IStoreFolder>& folder) {
    folder.Release();
    const std::vector<CString>& components = path.Components();
    if (!store_ || components.empty()) return false;
    // Component 0 is the identity, so the lookup starts at the root and matches from index 1. For
    // {id, "Inbox", "Work"} it finds Inbox under the root, then Work under Inbox; {id} alone opens
    // the root.
    STOREFOLDERID current = FOLDERID_ROOT;
    for (size_t i = 1; i < components.size(); ++i)
        if (!findChild(current, components[i], current)) return false;
    if (SUCCEEDED(store_->OpenFolder(current, 0, &folder))) return true;
    // Clears anything OpenFolder may have left, so a failure always returns a null folder.
    folder.Release();
    return false;
}

bool StoreNamespace::CreateFolderPath(const OEFolderPath& path, CComPtr<IStoreFolder>* folder) {
    // Releasing first means every failure leaves the caller's folder null.
    if (folder) folder->Release();
    const std::vector<CString>& components = path.Components();
    if (!store_ || components.empty()) return false;
    STOREFOLDERID current = FOLDERID_ROOT;
    for (size_t i = 1; i < components.size(); ++i) {
        // An existing child is reused; a child created below becomes the parent for the next
        // component.
        if (findChild(current, components[i], current)) continue;
        STOREFOLDERID made = 0;
        // A failure partway leaves the folders already created in place.
        if (FAILED(store_->CreateFolder(current, components[i].toUtf8().c_str(), 0, &made))) return false;
        current = made;
    }
    // With no folder pointer the call only makes sure the path exists.
    if (!folder) return true;
    if (SUCCEEDED(store_->OpenFolder(current, 0, &*folder))) return true;
    folder->Release();
    return false;
}

bool IsStoreNamespaceAvailable() {
    // An installed environment answers alone; the COM class is then never created.
    if (platform::MailEnvironment* environment = platform::mailEnvironment())
        return environment->storeNamespaceAvailable();
    CComPtr<IStoreNamespace> store;
    return SUCCEEDED(createStore(store));
}

}  // namespace OutlookX
