// The mail item's backup run: the walk over the selected identities and
// folders, the visitors that store or only look for new messages, and the
// run's data file.
#include "OEBackupItem2.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MailIdentities.h"
#include "MessageHeader.h"
#include "OEChangeMonitor.h"
#include "StoreNamespace.h"
#include "backup/BackupStorageInfo.h"
#include "backup/FileInputSource.h"
#include "backup/FileOutputTarget.h"
#include "backup/OSerializer.h"
#include "backup/ProgressInfo.h"
#include "operations/BackupOperation.h"
#include "shared/EasyException.h"
#include "shared/File.h"
#include "shared/MailClientMessageId.h"
#include "shared/StringUtils.h"
#include "shared/TempFiles.h"
#include "xml/LangDictionary.h"

namespace OutlookX {
namespace {

constexpr ULONG kPieceBytes = 0x8000;
// The header's size field is 32 bits: a larger message could not be read back.
constexpr uint64_t kLargestMessage = UINT32_MAX;

CString subjectOf(const MESSAGEPROPS& props) {
    return props.pszSubject ? CString::fromUtf8(props.pszSubject) : CString();
}

// The path length in UTF-16 units, the path's UTF-16LE text and the header.
std::string entryHead(const OEFolderPath& path, MessageHeader header) {
    const CString text = path.ToString();
    std::string bytes;
    OSerializer out(bytes);
    DWORD units = static_cast<DWORD>(text.str().size());
    out.ioInt(units);
    for (const char16_t unit : text.str()) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    header.serialize(out);
    return bytes;
}

// Deletes the run's temporary file unless it was handed to the store.
class TempFileGuard {
public:
    explicit TempFileGuard(CString file) : file_(std::move(file)) {}
    ~TempFileGuard() {
        if (!file_.IsEmpty()) Util::File::Remove(file_, true);
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    void release() { file_ = CString(); }

private:
    CString file_;
};

}  // namespace

// What both runs are told besides the folders and messages they walk: the
// parts of the selection the walk could not reach, each named by the run,
// since nothing stored for them says they are not backed up any more.
class OEBackupItem2::RunVisitor : public StoreNamespace::Visitor {
public:
    void IdentityNotOpened(const CString& userName) {
        unopened_.insert(userName);
        report(userName, CLangDictionary::Translate(u"ErrMailIdentityNotOpened"));
    }
    // The selected folders the walk did not come across in an opened store.
    void ReportMissing(const std::set<OEFolderPath>& selected) {
        for (const OEFolderPath& folder : selected)
            if (folder.Components().size() > 1 && !found_.count(folder) && !unopened_.count(folder.GetFirstComponent()))
                report(folder.GetDisplayPath(), CLangDictionary::Translate(u"MsgItemMissing"));
    }

protected:
    ~RunVisitor() = default;
    void found(const OEFolderPath& folder) { found_.insert(folder); }
    virtual void report(const CString& name, const CString& text) = 0;

private:
    std::set<OEFolderPath> found_;
    std::set<CString, CString_LessNoCase> unopened_;
};

// Writes the new messages of the selected folders into the data file.
class OEBackupItem2::BackupVisitor final : public RunVisitor {
public:
    BackupVisitor(OEBackupItem2& item, const MessageMap& previous, FileOutputTarget& output, BackupOperation* operation)
        : selected_(item.selectedFolders),
          previous_(previous),
          stored_(item.storedFolders),
          run_(*item.runMap),
          output_(output),
          operation_(operation),
          buffer_(kPieceBytes) {}

    int written() const { return written_; }

    bool VisitFolder(StoreNamespace* store, const OEFolderPath& path, const CString&, STOREFOLDERID id) override {
        // Selecting a folder does not select its subfolders, but they may
        // hold selected folders of their own.
        if (selected_.count(path)) {
            found(path);
            stored_.insert(path);
            if (!store->EnumMessages(*this, id, const_cast<OEFolderPath*>(&path), true))
                log(path.GetDisplayPath(), CLangDictionary::Translate(u"ErrMailFolderNotListed"));
        }
        store->EnumSubFolders(*this, id, path);
        return true;
    }

    bool VisitMessage(StoreNamespace*, const MESSAGEPROPS& props, IStoreFolder* folder, void* caller) override {
        const OEFolderPath& path = *static_cast<const OEFolderPath*>(caller);
        MessageHeader header;
        try {
            header.key = OEStore::MakeMessageKey(folder, props.dwMessageId);
        } catch (const std::runtime_error&) {
            // Ending the run here would fail every later run on this message.
            return skip(path, props, u"ErrMailMessageNotRead");
        }
        if (previous_.Contains(path, header.key) || run_.Contains(path, header.key)) return true;
        CComPtr<IStream> stream;
        if (FAILED(folder->OpenMessage(props.dwMessageId, IID_IStream, reinterpret_cast<void**>(&stream))) || !stream)
            return skip(path, props, u"ErrMailMessageNotRead");
        STATSTG stat{};
        if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return skip(path, props, u"ErrMailMessageNotRead");
        if (stat.cbSize.QuadPart > kLargestMessage) return skip(path, props, u"ErrMailMessageTooLarge");
        header.flags = props.dwState;
        header.size = static_cast<uint32_t>(stat.cbSize.QuadPart);
        const std::string head = entryHead(path, header);
        put(head.data(), head.size());
        copy(*stream, header.size);
        run_.Add(path, header.key);
        ++written_;
        return true;
    }

private:
    void report(const CString& name, const CString& text) override { log(name, text); }

    bool skip(const OEFolderPath& path, const MESSAGEPROPS& props, const char16_t* key) {
        log(path.GetDisplayPath(), FormatString(CLangDictionary::Translate(key), subjectOf(props)));
        return true;
    }

    void log(const CString& name, const CString& text) {
        if (operation_) operation_->logError(name, text);
    }

    void copy(IStream& stream, uint32_t size) {
        for (uint32_t left = size; left > 0;) {
            const ULONG wanted = std::min<uint32_t>(left, kPieceBytes);
            ULONG read = 0;
            if (FAILED(stream.Read(buffer_.data(), wanted, &read)) || read != wanted)
                throw CEasyException(u"ErrReadingMessageData", true);
            put(buffer_.data(), read);
            left -= read;
        }
    }

    void put(const void* bytes, size_t count) {
        bool written = false;
        try {
            written = output_.write(static_cast<const BYTE*>(bytes), count);
        } catch (const BackupOutputTarget::Exception&) {
        }
        if (!written) throw CEasyException(u"MsgErrorMailTempFile", true);
    }

    const std::set<OEFolderPath>& selected_;
    const MessageMap& previous_;
    std::set<OEFolderPath>& stored_;
    MessageMap& run_;
    FileOutputTarget& output_;
    BackupOperation* operation_;
    int written_ = 0;
    std::vector<BYTE> buffer_;
};

// Ends the walk at the first message of a selected folder that no stored
// map lists there.
class OEBackupItem2::UpdateVisitor final : public RunVisitor {
public:
    UpdateVisitor(const std::set<OEFolderPath>& selected, const MessageMap& previous)
        : selected_(selected), previous_(previous) {}

    bool changed() const { return changed_; }

    // What the walk could not reach, for a run that stores nothing: a run
    // that does names it itself.
    void Flush(BackupOperation* operation) const {
        if (!operation) return;
        for (const auto& [name, text] : reports_) operation->logError(name, text);
    }

    bool VisitFolder(StoreNamespace* store, const OEFolderPath& path, const CString&, STOREFOLDERID id) override {
        if (changed_) return false;
        if (selected_.count(path)) {
            found(path);
            // A walk broken off at the first new message is no failure.
            if (!store->EnumMessages(*this, id, const_cast<OEFolderPath*>(&path), true) && !changed_)
                report(path.GetDisplayPath(), CLangDictionary::Translate(u"ErrMailFolderNotListed"));
        }
        return store->EnumSubFolders(*this, id, path);
    }

    bool VisitMessage(StoreNamespace*, const MESSAGEPROPS& props, IStoreFolder* folder, void* caller) override {
        if (changed_) return false;
        try {
            const OEStore::MessageKey key = OEStore::MakeMessageKey(folder, props.dwMessageId);
            if (previous_.Contains(*static_cast<const OEFolderPath*>(caller), key)) return true;
        } catch (const std::exception&) {
            // The backup could not store such a message either.
            return true;
        }
        changed_ = true;
        return false;
    }

private:
    // Nothing found there is no change.
    void report(const CString& name, const CString& text) override { reports_.emplace_back(name, text); }

    const std::set<OEFolderPath>& selected_;
    const MessageMap& previous_;
    bool changed_ = false;
    std::vector<std::pair<CString, CString>> reports_;
};

bool OEBackupItem2::VisitStore(RunVisitor& visitor) {
    if (ProgressInfo* progress = storage ? storage->getCurrentOperation() : nullptr)
        progress->setProgress(0, CLangDictionary::Translate(u"MsgScanningItem"),
                              CLangDictionary::Translate(MapMessageIdForMailClient(u"MsgOutlookExpressFolders")));
    std::set<CString, CString_LessNoCase> names;
    CollectFirstComponents(selectedFolders, names);
    std::vector<CString> ids, userNames;
    if (!EnumIdentities(ids, userNames)) {
        for (const CString& name : names) visitor.IdentityNotOpened(name);
        return false;
    }
    for (size_t i = 0; i < ids.size(); ++i)
        if (names.count(userNames[i]) && !BackupIdentity(visitor, ids[i], userNames[i])) return false;
    visitor.ReportMissing(selectedFolders);
    return true;
}

bool OEBackupItem2::BackupIdentity(RunVisitor& visitor, const CString& id, const CString& userName) {
    StoreNamespace store;
    if (FAILED(store.InitIdentity(id))) {
        visitor.IdentityNotOpened(userName);
        return true;
    }
    OEFolderPath root;
    root.Append(userName);
    return store.EnumSubFolders(visitor, FOLDERID_ROOT, root);
}

void OEBackupItem2::backup(BackupOperation* operation, iterator record) {
    const OEChangeMonitorRestart paused;
    MessageMap previous;
    const int runs = CollectMessageMaps(previous, record);
    runMap = std::make_unique<MessageMap>();
    runMap->SetName(int64ToString(runs + 1));

    const CString file = Util::GetTempFileName(u"OE");
    TempFileGuard guard(file);
    int written = 0;
    {
        FileOutputTarget output(file, u"Outlook Express data", true);
        BackupVisitor visitor(*this, previous, output, operation);
        VisitStore(visitor);
        try {
            output.close();
        } catch (const BackupOutputTarget::Exception&) {
            throw CEasyException(u"MsgErrorMailTempFile", true);
        }
        written = visitor.written();
    }
    if (written > 0) {
        auto source = std::make_shared<TempFileInputSource>(file, u"Outlook Express Data");
        guard.release();
        runChunk.reset(operation->addChunk(std::move(source)));
        // A skipped chunk stores nothing: the next run takes the messages.
        if (!runChunk) runMap.reset();
    }
    if (accountsItem) backupAccounts(operation, record);
}

// The run's chunk is in the store's hands and only this item keeps it: a
// failed accounts step must not end the item, or the store would read the
// freed chunk. The accounts record stays as it was and the next run tries
// again; the messages are stored.
void OEBackupItem2::backupAccounts(BackupOperation* operation, iterator record) {
    try {
        accountsItem->backup(operation, FindChildRecord(record, GetAccountsItemType()));
    } catch (const CEasyException& error) {
        accountsFailed_ = true;
        operation->logError(CLangDictionary::Translate(MapMessageIdForMailClient(u"MsgOutlookExpressAccountsItemName")),
                            error.GetText(true));
    }
}

bool OEBackupItem2::update(iterator record) {
    const OEChangeMonitorRestart paused;
    if (legacy) return true;
    if (accountsItem && accountsItem->update(FindChildRecord(record, GetAccountsItemType()))) return true;
    MessageMap previous;
    if (CollectMessageMaps(previous, record) == 0) return true;
    UpdateVisitor visitor(selectedFolders, previous);
    VisitStore(visitor);
    if (visitor.changed()) return true;
    visitor.Flush(storage ? dynamic_cast<BackupOperation*>(storage->getCurrentOperation()) : nullptr);
    return false;
}

}  // namespace OutlookX
