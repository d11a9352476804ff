/*
 * Backs up and restores each selected identity's accounts registry key as a saved hive file.
 * PrepareAccounts exports the current hives and their MD5 digests into prepared_, and update
 * compares them with stored_ to decide whether anything changed. backup adds a chunk per changed
 * identity to pending_, and storeToIndex moves pending chunks that were stored into stored_.
 * restore queues a temporary file for each identity whose stored hive differs from its current
 * one, with a plan kept under the file's name. restoreNotification loads that file back into the
 * registry, while write and read keep the known paths and stored_ in one record.
 */
#include "OEAccountsBackupItem.h"

#include <stdexcept>
#include <vector>

#include "AccountLocations.h"
#include "MailIdentities.h"
#include "OEChangeMonitor.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileInputSource.h"
#include "backup/FileOutputTarget.h"
#include "backup/ISerializer.h"
#include "backup/ProgressInfo.h"
#include "operations/BackupOperation.h"
#include "operations/ChunkOperation.h"
#include "operations/RestoreOperation.h"
#include "shared/BackupErrors.h"
#include "shared/File.h"
#include "shared/HexText.h"
#include "shared/MailClientMessageId.h"
#include "shared/Privileges.h"
#include "shared/TempFiles.h"
#include "xml/LangDictionary.h"

namespace OutlookX {

namespace {

// The least an identity takes in a record: two string lengths and the
// chunk's presence flag.
constexpr DWORD kLeastIdentityBytes = 9;

// Closes a non-null key on scope exit, so every return or throw after it closes the key.
class KeyCloser {
public:
    explicit KeyCloser(HKEY key) : key_(key) {}
    ~KeyCloser() {
        if (key_) RegCloseKey(key_);
    }
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;

private:
    HKEY key_;
};

}  // namespace

OEAccountsBackupItem::OEAccountsBackupItem(BackupStorageInfo* storage) : AccountsBackupItem(storage) {}

OEAccountsBackupItem::~OEAccountsBackupItem() = default;

void OEAccountsBackupItem::serialize(Serializer* serializer) {
    if (!serializer) throw std::runtime_error("[ OEAccountsBackupItem::serialize ] serializer pointer is NULL");
    if (serializer->isReading())
        read(*serializer);
    else
        write(*serializer);
}

void OEAccountsBackupItem::write(Serializer& out) {
    // known_ is written as one joined string, in set order.
    CString paths = JoinOEFolderPaths(std::vector<OEFolderPath>(known_.begin(), known_.end()));
    out.ioString(paths);
    // Pending entries whose chunk has a hash are written too, so the record already holds what
    // this run stored.
    StoredMap entries = recorded();
    DWORD count = static_cast<DWORD>(entries.size());
    out.ioInt(count);
    for (auto& [name, entry] : entries) {
        CString userName = name;
        out.ioString(userName);
        out.ioString(entry.digest);
        serializeChunkPtr(out, entry.chunk);
    }
}

void OEAccountsBackupItem::read(Serializer& in) {
    // Cleared first and filled only at the end, so a record that fails to read leaves both empty.
    known_.clear();
    stored_.clear();
    CString paths;
    in.ioString(paths);
    std::set<OEFolderPath> known;
    for (const OEFolderPath& path : SplitOEFolderPaths(paths)) known.insert(path);
    DWORD count = 0;
    in.ioInt(count);
    // The check needs an ISerializer to know how much is left. With 90 bytes left at most 10
    // identities pass, and a count of 11 throws.
    if (const auto* reader = dynamic_cast<const ISerializer*>(&in);
        reader && count > reader->bytesLeft() / kLeastIdentityBytes)
        throw std::runtime_error("serialization error: not enough data");
    StoredMap entries;
    for (DWORD i = 0; i < count; ++i) {
        CString userName;
        StoredAccounts entry;
        in.ioString(userName);
        in.ioString(entry.digest);
        serializeChunkPtr(in, entry.chunk);
        // A repeated user name keeps its last entry.
        entries[userName] = std::move(entry);
    }
    known_ = std::move(known);
    stored_ = std::move(entries);
}

OEAccountsBackupItem::StoredMap OEAccountsBackupItem::recorded() const {
    StoredMap entries = stored_;
    // A pending entry with a hash replaces the stored entry of the same name.
    for (const auto& [name, entry] : pending_)
        if (!entry.chunk->md5Hash.IsEmpty()) entries[name] = entry;
    return entries;
}

std::shared_ptr<TempFileInputSource> OEAccountsBackupItem::ExportIdentityAccounts(const CString& userName,
                                                                                  const CString& id) {
    // RegSaveKeyW needs the backup privilege; the guard holds it for the whole export.
    PrivilegeGuard privilege(u"SeBackupPrivilege");
    const CString file = Util::GetTempFileName(u"OE");
    HKEY key = OpenAccountsKey(id, false, false, true);
    // Only the default identity, matched by user name without case, may fall back to the second
    // key. Any other identity without a key exports nothing.
    if (!key) {
        CString defaultId, defaultName;
        GetDefaultIdentity(defaultId, defaultName);
        if (userName.CompareNoCase(defaultName) != 0) {
            Util::File::Remove(file, true);
            return nullptr;
        }
        key = OpenAccountsKey(CString(), true, false, true);
        if (!key) {
            Util::File::Remove(file, true);
            return nullptr;
        }
    }
    KeyCloser closer(key);
    // The hive is not written over an existing file.
    Util::File::Remove(file, true);
    // The temporary file is removed before the error is thrown.
    if (RegSaveKeyW(key, file, nullptr) != ERROR_SUCCESS) {
        Util::File::Remove(file, true);
        throw BackupError(FormatString(CLangDictionary::Translate(u"ErrCantGetAccountsDataFor"), userName), 0);
    }
    return std::make_shared<TempFileInputSource>(file, u"OE Accounts");
}

CString OEAccountsBackupItem::GetSourceDigest(BackupInputSource& source) {
    CString digest;
    try {
        std::vector<BYTE> bytes(source.getSize());
        // A read that fails or throws BackupError gives an empty digest; the source is closed in
        // both cases.
        if (source.read(bytes.data(), bytes.size(), 0)) digest = md5OfBytes(bytes.data(), bytes.size());
    } catch (const BackupError&) {
    }
    source.close();
    return digest;
}

void OEAccountsBackupItem::PrepareAccounts() {
    ProgressInfo* progress = storage ? storage->getCurrentOperation() : nullptr;
    if (progress) {
        progress->setTotal(selected_.size());
        progress->setProgress(
            0, CLangDictionary::Translate(u"MsgScanningItem"),
            CLangDictionary::Translate(MapMessageIdForMailClient(u"MsgOutlookExpressAccountsItemName")));
    }
    // Reset on every call, so a later PrepareAccounts replaces the earlier results rather than
    // adding to them.
    prepared_.emplace();
    if (selected_.empty()) return;
    const IdentityMap identities = MakeIdentityMap(true);
    ULONGLONG done = 0;
    for (const OEFolderPath& path : selected_) {
        const CString userName = path.GetFirstComponent();
        // Identities are matched by name without case. A path whose identity is gone is skipped
        // but still advances the progress.
        if (const auto found = identities->find(userName); found != identities->end()) {
            std::shared_ptr<TempFileInputSource> source = ExportIdentityAccounts(userName, found->second);
            // An export that yields no source or an empty file leaves no prepared entry for that
            // identity.
            if (source && source->getSize() > 0) {
                const CString digest = GetSourceDigest(*source);
                // Several paths of one identity export it again each time; the last export is
                // kept.
                prepared_->insert_or_assign(userName, PreparedAccounts{digest, std::move(source)});
            }
        }
        if (progress) progress->setProgressValue(++done);
    }
}

bool OEAccountsBackupItem::update(iterator) {
    PrepareAccounts();
    for (const auto& [name, entry] : *prepared_) {
        const auto found = stored_.find(name);
        // A new identity or a changed digest ends the scan at once. An identity that is stored but
        // not prepared does not count as a change.
        if (found == stored_.end() || found->second.digest != entry.digest) return true;
    }
    // Cleared only when nothing changed, which makes backup return at once.
    changed_ = false;
    return false;
}

void OEAccountsBackupItem::backup(BackupOperation* operation, iterator) {
    if (!changed_) return;
    if (!prepared_) PrepareAccounts();
    for (auto& [name, entry] : *prepared_) {
        if (!entry.source) continue;
        const auto found = stored_.find(name);
        // An identity whose hive matches the stored digest gets no new chunk.
        if (found != stored_.end() && found->second.digest == entry.digest) continue;
        FileChunk* added = operation->addChunk(std::move(entry.source));
        if (!added) continue;
        // The shared_ptr takes ownership of the chunk addChunk returned; backupRun_ keeps the run
        // for storeToIndex.
        pending_[name] = StoredAccounts{entry.digest, std::shared_ptr<FileChunk>(added)};
        backupRun_ = operation;
    }
}

void OEAccountsBackupItem::storeToIndex(iterator) {
    // A chunk that was not stored stays pending: the run still counts it.
    for (auto entry = pending_.begin(); entry != pending_.end();) {
        if (entry->second.chunk->md5Hash.IsEmpty()) {
            ++entry;
            continue;
        }
        // The replaced chunk goes to the run that stored its successor.
        if (const auto found = stored_.find(entry->first); found != stored_.end() && found->second.chunk && backupRun_)
            backupRun_->collectPreviousChunks(found->second.chunk.get());
        stored_[entry->first] = std::move(entry->second);
        entry = pending_.erase(entry);
    }
}

void OEAccountsBackupItem::forEachChunk(ChunkOperation* operation, iterator) {
    // Only stored entries are visited, not pending ones.
    for (const auto& [name, entry] : stored_)
        if (entry.chunk) operation->processChunk(entry.chunk.get(), this);
}

void OEAccountsBackupItem::restore(RestoreOperation* operation, iterator) {
    PrepareAccounts();
    CString defaultId, defaultName;
    GetDefaultIdentity(defaultId, defaultName);
    const IdentityMap identities = MakeIdentityMap(true);
    for (const OEFolderPath& path : selected_) {
        const CString userName = path.GetFirstComponent();
        const auto stored = stored_.find(userName);
        // Paths of identities with no stored hive are skipped.
        if (stored == stored_.end() || !stored->second.chunk) continue;
        // The current hive matches the stored one, so there is nothing to restore.
        if (const auto prepared = prepared_->find(userName);
            prepared != prepared_->end() && prepared->second.digest == stored->second.digest)
            continue;
        // An identity no longer on this machine gets the default identity's id. An existing one
        // gets its own id and a flag from matching its name against the default user name.
        RestorePlan plan{userName, defaultId, true, false};
        if (const auto identity = identities->find(userName); identity != identities->end())
            plan = RestorePlan{userName, identity->second, userName.CompareNoCase(defaultName) == 0, true};
        const CString file = Util::GetTempFileName(u"OE");
        // Keyed by the temporary file's name, which restoreNotification reads back from its
        // target.
        plan_[file] = plan;
        operation->queueFinishStep(new TempFileOutputTarget(file, u"Outlook Express Accounts"),
                                   stored->second.chunk.get(), this);
    }
}

void OEAccountsBackupItem::restoreNotification(RestoreOperation* operation, BackupOutputTarget* target) {
    // RegRestoreKeyW needs both privileges, held until the function returns.
    PrivilegeGuard backupPrivilege(u"SeBackupPrivilege");
    PrivilegeGuard restorePrivilege(u"SeRestorePrivilege");
    auto* file = dynamic_cast<FileOutputTarget*>(target);
    if (!file) throw std::logic_error("[ OEAccountsBackupItem::restoreNotification ] no file target");
    file->close();
    const auto found = plan_.find(file->fileName());
    if (found == plan_.end())
        throw std::logic_error("[ OEAccountsBackupItem::restoreNotification ] no plan for the file");
    const RestorePlan& plan = found->second;
    // A plan for a missing identity asks first; a declined answer logs an error and restores
    // nothing.
    if (!plan.identityExists &&
        !operation->askYesNo(u"MsgOverwriteAccountSettings", plan.userName, plan.userName, true, false)) {
        // An unattended restore must not leave the accounts out silently.
        operation->logError(plan.userName, CLangDictionary::Translate(u"MsgAccountsNotRestored"));
        return;
    }
    LONG error = 0;
    HKEY key = OpenAccountsKey(plan.id, false, !plan.rootFallback, false, &error);
    if (!key) {
        // Only a plan with the root fallback tries the second key; otherwise the error is reset to
        // 0 before the throw below.
        if (plan.rootFallback)
            key = OpenAccountsKey(CString(), true, false, false, &error);
        else
            error = 0;
    }
    if (!key)
        throw BackupError(FormatString(CLangDictionary::Translate(u"ErrCantGetAccountsRegistryKeyFor"), plan.userName),
                          error);
    KeyCloser closer(key);
    AccountsMonitorResume paused;
    // REG_FORCE_RESTORE restores even while handles under the key are open.
    if (const LONG result = RegRestoreKeyW(key, file->fileName(), REG_FORCE_RESTORE); result != ERROR_SUCCESS)
        throw BackupError(FormatString(CLangDictionary::Translate(u"ErrCantRestoreAccountsDataFor"), plan.userName),
                          result);
}

void OEAccountsBackupItem::setPaths(const std::set<OEFolderPath>& paths) {
    // The guard avoids copying a set onto itself; here known_ only grows.
    if (&paths != &selected_) selected_ = paths;
    known_.insert(paths.begin(), paths.end());
}

}  // namespace OutlookX
