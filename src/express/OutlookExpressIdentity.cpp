/*
 * Reads one identity of the old mail client: its user name and store root come from the registry
 * and, unless scanning is skipped, the store root's ".dbx" files that are message folders. The
 * constructor reads the registry first, then runs CollectExcludedFolders, then scans, so
 * excludedFolders is filled before CheckFolder consults it. A deleted folder is recognized by a
 * state field in its file. Its descendants are found through parent links read from "Folders.dbx".
 * A file that cannot be read is skipped, and the identity does not fail.
 */
#include "OutlookExpressIdentity.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>

#include "OpenedKey.h"
#include "backup/FileInputSource.h"
#include "dbx/DbxException.h"
#include "dbx/DbxFileHeader.h"
#include "dbx/DbxFolderInfo.h"
#include "dbx/DbxTree.h"
#include "dbx/DbxVisited.h"
#include "platform/mail/oestore/MailClientConfig.h"
#include "platform/process/Process.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "shared/FileFinder.h"
#include "shared/Paths.h"

namespace OutlookX {
namespace {

constexpr DWORD kValueBytes = 2048;
constexpr DWORD kExpandedChars = 522;
// Offsets and values of 32-bit little-endian fields in a folder file, read by CheckFolder and
// FindDeletedFolders.
constexpr uint32_t kFolderFileClass = 0x6F74FDC5;
constexpr uint64_t kClassOffset = 4;
constexpr uint64_t kStateOffset = 0x26C4;
constexpr uint64_t kFolderIdOffset = 0x26E0;
constexpr uint32_t kDeletedState = 4;

CString queryString(HKEY key, const char16_t* name) {
    char16_t buffer[kValueBytes / sizeof(char16_t)] = {};
    DWORD size = kValueBytes;
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        throw std::runtime_error("could not query field from registry.");
    // A value stored without its terminator ends where its bytes do.
    const std::u16string_view text(buffer, size / sizeof(char16_t));
    return CString(text.substr(0, text.find(u'\0')));
}

CString expandStoreRoot(const CString& written) {
    char16_t buffer[kExpandedChars] = {};
    // The call returns the needed count including the terminator, so a count above the buffer
    // means the result was cut. On failure it returns zero, the buffer stays zero-filled and the
    // empty check throws.
    const DWORD needed = ExpandEnvironmentStringsW(written, buffer, kExpandedChars);
    if (needed > kExpandedChars) throw std::overflow_error("could not expand store root string");
    CString root(buffer);
    if (root.IsEmpty()) throw std::out_of_range("store root is empty");
    // A root written on Windows ("C:\...") names no folder here.
    if (root[0] != u'/') throw std::out_of_range("store root is no absolute path");
    // Example: "/home/u/store" becomes "/home/u/store/", so appending a file name gives a path
    // inside it.
    const char16_t last = root[root.GetLength() - 1];
    if (last != u'/' && last != u'\\') root += u'/';
    return root;
}

std::optional<uint32_t> read32(FileInputSource& file, uint64_t offset) {
    BYTE bytes[4] = {};
    if (!file.read(bytes, sizeof(bytes), offset)) return std::nullopt;
    // The top byte is widened before the 24-bit shift so the shift cannot overflow int; bytes 01
    // 02 03 04 give 0x04030201.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The name of each "*.dbx" file in the folder, in the search's order; a
// folder without any is not a failure.
void forEachDbxFile(const CString& folder, const std::function<void(const CString&)>& visit) {
    // The finder may throw while it is being constructed; that is taken as no files, so nothing is
    // visited.
    std::optional<Util::FileFinder> finder;
    try {
        finder.emplace(folder + u"*.dbx");
    } catch (const CEasyException&) {
        return;
    }
    // Construction already holds the first match, so it is visited before next() is asked.
    do {
        visit(CString(finder->data.cFileName));
    } while (finder->next());
}

}  // namespace

COutlookExpressIdentity::COutlookExpressIdentity(const CString& identityId, bool skipScanFiles)
    : SkipScanFiles(skipScanFiles), id(identityId) {
    PopulateContainer();
}

void COutlookExpressIdentity::ReadRegistryFields() {
    {
        const OpenedKey identity(HKEY_CURRENT_USER, u"Identities\\" + id, KEY_READ);
        if (!identity.get()) throw std::runtime_error("could not open Identity key");
        userName = queryString(identity.get(), u"Username");
    }
    const OpenedKey store(HKEY_CURRENT_USER, platform::oestore::identityStoreKey(id), KEY_READ);
    if (!store.get()) throw std::runtime_error("could not open IE5 identity key");
    storeRoot = expandStoreRoot(queryString(store.get(), u"Store Root"));
}

void COutlookExpressIdentity::PopulateContainer() {
    ReadRegistryFields();
    if (SkipScanFiles) return;
    // Must come before the scan, since CheckFolder rejects files whose id is in excludedFolders.
    CollectExcludedFolders();
    forEachDbxFile(storeRoot, [this](const CString& name) {
        const CString path = storeRoot + name;
        try {
            // The title is the name without its extension: "Inbox.dbx" gives "Inbox".
            if (CheckFolder(path, false)) folderFiles.push_back({CString(getFileTitle(name.str())), path});
        } catch (const BackupError&) {
            // An unreadable file is no folder of the identity's.
        }
    });
}

bool COutlookExpressIdentity::CheckFolder(const CString& path, bool deletedCheck) const {
    FileInputSource file(path, path);
    file.open();
    // With deletedCheck the class is not examined; a class that cannot be read counts as 0 and
    // fails.
    if (!deletedCheck && read32(file, kClassOffset).value_or(0) != kFolderFileClass) return false;
    // A deleted folder is never usable, whichever check asks.
    if (read32(file, kStateOffset) == kDeletedState) return false;
    // A missing or zero id never matches the exclusion list.
    const std::optional<uint32_t> folderId = read32(file, kFolderIdOffset);
    if (folderId && *folderId != 0 &&
        std::find(excludedFolders.begin(), excludedFolders.end(), *folderId) != excludedFolders.end())
        return false;
    return true;
}

std::vector<uint32_t> COutlookExpressIdentity::FindDeletedFolders() const {
    std::vector<uint32_t> deleted;
    try {
        forEachDbxFile(storeRoot, [&](const CString& name) {
            const CString path = storeRoot + name;
            // This runs from the constructor before excludedFolders is filled, so the check fails
            // here only for a file in the deleted state.
            if (CheckFolder(path, true)) return;
            FileInputSource file(path, path);
            const std::optional<uint32_t> folderId = read32(file, kFolderIdOffset);
            if (folderId && *folderId != 0) deleted.push_back(*folderId);
        });
    } catch (...) {
        // Whatever ends the search, what was found before still counts.
    }
    return deleted;
}

void COutlookExpressIdentity::CollectExcludedFolders() {
    const std::vector<uint32_t> found = FindDeletedFolders();
    std::set<uint32_t> deleted(found.begin(), found.end());
    excludedFolders.clear();
    const std::map<uint32_t, uint32_t> parents = ReadFolderParents();
    // Each folder is taken once, so parent links that loop end the descent.
    std::set<uint32_t> reached = deleted;
    // Level by level: with parent links 5→1, 7→5, 9→7 and folder 1 deleted, the passes add 5, then
    // 7, then 9, and the loop stops when a level adds nothing. The deleted folders themselves are
    // not listed, since their state already excludes them.
    while (!deleted.empty()) {
        std::set<uint32_t> next;
        for (const auto& [folder, parent] : parents) {
            if (!deleted.count(parent) || !reached.insert(folder).second) continue;
            excludedFolders.push_back(folder);
            next.insert(folder);
        }
        deleted = std::move(next);
    }
}

std::map<uint32_t, uint32_t> COutlookExpressIdentity::ReadFolderParents() const {
    std::map<uint32_t, uint32_t> parents;
    const CString path = storeRoot + u"Folders.dbx";
    try {
        FileInputSource file(path, path);
        if (!file.tryOpen()) return parents;
        const dbx_files::DbxFileHeader header = dbx_files::ReadFileHeader(file);
        if (header.folderCount == 0 || header.folderRoot == 0) return parents;
        const dbx_files::DbxTree tree(file, header.folderRoot, header.folderCount);
        dbx_files::DbxVisited visited(file.getSize());
        for (uint32_t i = 0; i < tree.count(); ++i) {
            const dbx_files::DbxFolderInfo info(file, tree.getValue(i), &visited);
            // Only records with field 2 set are kept, mapping field 0 (the folder id) to field 1
            // (its parent).
            if (info.getText(2)) parents[info.getValue(0)] = info.getValue(1);
        }
    } catch (const dbx_files::DbxException&) {
        // The folders read before the damage still count.
    } catch (const BackupError&) {
        // A file that cannot be opened has no folders.
    }
    return parents;
}

}  // namespace OutlookX
