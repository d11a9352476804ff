// The parts of MapiOutlookData that copy the selected folders into the
// temporary store file and wait for Outlook to let go of it.
#include <algorithm>

#include "MSOutlookFolderItem.h"
#include "MapiFolder.h"
#include "MapiOutlookData.h"
#include "OutlookErrors.h"
#include "OutlookFolderRecords.h"
#include "OutlookPstFiles.h"
#include "operations/AbstractOperation.h"
#include "operations/SyncDialogs.h"
#include "platform/time/Clock.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "shared/BackupErrors.h"
#include "shared/HexText.h"
#include "shared/MapiIndexingSuspender.h"
#include "shared/TextEncodings.h"
#include "xml/LangDictionary.h"

namespace mapi {
namespace {

// Outlook lets go of a removed store some time after it was taken out of the
// profile; this is how long the copy waits for that before forcing it.
constexpr int kUnlockRetries = 20;
// With kUnlockRetries at 20 the copy waits up to 20 × 1000 ms = 20 s, and then one more pause
// after the forced logoff.
constexpr DWORD kUnlockPauseMs = 1000;
// MDB_NO_DIALOG | MAPI_BEST_ACCESS | MDB_NO_MAIL.
constexpr ULONG kOpenStoreFlags = 0x91;

// Item times are compared as local-time OLE dates; 0.0 when the time cannot
// be turned into one.
DATE toLocalDate(const FILETIME& time) {
    // Each step can fail; any failure gives 0.0, which is never later than a lastTime.
    FILETIME local{};
    SYSTEMTIME parts{};
    DATE date = 0.0;
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &parts) ||
        !SystemTimeToVariantTime(&parts, &date))
        return 0.0;
    return date;
}

}  // namespace

// Only an m_ansiStore of exactly 1 means ANSI strings; every other value asks for Unicode.
ULONG MapiOutlookData::StringFlags() const {
    return m_ansiStore == 1 ? 0 : MAPI_UNICODE;
}

// An empty path changes nothing. A known folder takes its stored count but keeps the caller's
// lastTime, while a new one is entered as {0.0, -1} and returns those values.
void MapiOutlookData::LookupFolderState(const CString& path, DATE& lastTime, int& count) {
    if (path.IsEmpty()) return;
    const auto found = folderStates_.find(path);
    if (found == folderStates_.end()) {
        // A folder met for the first time is copied whole, and so is every
        // folder below it.
        folderStates_.emplace(path, OutlookFolderState{0.0, -1});
        lastTime = 0.0;
        count = -1;
        return;
    }
    count = found->second.old_count;
}

void MapiOutlookData::BackupFolderMessages(CMapiFolder& target, CMapiFolder& source, DATE lastTime, DATE& lastModified,
                                           int& count, Outlook::MSOutlookFolderItem* record) {
    // The folder's item count is handed back even when nothing is copied; a count of 0 ends the
    // call before any table is read.
    count = source.GetItemsCount();
    if (count == 0) return;
    MapiBinaryArray messages;
    std::vector<CollectedItem> collected;
    if (CollectItemsToBackup(source, lastTime, record, messages, collected) == 0) return;
    // Marked only once copied: a message whose copy failed must be tried
    // again by the next backup.
    if (!MapiMessanger::CopyMessages(messages.Get(), source, target)) return;
    for (const CollectedItem& item : collected) {
        // lastModified only grows: the newest copied item time is kept across every folder of the
        // run.
        lastModified = std::max(lastModified, item.time);
        if (record) record->AddItem(_bstr_t(item.key.GetString()));
    }
}

// Reads the folder's contents table and picks the messages to copy: their IDs go into `messages`
// and their hex keys with times into `collected`, and it returns how many were picked.
int MapiOutlookData::CollectItemsToBackup(CMapiFolder& source, DATE lastTime, Outlook::MSOutlookFolderItem* record,
                                          MapiBinaryArray& messages, std::vector<CollectedItem>& collected) {
    const CString name = source.Name(StringFlags());
    IMAPITable* contents = nullptr;
    if (source.IsEmpty() || FAILED(source.Get()->GetContentsTable(StringFlags(), &contents)) || !contents) {
        addOutlookError(
            u"[ MapiOutlookData::CollectItemsToBackup ] can't get content table of folder: %s, nothing to backup :(",
            name.GetString());
        return 0;
    }
    MapiTable table(contents);
    if (FAILED(SetColumnsWithRetry(table.Get(), {PR_LAST_MODIFICATION_TIME, PR_SUBJECT_W, PR_ENTRYID}))) {
        addOutlookError(u"[ MapiOutlookData::CollectItemsToBackup ] can't set columns for content table of folder %s",
                        name.GetString());
        return 0;
    }
    int row = 0;
    // `row` counts every row, including skipped ones, so the number in a line is the row's place
    // in the table.
    for (bool more = table.SeekFirstRow(); more; more = table.QueryNextRow(), ++row) {
        // Each row advances progress once, matching the item count added up by
        // CountOfItemsToBackup.
        if (m_pOperation) m_pOperation->setProgress(++m_progressCount, m_statusPrefix, name);
        const SPropValue* entryId = table.FindProp(PR_ENTRYID);
        if (!entryId) {
            addOutlookError(
                u"[ MapiOutlookData::CollectItemsToBackup ] can't get properties of one item, %d in "
                u"folder %s, entryID = 0x%x",
                row, name.GetString(), 0);
            continue;
        }
        // The hex text of the entry ID is the key kept in the folder's record.
        const CString key = bytesToHex(entryId->Value.bin.lpb, entryId->Value.bin.cb);
        DATE time = 0.0;
        if (!ItemTime(source, table, key, time)) continue;
        // A row is skipped only when it is no newer than lastTime and is already recorded, or
        // there is no record. With lastTime 45000.5, an item of 45000.2 that is in the record is
        // skipped, while one that is missing from it is copied again.
        if (time <= lastTime && (!record || record->HasItem(_bstr_t(key.GetString())))) continue;
        messages.Add(&entryId->Value.bin);
        collected.push_back({key, time});
    }
    return messages.Count();
}

// Uses the table's modification time when the row has one; only otherwise is the message opened. A
// false answer leaves the item out of this backup.
bool MapiOutlookData::ItemTime(CMapiFolder& source, const MapiTable& row, const CString& key, DATE& time) {
    if (const SPropValue* modified = row.FindProp(PR_LAST_MODIFICATION_TIME)) {
        time = toLocalDate(modified->Value.ft);
        return true;
    }
    // Only the time is read from the message itself.
    const SPropValue* entryId = row.FindProp(PR_ENTRYID);
    ULONG type = 0;
    IUnknown* opened = nullptr;
    const HRESULT hr =
        source.Get()->OpenEntry(entryId->Value.bin.cb, reinterpret_cast<LPENTRYID>(entryId->Value.bin.lpb),
                                &IID_IMessage, MAPI_BEST_ACCESS, &type, &opened);
    if (FAILED(hr) || !opened) {
        addOutlookError(u"[ MapiOutlookData::CollectItemsToBackup ] can't open entry, error = 0x%x, entryID = %s", hr,
                        key.GetString());
        return false;
    }
    CComPtr<IMessage> message;
    message.Attach(static_cast<IMessage*>(opened));
    SPropValuePtr value;
    const HRESULT got = IMapi32Lib().HrGetOneProp(message, PR_LAST_MODIFICATION_TIME, value.Address());
    if (FAILED(got) || !value) {
        addOutlookError(
            u"[ MapiOutlookData::CollectItemsToBackup ] can't get PR_LAST_MODIFICATION_TIME property from "
            u"message, entryID = %s, error = 0x%x",
            key.GetString(), got);
        return false;
    }
    time = toLocalDate(value->Value.ft);
    return true;
}

// Returns whether the store file can be read, which Backup reports as the result of the whole run.
bool MapiOutlookData::TryUnlockFile(const CString& pstPath) {
    // The indexer would otherwise open the store again as soon as Outlook
    // closed it.
    if (indexingSuspender_) indexingSuspender_->suspend();
    // Checks up to 20 times, pausing between checks, and stops as soon as the file opens.
    for (int retry = 0; retry < kUnlockRetries && !CanOpenForReading(pstPath); ++retry)
        platform::clock().sleep(kUnlockPauseMs);
    // The logoff is forced only if the file is still locked and a new logon succeeds.
    if (!CanOpenForReading(pstPath) && LogonMAPI()) {
        // A shared logoff makes every client of the session, Outlook among
        // them, close its stores at once.
        LogoffMAPI(MAPI_LOGOFF_SHARED);
        platform::clock().sleep(kUnlockPauseMs);
    }
    return CanOpenForReading(pstPath);
}

// With OPEN_IF_EXISTS, a folder already in the target is reused, so two stores' folders of one
// name are merged into one folder.
ULONG MapiOutlookData::FolderCreateFlags() const {
    return OPEN_IF_EXISTS | StringFlags();
}

// Copies one folder, then its subfolders depth-first, under `parent`; currentPath_ is pushed and
// popped around the work so that paths name this folder. The target is returned, empty when it
// could not be made.
CMapiFolder MapiOutlookData::BackupOneFolder(CMapiFolder& parent, CMapiFolder& source, DATE lastTime,
                                             DATE& lastModified, int& count) {
    if (parent.IsEmpty()) addOutlookError(u"[ MapiOutlookData::IsValidObjects ] <error> targetFolder object is empty");
    if (source.IsEmpty()) addOutlookError(u"[ MapiOutlookData::IsValidObjects ] <error> sourceFolder object is empty");
    if (parent.IsEmpty() || source.IsEmpty()) return {};
    const CString name = source.Name(StringFlags());
    currentPath_.push_back(name);
    CMapiFolder target = parent.CreateFolder(FOLDER_GENERIC, name, u"", FolderCreateFlags());
    if (!target.IsEmpty()) CopyContainerClass(source, target);
    if (m_pOperation) m_pOperation->setProgress(++m_progressCount, m_statusPrefix, name);
    // The path with and without the record form: the state is kept by one and the record is looked
    // up by the other.
    const CString path = GetCurrentMailPath(false);
    LookupFolderState(path, lastTime, count);
    Outlook::MSOutlookFolderItem* record =
        m_pFolderRecords ? m_pFolderRecords->getRecord(GetCurrentMailPath(true)) : nullptr;
    BackupFolderMessages(target, source, lastTime, lastModified, count, record);
    SetFolderState(path, lastModified, count);
    // Without a target folder, subfolders are not descended into, since they would have nowhere to
    // go.
    if (!target.IsEmpty()) {
        for (CMapiFolder sub = source.FirstSubfolder(StringFlags()); !sub.IsEmpty();
             sub = source.NextSubfolder(StringFlags())) {
            // A subfolder's count is its own: the caller keeps this folder's.
            int subCount = count;
            BackupOneFolder(target, sub, lastTime, lastModified, subCount);
        }
    }
    currentPath_.pop_back();
    return target;
}

// A source without a container class leaves the target as it is, with no line; only a failed write
// is logged.
void MapiOutlookData::CopyContainerClass(CMapiFolder& source, CMapiFolder& target) {
    IMapi32Lib mapi;
    SPropValuePtr value;
    if (FAILED(mapi.HrGetOneProp(source.Get(), PR_CONTAINER_CLASS_W, value.Address())) || !value) return;
    if (FAILED(mapi.HrSetOneProp(target.Get(), value.Get())))
        addOutlookError(
            u"[ MapiOutlookData::BackupOneFolder ] <warning> Can't copy PR_CONTAINER_CLASS property of source folder");
}

// Fills `stores` from the session's stores table. A row lacking a name, an entry ID or the default
// flag is skipped after its line, and the answer is true when at least one store was kept.
bool MapiOutlookData::LoadStoresForBackup(std::vector<MapiStoreInfo>& stores) {
    if (!m_pSession) {
        addOutlookError(u"error: mapi session was not established");
        return false;
    }
    IMAPITable* raw = nullptr;
    const HRESULT hr = m_pSession->GetMsgStoresTable(0, &raw);
    if (FAILED(hr) || !raw) {
        addOutlookError(
            u"[ MapiOutlookData::LoadStoresForBackup ] can't get stores table for current MAPI session, error = 0x%x",
            hr);
        return false;
    }
    MapiTable table(raw);
    for (bool more = table.SeekFirstRow(); more; more = table.QueryNextRow()) {
        MapiStoreInfo info;
        if (const SPropValue* wide = table.FindProp(PR_DISPLAY_NAME_W)) {
            info.name = CString(wide->Value.lpszW);
        } else if (const SPropValue* ansi = table.FindProp(PR_DISPLAY_NAME_A)) {
            info.name = fromAnsiString(ansi->Value.lpszA);
        } else {
            addOutlookError(u"[ MapiOutlookData::LoadStoresForBackup ] can't get PR_DISPLAY_NAME parameter");
            continue;
        }
        const SPropValue* id = table.FindProp(PR_ENTRYID);
        if (!id) {
            addOutlookError(u"[ MapiOutlookData::LoadStoresForBackup ] can't get PR_ENTRYID property of storage: %s ",
                            info.name.GetString());
            continue;
        }
        info.entryId.Construct(id->Value.bin.cb, id->Value.bin.lpb);
        const SPropValue* isDefault = table.FindProp(PR_DEFAULT_STORE);
        if (!isDefault) {
            addOutlookError(
                u"[ MapiOutlookData::LoadStoresForBackup ] can't get PR_DEFAULT_STORE property of storage: %s",
                info.name.GetString());
            continue;
        }
        info.isDefault = isDefault->Value.b != 0;
        if (!info.entryId.IsEmpty() && !info.name.IsEmpty()) stores.push_back(std::move(info));
    }
    return !stores.empty();
}

// Opens only the default stores. The progress total is counted only while an operation is
// reporting, and stores that fail to open stay empty and are skipped later.
void MapiOutlookData::PrepareStores(std::vector<MapiStoreInfo>& stores) {
    if (!m_pSession) {
        addOutlookError(u"error: mapi session was not established");
        return;
    }
    if (m_pOperation) m_pOperation->setProgress(0, m_statusPrefix, CLangDictionary::Translate(u"MsgOutlookScanning"));
    uint64_t total = 0;
    for (MapiStoreInfo& info : stores) {
        if (!info.isDefault) continue;
        IMsgStore* opened = nullptr;
        const HRESULT hr = m_pSession->OpenMsgStore(0, info.entryId.Size(), info.entryId.Get(), &IID_IMsgStore,
                                                    kOpenStoreFlags, &opened);
        if (FAILED(hr) || !opened) {
            addOutlookError(u"[ MapiOutlookData::PrepareStores ] can't open store: %s, error = 0x%x ",
                            info.name.GetString(), hr);
            continue;
        }
        info.store = CMsgStore(opened);
        if (m_pOperation) total += CountOfItemsToBackup(info);
    }
    if (m_pOperation) m_pOperation->setTotal(total);
}

// Only top-level folders named in the selection are counted, each with every folder below it, and
// each folder adds 1 for its own progress step.
uint64_t MapiOutlookData::CountOfItemsToBackup(MapiStoreInfo& info) {
    CMapiFolder root = info.store.GetRootFolder();
    if (root.IsEmpty()) {
        addOutlookError(u"[ MapiOutlookData::CountOfItemsToBackup ] can't obtain root folder of storage: %s ",
                        info.name.GetString());
        return 0;
    }
    uint64_t count = 0;
    for (CMapiFolder sub = root.FirstSubfolder(StringFlags()); !sub.IsEmpty();
         sub = root.NextSubfolder(StringFlags())) {
        const CString name = sub.Name(StringFlags());
        if (!m_selectedFolders.contains(name)) continue;
        if (m_pOperation) m_pOperation->setStatus(m_statusPrefix + u": ", name);
        count += sub.CountItems(StringFlags(), true);
    }
    return count;
}

CMapiFolder MapiOutlookData::OpenTargetFolder() {
    if (!m_pTargetStore) {
        addOutlookError(u"[ MapiOutlookData::OpenTargetFolder ] target store is not opened :(");
        return {};
    }
    // The CMsgStore takes over a reference and releases it when it goes, so one is added first;
    // m_pTargetStore keeps its own.
    m_pTargetStore->AddRef();
    CMsgStore target(m_pTargetStore);
    target.ValidateIPMSubtree();
    CMapiFolder root = target.GetRootFolder();
    if (root.IsEmpty()) {
        addOutlookError(u"[ MapiOutlookData::OpenTargetFolder ] can't obtain root folder of target store");
        return {};
    }
    // The copy goes into a "Store" folder under the target's root, reused by every source store.
    return root.CreateFolder(FOLDER_GENERIC, u"Store", u"", FolderCreateFlags());
}

void MapiOutlookData::BackupOneStore(CMapiFolder& target, MapiStoreInfo& info, std::vector<CString>& storedFolders,
                                     std::map<CString, OutlookFolderState>& topStates, DATE& lastModified) {
    CMapiFolder root = info.store.GetRootFolder();
    if (root.IsEmpty()) {
        addOutlookError(u"[ MapiOutlookData::BackupOneStore ] can't obtain root contatiner for source store: %s",
                        info.name.GetString());
        return;
    }
    // Each store's paths start at its top folders.
    currentPath_.clear();
    const CString status = m_statusPrefix + u": ";
    for (CMapiFolder sub = root.FirstSubfolder(StringFlags()); !sub.IsEmpty();
         sub = root.NextSubfolder(StringFlags())) {
        const CString name = sub.Name(StringFlags());
        if (!m_selectedFolders.contains(name)) continue;
        if (m_pOperation) m_pOperation->setStatus(status + name, CString());
        // A top folder met for the first time starts at {0.0, -1}; its time is the lower bound for
        // the whole subtree.
        OutlookFolderState& state = topStates.try_emplace(name, OutlookFolderState{0.0, -1}).first->second;
        int count = state.old_count;
        BackupOneFolder(target, sub, state.time, lastModified, count);
        // The top folder's count is stored back, while its subfolders' counts stay with them.
        state.old_count = count;
        storedFolders.push_back(name);
    }
}

// Write only forwards to Backup.
bool MapiOutlookData::Write(const CString& pstPath, const std::set<CString>& selectedFolders,
                            std::vector<CString>& storedFolders, std::map<CString, OutlookFolderState>& folderStates,
                            DATE& newestTime, OutlookFolderRecords* records) {
    return Backup(pstPath, selectedFolders, storedFolders, folderStates, newestTime, records);
}

bool MapiOutlookData::Backup(const CString& pstPath, const std::set<CString>& selectedFolders,
                             std::vector<CString>& storedFolders, std::map<CString, OutlookFolderState>& topStates,
                             DATE& lastModified, OutlookFolderRecords* records) {
    // The guard skips copying when the caller passes this object's own selection.
    if (&selectedFolders != &m_selectedFolders) m_selectedFolders = selectedFolders;
    m_pFolderRecords = records;
    const bool interactive = m_pOperation && m_pOperation->isInteractive();
    if (!LogonMAPI()) {
        addOutlookError(u"[ MapiOutlookData::Backup ] <error> can't logon MAPI session ");
        // The lines stay for the item's report: a run without a user saw no
        // page. They go with this object.
        showOutlookErrors(interactive);
        return false;
    }
    bool aborted = false;
    bool setupFailed = false;
    std::vector<MapiStoreInfo> stores;
    try {
        try {
            // An abort is held until the profile is left, and is then thrown again.
            setupFailed = !CopyStores(pstPath, stores, storedFolders, topStates, lastModified);
        } catch (const CAbortedException&) {
            aborted = true;
        }
        if (settings::get<bool>(settings::keys::OutlookDebugMode, settings::kCommonProfile))
            ShowDebugBox(u"Backup completed. ( Before Remove Store point)");
    } catch (...) {
        // Whatever ends the backup, the user's profile must not keep the
        // temporary service nor the session its store.
        LeaveProfile(stores);
        throw;
    }
    // The normal path leaves the profile here, after both the copy and the debug box.
    LeaveProfile(stores);
    // An abort is thrown again before the lines are shown.
    if (aborted) throw CAbortedException();
    showOutlookErrors(interactive);
    if (setupFailed) return false;
    // A copy that finished still fails when the store file stays locked.
    return TryUnlockFile(pstPath);
}

// Gives false only when no source store was found or the temporary store could not be added;
// failures of single stores do not change the answer.
bool MapiOutlookData::CopyStores(const CString& pstPath, std::vector<MapiStoreInfo>& stores,
                                 std::vector<CString>& storedFolders, std::map<CString, OutlookFolderState>& topStates,
                                 DATE& lastModified) {
    // The sources are listed before the temporary store is added, so it is never among them.
    if (!LoadStoresForBackup(stores) || !AddStore(pstPath)) return false;
    PrepareStores(stores);
    for (MapiStoreInfo& info : stores)
        if (info.isDefault && !info.store.IsEmpty()) BackupStore(info, storedFolders, topStates, lastModified);
    return true;
}

// Shown through the operation when there is one, and otherwise as a dialog that waits to be
// closed.
void MapiOutlookData::ShowDebugBox(const CString& text) {
    if (m_pOperation) {
        m_pOperation->showMessage(text, false);
        return;
    }
    SyncMessageDialog box(text);
    box();
}

void MapiOutlookData::LeaveProfile(std::vector<MapiStoreInfo>& stores) {
    // The stores are released first, then the temporary store is removed, then the session is
    // logged off.
    stores.clear();
    RemoveStore();
    LogoffMAPI(0);
}

void MapiOutlookData::BackupStore(MapiStoreInfo& info, std::vector<CString>& storedFolders,
                                  std::map<CString, OutlookFolderState>& topStates, DATE& lastModified) {
    // One store failing must not cost the others their copy; an abort ends
    // them all.
    try {
        // Each store opens the target folder again; OPEN_IF_EXISTS lands them all in the same
        // "Store" folder.
        CMapiFolder target = OpenTargetFolder();
        if (!target.IsEmpty()) BackupOneStore(target, info, storedFolders, topStates, lastModified);
    } catch (const CAbortedException&) {
        throw;
    } catch (const std::exception& e) {
        addOutlookError(u"[ MapiOutlookData::Backup ] error occured: %s, on store: %s",
                        CString::fromUtf8(e.what()).GetString(), info.name.GetString());
    } catch (...) {
        addOutlookError(u"[ MapiOutlookData::Backup ] unknown error occured on store: %s ", info.name.GetString());
    }
}

}  // namespace mapi
