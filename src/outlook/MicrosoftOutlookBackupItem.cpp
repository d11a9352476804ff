/*
 * Backs up and restores Outlook mail folders as a single backup item. A backup copies the selected
 * folders through Extended MAPI into a temporary PST while the realtime monitor is paused, waits
 * until the PST can be read, and hands it to the operation as a new chunk. Folder times and states
 * are kept only when that chunk is accepted. The item's metadata, the folder list and subfolder
 * states, travels as UTF-16 XML padded with zeros; serialize writes it and setMetaData reads it
 * back. Restore queues each stored chunk into a temporary file, and restoreNotification reads
 * every finished file into the Outlook profile.
 */
#include "MicrosoftOutlookBackupItem.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include <xercesc/dom/DOM.hpp>

#include "MapiOutlookData.h"
#include "OutlookData.h"
#include "OutlookErrors.h"
#include "OutlookInstallation.h"
#include "OutlookMonitorCalls.h"
#include "OutlookPstFiles.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileChunk.h"
#include "backup/FileOutputTarget.h"
#include "backup/RecordPadding.h"
#include "operations/BackupOperation.h"
#include "operations/ChunkOperation.h"
#include "operations/OperationHooks.h"
#include "operations/RestoreOperation.h"
#include "platform/com/ComError.h"
#include "platform/files/FileApi.h"
#include "platform/shell/IconProvider.h"
#include "platform/time/Clock.h"
#include "shared/BackupErrors.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/StringUtils.h"
#include "shared/Trace.h"
#include "xml/LangDictionary.h"
#include "xml/XmlDocument.h"

using namespace xercesc;

namespace Outlook {
namespace {

// setSelection drops the first kItemPathLength characters of a selection before splitting the rest
// into folder names.
constexpr char16_t kItemPath[] = u"///O/";
constexpr int kItemPathLength = 5;
constexpr UINT kOutlookIcon = 4107;
// A probe reads at most the first 4096 bytes; 30 rounds 100 ms apart make about three seconds per
// wait.
constexpr uint64_t kProbeBytes = 4096;
constexpr int kProbeRounds = 30;
constexpr DWORD kProbePauseMs = 100;

// Runs the work when the scope ends, however it ends.
template <class Work>
class ScopeExit {
public:
    explicit ScopeExit(Work work) : work_(std::move(work)) {}
    ~ScopeExit() { work_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Work work_;
};

// The realtime monitor keeps away from Outlook while a PST is written or
// read, and watches again afterwards, also when the copy failed.
class MonitorPause {
public:
    // Pausing in the constructor and refreshing in the destructor ties the pause to a scope, so an
    // exception still resumes the monitor.
    MonitorPause() { ShutdownOutlookMonitorSync(); }
    ~MonitorPause() { RefreshOutlookMonitorSync(); }
    MonitorPause(const MonitorPause&) = delete;
    MonitorPause& operator=(const MonitorPause&) = delete;
};

// The placeholder GetTempPstName makes and the PST beside it: no copy of
// the user's mail stays in the temporary folder, unless a source took the
// PST over.
class TemporaryPst {
public:
    // pst_ is built from placeholder_, which works because members are initialized in declaration
    // order.
    TemporaryPst() : placeholder_(GetTempPstName()), pst_(placeholder_ + u".pst") {}
    ~TemporaryPst() {
        Util::File::Remove(placeholder_, true);
        // After handOver, the PST is deleted by the PSTFileSource destructor instead.
        if (!handedOver_) Util::File::Remove(pst_, true);
    }
    TemporaryPst(const TemporaryPst&) = delete;
    TemporaryPst& operator=(const TemporaryPst&) = delete;

    const CString& path() const { return pst_; }
    void handOver() { handedOver_ = true; }

private:
    CString placeholder_;
    CString pst_;
    bool handedOver_ = false;
};

// One line of the run's report; nothing without a report.
void addReportLine(AbstractOperation& operation, const CString& line) {
    if (!operation.report) return;
    // Without run hooks installed the line is dropped.
    if (OperationRunHooks* hooks = operationRunHooks()) hooks->addReportError(operation, line);
}

CString comErrorText(const _com_error& error) {
    // The COM description is preferred; when it is empty, the system message for the HRESULT is
    // used.
    const _bstr_t description = error.Description();
    const char16_t* text = description;
    if (text && *text) return CString(text);
    return CString(error.ErrorMessage());
}

CString attribute(const DOMElement* element, const char16_t* name) {
    return CString(element->getAttribute(name));
}

bool hasAttribute(const DOMElement* element, const char16_t* name) {
    return element->getAttributeNode(name) != nullptr;
}

// A date is stored as the bit pattern of its double written as a 64-bit integer, so dateOf
// restores it exactly.
CString dateText(double date) {
    return int64ToString(doubleToInt64Bits(date));
}
double dateOf(const CString& text) {
    return int64BitsToDouble(toInt64(text));
}

DOMElement* appendElement(DOMDocument& document, DOMElement& parent, const char16_t* tag) {
    DOMElement* element = document.createElement(tag);
    parent.appendChild(element);
    return element;
}

// Writes MailFoldersList and then Subfolders; setMetaData finds them by position, so this order
// must stay.
void writeTree(DOMDocument& document, DOMElement& root, const std::list<MailFolderEntry>& folders,
               const std::map<CString, OutlookFolderState>& states) {
    DOMElement* list = appendElement(document, root, u"MailFoldersList");
    for (const MailFolderEntry& entry : folders) {
        DOMElement* folder = appendElement(document, *list, u"MailFolder");
        folder->setAttribute(u"name", entry.name);
        folder->setAttribute(u"last_backup_time", dateText(entry.time));
        folder->setAttribute(u"old_count", int64ToString(entry.old_count));
    }
    DOMElement* subfolders = appendElement(document, root, u"Subfolders");
    for (const auto& [path, state] : states) {
        DOMElement* subfolder = appendElement(document, *subfolders, u"Subfolder");
        subfolder->setAttribute(u"mailpath", path);
        subfolder->setAttribute(u"time", dateText(state.time));
        subfolder->setAttribute(u"old_count", int64ToString(state.old_count));
    }
}

// The bytes of whole UTF-16 code units before the first zero unit.
std::string textBeforePadding(const std::string& data) {
    size_t end = 0;
    while (end + 1 < data.size() && (data[end] != 0 || data[end + 1] != 0)) end += 2;
    return data.substr(0, end);
}

template <class Visit>
void forEachElement(const DOMNode* parent, const char16_t* tag, Visit visit) {
    // Only element nodes are searched; a missing or non-element node gets no visits.
    if (!parent || parent->getNodeType() != DOMNode::ELEMENT_NODE) return;
    DOMNodeList* found = static_cast<const DOMElement*>(parent)->getElementsByTagName(tag);
    // getElementsByTagName also matches descendants at any depth, not only direct children.
    for (XMLSize_t i = 0; i < found->getLength(); ++i) visit(static_cast<const DOMElement*>(found->item(i)));
}

}  // namespace

MicrosoftOutlookBackupItem::MicrosoftOutlookBackupItem(BackupStorageInfo* storage) : OutlookBackupItem(storage) {
    path = kItemPath;
}

MicrosoftOutlookBackupItem::MicrosoftOutlookBackupItem(const CString& path, BackupStorageInfo* storage)
    : OutlookBackupItem(path, storage) {}

MicrosoftOutlookBackupItem::~MicrosoftOutlookBackupItem() = default;

void MicrosoftOutlookBackupItem::serialize(std::string& data, CString& name) {
    name = kItemPath;
    const xml::DocumentPtr document = xml::createDocument();
    if (!document) throw std::runtime_error("[ MicrosoftOutlookBackupItem::serialize ] can't create XML document");
    DOMElement* root = document->createElement(u"MicrosoftOutlookBackupItem");
    writeTree(*document, *root, folders, folderStates);
    const CString text = xml::writeString(root);
    // The root element was never appended to the document, so it is released explicitly once it
    // has been written out.
    root->release();
    // Two bytes per UTF-16 unit, low byte first, rounded up by RoundUpTo16K; the zero padding
    // marks where the text ends for textBeforePadding.
    data.assign(RoundUpTo16K(static_cast<uint32_t>(text.GetLength()) * 2), '\0');
    for (int i = 0; i < text.GetLength(); ++i) {
        const char16_t unit = text[i];
        data[2 * i] = static_cast<char>(unit & 0xFF);
        data[2 * i + 1] = static_cast<char>(unit >> 8);
    }
}

void MicrosoftOutlookBackupItem::setMetaData(const std::string& data, const CString&) {
    xml::DocumentPtr document;
    try {
        // A CEasyException from parsing is swallowed and reported below as the same error as a
        // null document.
        document = xml::parseBuffer(textBeforePadding(data));
    } catch (const CEasyException&) {
    }
    if (!document)
        throw std::runtime_error("[ MicrosoftOutlookBackupItem::setMetaData ] Can't parse binary data as XML string");
    const DOMElement* root = document->getDocumentElement();
    if (!root) throw std::runtime_error("[ MicrosoftOutlookBackupItem::setMetaData ] Can't get root element");
    // The first child is taken as the folder list and its next sibling as the subfolder list,
    // following serialize's order.
    const DOMNode* list = root->getFirstChild();
    if (!list) return;
    forEachElement(list, u"MailFolder", [&](const DOMElement* folder) {
        // A missing old_count becomes -1 for a folder but 0 for a subfolder below.
        const int32_t count = hasAttribute(folder, u"old_count") ? toInt(attribute(folder, u"old_count")) : -1;
        // Folders start unselected; setSelection marks them later.
        folders.push_back({attribute(folder, u"name"), dateOf(attribute(folder, u"last_backup_time")), count, false});
    });
    forEachElement(list->getNextSibling(), u"Subfolder", [&](const DOMElement* subfolder) {
        const int32_t count = hasAttribute(subfolder, u"old_count") ? toInt(attribute(subfolder, u"old_count")) : 0;
        // A repeated mailpath overwrites the earlier state.
        folderStates[attribute(subfolder, u"mailpath")] = {dateOf(attribute(subfolder, u"time")), count};
    });
}

void MicrosoftOutlookBackupItem::collectChunks(iterator record, const std::function<void(FileChunk*)>& visit) {
    Index::FileStorageIndex* index = storage ? storage->getIndex() : nullptr;
    // Without an index or a record, no chunk is collected and visit is never called.
    if (!index || record.isEnd()) return;
    for (iterator child = index->begin(index->getIterator(record)); !child.isEnd(); ++child) {
        if (child.getSign() != ChunkType) continue;
        std::unique_ptr<FileChunk> chunk(child.createItemAs<FileChunk>(storage));
        if (!chunk) continue;
        FileChunk* collected = chunk.get();
        // Each chunk's index record is kept so storeToIndex can rewrite it; the item owns the
        // chunk through chunks.
        chunkRecords_[collected] = child;
        chunks.push_back(std::move(chunk));
        visit(collected);
    }
}

void MicrosoftOutlookBackupItem::forEachChunk(ChunkOperation* operation, iterator record) {
    // processed makes this, and backup, run at most once per item.
    if (processed) return;
    processed = true;
    collectChunks(record, [&](FileChunk* chunk) { operation->processChunk(chunk, this); });
}

void MicrosoftOutlookBackupItem::setSelection(const CString& selected) {
    std::vector<CString> names;
    // Names not already known are added selected, with time 0 and old_count -1.
    tokenize(selected.Mid(kItemPathLength), u'|', names);
    for (const CString& name : names) {
        const bool known = std::any_of(folders.begin(), folders.end(),
                                       [&](const MailFolderEntry& entry) { return entry.name == name; });
        if (!known) folders.push_back({name, 0.0, -1, true});
    }
    // Each folder is then selected exactly when its name is in the list, so folders missing from
    // it become deselected.
    for (MailFolderEntry& entry : folders)
        entry.selected = std::find(names.begin(), names.end(), entry.name) != names.end();
}

std::map<CString, OutlookFolderState> MicrosoftOutlookBackupItem::selectionMap() const {
    std::map<CString, OutlookFolderState> selection;
    for (const MailFolderEntry& entry : folders)
        if (entry.selected) selection[entry.name] = {entry.time, entry.old_count};
    return selection;
}

void MicrosoftOutlookBackupItem::removeGhostServices() {
    // Constructed without an operation, only to clean the profile.
    mapi::MapiOutlookData cleaner(nullptr);
    cleaner.RemoveGhostsFromOutlookProfile();
}

void MicrosoftOutlookBackupItem::raiseFolderTimes(DATE newest) {
    // A selected folder's time only moves forward: a time of 3.0 with newest 5.0 becomes 5.0,
    // while 6.0 stays 6.0.
    for (MailFolderEntry& entry : folders)
        if (entry.selected && entry.time <= newest) entry.time = newest;
}

DATE MicrosoftOutlookBackupItem::copyIntoPst(BackupOperation* operation, const CString& pst,
                                             std::map<CString, OutlookFolderState>& selection, iterator record) {
    mapi::MapiOutlookData data(operation);
    data.SetIndexingSuspender(&indexingSuspender_);
    WritePstTemplate(pst);
    // Snapshot, so that folder times cannot go backwards because of what the copy reports.
    const std::map<CString, OutlookFolderState> before = folderStates;
    data.SetFolderStates(folderStates);
    folderRecords.bind(storage, record);
    std::set<CString> names;
    for (const auto& entry : selection) names.insert(entry.first);
    DATE newest = 0.0;
    {
        const MonitorPause pause;
        std::vector<CString> copied;
        const bool ok = data.Write(pst, names, copied, selection, newest, &folderRecords);
        // A user has seen the lines on the error page; a run without one
        // keeps them only in its report. A failed copy that copied nothing
        // is reported even without lines: the item ends here otherwise.
        const CString errors = getOutlookErrorsText();
        if (!errors.IsEmpty() && (!ok || !operation->isInteractive()))
            addReportLine(*operation, CLangDictionary::Translate(u"MsgOutlookErrors") + u"\n" + errors);
        else if (!ok && newest == 0.0)
            addReportLine(*operation, CLangDictionary::Translate(u"ErrFailedGetOutlookData"));
        // Only when something was copied (newest is nonzero) is the PST asked to be unlocked, so
        // it can be read next.
        if (newest != 0.0) data.TryUnlockFile(pst);
    }
    // A state time never drops below the one it had before the copy: an old 5.0 and a new 4.0 keep
    // 5.0.
    data.GetFolderStates(folderStates);
    for (auto& [path, state] : folderStates) {
        const auto old = before.find(path);
        if (old != before.end() && old->second.time >= state.time) state.time = old->second.time;
    }
    return newest;
}

void MicrosoftOutlookBackupItem::backup(BackupOperation* operation, iterator record) {
    if (processed) return;
    processed = true;
    // Ghost services are removed before and after the copy.
    removeGhostServices();
    std::map<CString, OutlookFolderState> selection = selectionMap();
    const StatusGuard status(*operation, CLangDictionary::Translate(u"MsgWorkingWithOutlook"));
    // Snapshots to roll back to if the operation does not take the chunk.
    const std::list<MailFolderEntry> foldersBefore = folders;
    const std::map<CString, OutlookFolderState> statesBefore = folderStates;
    TemporaryPst pst;
    const DATE newest = copyIntoPst(operation, pst.path(), selection, record);
    removeGhostServices();
    for (MailFolderEntry& entry : folders) {
        const auto state = selection.find(entry.name);
        // The old counts come from the selection map that copyIntoPst updated.
        if (entry.selected && state != selection.end()) entry.old_count = state->second.old_count;
    }
    // A newest time of 0 means nothing was copied: there is no chunk and no time raise, and
    // TemporaryPst deletes the file.
    if (newest == 0.0) return;
    raiseFolderTimes(newest);

    auto source = std::make_unique<PSTFileSource>(pst.path());
    // From here the source's destructor is responsible for deleting the PST.
    pst.handOver();
    // On failure this deletes the source and its file before throwing.
    waitUntilReadable(source, operation);
    FileChunk* added = operation->addChunk(std::shared_ptr<BackupInputSource>(source.release()));
    if (!added) {
        // Skipped: what this run copied must be copied again next time.
        folders = foldersBefore;
        folderStates = statesBefore;
        return;
    }
    newChunk = added;
    chunks.emplace_back(added);
}

// True when no chunk was added in this run or the new chunk already has a hash.
bool MicrosoftOutlookBackupItem::isStored() {
    return !newChunk || !newChunk->md5Hash.IsEmpty();
}

void MicrosoftOutlookBackupItem::storeToIndex(iterator record) {
    Index::FileStorageIndex* index = storage->getIndex();
    record = index->getIterator(record);
    const bool own = storage->writesOwnIndex();
    if (newChunk) {
        // A new chunk without a hash is not stored, and returning here also skips the rewrites
        // below.
        if (newChunk->md5Hash.IsEmpty()) return;
        if (own && !newChunkRecord_.isEnd()) {
            // Written into this index before: the record is there, and so
            // are the folder records.
            newChunkRecord_ = index->update(index->getIterator(newChunkRecord_), newChunk);
        } else {
            // A first write inserts the chunk and then all folder records under the item's record.
            const iterator inserted = index->insert(record, newChunk);
            // Record iterators are kept only when the storage writes its own index.
            if (own) newChunkRecord_ = inserted;
            folderRecords.storeAll(record);
        }
    }
    for (auto& [chunk, chunkRecord] : chunkRecords_) {
        // Each chunk collected from the index is written back over its own record.
        const iterator rewritten = index->update(index->getIterator(chunkRecord), chunk);
        if (own) chunkRecord = rewritten;
    }
}

void MicrosoftOutlookBackupItem::restore(RestoreOperation* operation, iterator record) {
    // Cleared so restoreNotification acts only on files queued in this run.
    restoreFiles.clear();
    if (!IsOutlookInstalled()) {
        if (operation->isInteractive()) operation->showMessageFormatted(u"MsgOutlookNotInstalledOnRestore", {}, true);
        // A run without a user must not end as a success that restored nothing.
        addReportLine(*operation, CLangDictionary::Translate(u"MsgOutlookNotInstalledOnRestore"));
        return;
    }
    collectChunks(record, [&](FileChunk* chunk) {
        // Each chunk gets its own temporary PST name.
        const CString name = GetTempPstName();
        restoreFiles.push_back(name);
        operation->queueFinishStep(new TempFileOutputTarget(name, u"Temporary File"), chunk, this);
    });
}

void MicrosoftOutlookBackupItem::restoreNotification(RestoreOperation* operation, BackupOutputTarget* target) {
    // Nothing queued by restore, or a target that is not a file, leaves nothing to read.
    if (restoreFiles.empty()) return;
    auto* file = dynamic_cast<FileOutputTarget*>(target);
    if (!file) return;
    // A single COutlookData is kept across all notifications of the run.
    if (!restoreData_) restoreData_ = std::make_unique<COutlookData>(operation);
    removeGhostServices();
    // Ghost services are removed now and again on every exit, also when Read throws.
    const ScopeExit cleanup([] { removeGhostServices(); });
    std::vector<CString> names;
    for (const MailFolderEntry& entry : folders)
        if (entry.selected) names.push_back(entry.name);
    const CString pst = file->fileName();
    // The target is closed before Read, so the file is not held open by it.
    target->close();
    // Declared after cleanup, so the monitor is refreshed before the ghost removal runs.
    const MonitorPause pause;
    try {
        restoreData_->Read(pst, names);
    } catch (const _com_error& error) {
        // COM and standard exceptions both become a CriticalGeneralError carrying the error's
        // text.
        throw CriticalGeneralError(comErrorText(error));
    } catch (const std::exception& error) {
        throw CriticalGeneralError(CString::fromUtf8(error.what()));
    }
}

HICON MicrosoftOutlookBackupItem::getIcon() {
    return platform::programIcon(kOutlookIcon);
}

void MicrosoftOutlookBackupItem::waitUntilReadable(std::unique_ptr<PSTFileSource>& source,
                                                   AbstractOperation* operation) {
    // Up to 30 probes 100 ms apart, stopping at the first success.
    const auto probeRepeatedly = [&source] {
        for (int round = 0; round < kProbeRounds; ++round) {
            platform::clock().sleep(kProbePauseMs);
            if (source->probe()) return true;
        }
        return false;
    };
    // One immediate probe, then about three seconds of probing; an interactive user is then asked
    // to close Outlook before a last round.
    if (source->probe() || probeRepeatedly()) return;
    if (operation && operation->isInteractive()) operation->askOkCancel(u"MsgCloseOutlookR", true, false);
    if (probeRepeatedly()) return;
    // Resetting the source deletes the temporary PST before the error is thrown.
    source.reset();
    throw CEasyException(u"ErrFailedGetOutlookData", true);
}

MicrosoftOutlookBackupItem::PSTFileSource::PSTFileSource(const CString& fileName)
    : FileInputSource(fileName, CLangDictionary::Translate(u"MsgOutlookMailFolders")) {}

MicrosoftOutlookBackupItem::PSTFileSource::~PSTFileSource() {
    close();
    Util::File::Remove(fileName(), true);
}

bool MicrosoftOutlookBackupItem::PSTFileSource::canLockWhole() {
    // A non-blocking shared lock over the whole file, released at once; it fails when another
    // handle holds an exclusive lock on any part of it.
    const uint64_t size = FileInputSource::getSize();
    // An empty file counts as lockable.
    if (size == 0) return true;
    OVERLAPPED overlapped{};
    const DWORD low = static_cast<DWORD>(size);
    const DWORD high = static_cast<DWORD>(size >> 32);
    if (!LockFileEx(handle(), LOCKFILE_FAIL_IMMEDIATELY, 0, low, high, &overlapped)) return false;
    UnlockFileEx(handle(), 0, low, high, &overlapped);
    return true;
}

void MicrosoftOutlookBackupItem::PSTFileSource::mapWhenLocked() {
    // When the whole file cannot be locked, reads go through a mapped view; mapped_ stays false
    // when opening the view fails.
    if (!canLockWhole()) mapped_ = view_.open(handle());
}

void MicrosoftOutlookBackupItem::PSTFileSource::open() {
    if (isOpen()) return;
    FileInputSource::open();
    mapWhenLocked();
}

bool MicrosoftOutlookBackupItem::PSTFileSource::read(BYTE* buffer, uint64_t length, uint64_t offset) {
    open();
    const uint64_t size = FileInputSource::getSize();
    // Written as length > size - offset so that offset + length cannot overflow: with size 100,
    // offset 90 and length 20 the read is refused.
    if (offset > size || length > size - offset) return false;
    if (!mapped_) return FileInputSource::read(buffer, length, offset);
    // The last error is cleared so the exception carries the error from mapping rather than an
    // older one.
    SetLastError(0);
    if (!view_.map(offset, length)) throw Exception(fileName(), GetLastError());
    std::copy_n(view_.data(), length, buffer);
    return true;
}

void MicrosoftOutlookBackupItem::PSTFileSource::close() {
    view_.close();
    mapped_ = false;
    FileInputSource::close();
}

bool MicrosoftOutlookBackupItem::PSTFileSource::probe() {
    try {
        if (!isOpen()) {
            // A failed tryOpen means the file is not readable yet, without an exception.
            if (!tryOpen()) return false;
            mapWhenLocked();
        }
        const uint64_t size = FileInputSource::getSize();
        if (size == 0) return true;
        std::vector<BYTE> head(static_cast<size_t>(std::min(size, kProbeBytes)));
        if (!read(head.data(), head.size(), 0)) return false;
        // Readable when the head read succeeded and the file is either mapped or not locked by
        // another handle.
        return mapped_ || canLockWhole();
    } catch (const BackupInputSource::Exception& error) {
        trace(u"[PSTFileSource::probe] exception %s", error.text);
        return false;
    }
}
CString MicrosoftOutlookBackupItem::makeItemPath() const {
    // The item path followed by each folder name after a '|', for example "///O/|Inbox|Sent".
    CString result = kItemPath;
    for (const MailFolderEntry& entry : folders) result += u"|" + entry.name;
    return result;
}

}  // namespace Outlook
