// The objects behind the store interfaces (StoreInterfaces.h).
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "platform/com/ComObject.h"
#include "platform/errors/Faults.h"
#include "platform/mail/oestore/MailClientConfig.h"
#include "platform/mail/oestore/MessageHeaders.h"
#include "platform/mail/oestore/Store.h"
#include "platform/mail/oestore/StoreCounters.h"
#include "platform/mail/oestore/StoreInterfaces.h"
#include "platform/mail/oestore/StoreNotifications.h"
#include "platform/messages/ThreadMessages.h"

namespace platform::oestore {
namespace {

using com::ComImpl;

// Several kinds share a result: NotFound and InvalidArgument both give E_INVALIDARG, and TooLarge
// and Full both give STG_E_MEDIUMFULL. Io, and any kind not listed, end in E_FAIL.
HRESULT resultOf(const StoreError& error) {
    switch (error.kind()) {
        case StoreError::Kind::Busy:
            return STG_E_LOCKVIOLATION;
        case StoreError::Kind::Damaged:
            return STG_E_DOCFILECORRUPT;
        case StoreError::Kind::NotFound:
        case StoreError::Kind::InvalidArgument:
            return E_INVALIDARG;
        case StoreError::Kind::NameTaken:
            return STG_E_FILEALREADYEXISTS;
        case StoreError::Kind::TooLarge:
        case StoreError::Kind::Full:
            return STG_E_MEDIUMFULL;
        case StoreError::Kind::Io:
            break;
    }
    return E_FAIL;
}

// Runs the store work of a call; its failures become the call's result.
template <typename Work>
HRESULT guarded(Work work) {
    // Only StoreError and bad_alloc are caught; any other exception leaves the COM call. The
    // work's own result passes through unchanged, so S_FALSE or MIME_E_NOT_FOUND reach the caller
    // as returned.
    try {
        return work();
    } catch (const StoreError& error) {
        return resultOf(error);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// What every call asks first: its fault point, then the object's thread.
HRESULT enter(const char* point, HRESULT thread) {
    // checkThread() is evaluated by the caller before this runs, but an armed fault point wins
    // over it. Callers return on anything other than S_OK, so a success code other than S_OK from
    // the thread check also ends the call.
    if (const HRESULT armed = faults::check(point); armed != S_OK) return armed;
    return thread;
}

// Strings handed out are freed the way PropVariantClear frees them.
char* copyString(const std::string& text) {
    char* copy = propVariantString(text.data(), text.size());
    // Throwing lets guarded turn a failed allocation into E_OUTOFMEMORY.
    if (!copy) throw std::bad_alloc();
    return copy;
}

// Snapshots handed out as HENUMSTORE: never-reused numbers per object, so a
// closed handle or another object's handle names nothing. Walks left open
// stay counted until their object goes.
template <typename Row>
class Enumerations {
public:
    // The rows are a copy taken when the walk opened; next indexes the row to hand out next.
    struct Walk {
        std::vector<Row> rows;
        size_t next = 0;
    };

    Enumerations() = default;
    // Walks never closed are taken off the process-wide count here, keeping it balanced.
    ~Enumerations() { storeCounters().openEnumerations -= static_cast<long>(walks_.size()); }
    Enumerations(const Enumerations&) = delete;
    Enumerations& operator=(const Enumerations&) = delete;

    HENUMSTORE open(std::vector<Row> rows) {
        // Pre-increment makes the first handle 1, so no handle is ever null. last_ only grows, so
        // a closed handle's number is never given out again by this object.
        const uintptr_t handle = ++last_;
        walks_[handle] = Walk{std::move(rows), 0};
        ++storeCounters().openEnumerations;
        return reinterpret_cast<HENUMSTORE>(handle);
    }
    Walk* find(HENUMSTORE handle) {
        const auto it = walks_.find(reinterpret_cast<uintptr_t>(handle));
        // The pointer stays valid while other walks open or close, because std::map does not move
        // its nodes, but it is lost once this walk is closed.
        return it == walks_.end() ? nullptr : &it->second;
    }
    const std::map<uintptr_t, Walk>& all() const { return walks_; }
    bool close(HENUMSTORE handle) {
        // An unknown or already-closed handle erases nothing and leaves the counter alone.
        if (walks_.erase(reinterpret_cast<uintptr_t>(handle)) != 1) return false;
        --storeCounters().openEnumerations;
        return true;
    }

private:
    uintptr_t last_ = 0;
    std::map<uintptr_t, Walk> walks_;
};

// A message read through OpenMessage, as IID_IStream: the file opened there,
// read as the caller reads.
class ReadStream final : public ComImpl<IStream> {
public:
    explicit ReadStream(MessageFile file) : file_(std::move(file)) {}

    HRESULT Read(void* buffer, ULONG size, ULONG* done) override {
        // Zeroing first means every early return reports no bytes read.
        if (done) *done = 0;
        const faults::Transfer transfer = faults::checkTransfer("IStream.Read");
        // A fault with a cut point still reads up to the cut and then returns its result; one
        // without a cut ends the call here.
        if (transfer.result != S_OK && !transfer.cut) return transfer.result;
        if (const HRESULT thread = checkThread(); FAILED(thread)) return thread;
        if (!buffer && size) return STG_E_INVALIDPOINTER;
        uint64_t end = std::min<uint64_t>(position_ + size, file_.size());
        // The cut caps the stream offset read up to, but never below position_, so n cannot go
        // negative. Example: position 100, size 50, file 120, cut 110 gives min(150,120)=120, then
        // min(120,110)=110, so n=10. At end of file n is 0 and the call returns S_OK.
        if (transfer.cut) end = std::min<uint64_t>(end, std::max<uint64_t>(*transfer.cut, position_));
        const auto n = static_cast<ULONG>(end - position_);
        return guarded([&] {
            // position_ moves only after the read succeeds, so a throwing read leaves the position
            // and *done unchanged.
            file_.read(position_, buffer, n);
            position_ += n;
            if (done) *done = n;
            return transfer.result;
        });
    }
    HRESULT Write(const void*, ULONG, ULONG* done) override {
        if (done) *done = 0;
        if (const HRESULT hr = enter("IStream.Write", checkThread()); hr != S_OK) return hr;
        // The stream is read-only; the fault point and thread are still checked first so tests see
        // the same order as for other calls.
        return STG_E_ACCESSDENIED;
    }
    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (const HRESULT hr = enter("IStream.Stat", checkThread()); hr != S_OK) return hr;
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = file_.size();
        return S_OK;
    }

private:
    const MessageFile file_;
    uint64_t position_ = 0;
};

// The stream CreateStream hands out: the bytes stay here until CommitStream,
// so a stream released without one leaves nothing in the store.
class WriteStream final : public ComImpl<IStream> {
public:
    // Holding the Store keeps it alive until commit, even if the namespace is initialized again
    // meanwhile.
    WriteStream(std::shared_ptr<Store> store, uint32_t folder, uint32_t id)
        : store_(std::move(store)), folder_(folder), id_(id) {}

    HRESULT Read(void*, ULONG, ULONG* done) override {
        if (done) *done = 0;
        if (const HRESULT hr = enter("IStream.Read", checkThread()); hr != S_OK) return hr;
        return STG_E_ACCESSDENIED;
    }
    HRESULT Write(const void* buffer, ULONG size, ULONG* done) override {
        if (done) *done = 0;
        const faults::Transfer transfer = faults::checkTransfer("IStream.Write");
        if (transfer.result != S_OK && !transfer.cut) return transfer.result;
        if (const HRESULT thread = checkThread(); FAILED(thread)) return thread;
        if (!buffer && size) return STG_E_INVALIDPOINTER;
        // A committed stream refuses further bytes, since its content has already gone to the
        // store.
        if (committed_) return STG_E_ACCESSDENIED;
        uint64_t n = size;
        // The cut caps the total buffered bytes. Example: 80 bytes buffered, cut 100, size 50
        // gives n = 100 - 80 = 20; a cut at or below 80 gives 0.
        if (transfer.cut) n = std::min<uint64_t>(n, *transfer.cut > bytes_.size() ? *transfer.cut - bytes_.size() : 0);
        // A message of 4 GiB or more cannot be stored.
        if (bytes_.size() + n > UINT32_MAX) return STG_E_MEDIUMFULL;
        return guarded([&] {
            // If the append throws bad_alloc, nothing is added and *done stays 0.
            bytes_.append(static_cast<const char*>(buffer), n);
            if (done) *done = static_cast<ULONG>(n);
            return transfer.result;
        });
    }
    HRESULT Stat(STATSTG* stat, DWORD) override {
        if (const HRESULT hr = enter("IStream.Stat", checkThread()); hr != S_OK) return hr;
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = bytes_.size();
        return S_OK;
    }

    bool isFor(const Store* store, uint32_t folder, uint32_t id) const {
        // A committed stream matches nothing, so a second CommitStream with it fails with
        // E_INVALIDARG.
        return store_.get() == store && folder_ == folder && id_ == id && !committed_;
    }
    void commit(uint32_t flags) {
        // committed_ is set only after commitMessage returns. If the store throws, the bytes stay
        // and the same stream can be committed again.
        store_->commitMessage(folder_, id_, bytes_, flags);
        committed_ = true;
        // Clearing frees the buffer once the store has it; Stat then reports size 0.
        bytes_.clear();
    }

private:
    std::shared_ptr<Store> store_;
    const uint32_t folder_;
    const uint32_t id_;
    std::string bytes_;
    bool committed_ = false;
};

// Holds only the message's head: every field it answers for is there.
class MimeMessage final : public ComImpl<IMimeMessage> {
public:
    explicit MimeMessage(std::string head) : head_(std::move(head)) {}

    HRESULT GetProp(const char* name, DWORD, PROPVARIANT* value) override {
        if (const HRESULT hr = enter("IMimeMessage.GetProp", checkThread()); hr != S_OK) return hr;
        if (!name || !value) return E_INVALIDARG;
        // The caller must set vt to VT_LPSTR beforehand. Only pszVal is filled; the flags argument
        // is ignored.
        if (value->vt != VT_LPSTR) return E_INVALIDARG;
        return guarded([&] {
            const std::optional<std::string> field = headerField(head_, name);
            // A header without the field gives MIME_E_NOT_FOUND with *value untouched.
            if (!field) return MIME_E_NOT_FOUND;
            value->pszVal = copyString(*field);
            return S_OK;
        });
    }

private:
    const std::string head_;
};

void fillFolderProps(const Store& store, const FolderRow& folder, FOLDERPROPS& props) {
    // The caller's cbSize survives the zeroing; every other field starts at zero.
    const DWORD size = props.cbSize;
    props = FOLDERPROPS{};
    props.cbSize = size;
    props.dwFolderId = folder.id;
    // Copying at most CCHMAX_FOLDER_NAME - 1 bytes leaves the zeroed last byte as the terminator.
    const size_t length = std::min(folder.name.size(), CCHMAX_FOLDER_NAME - 1);
    memcpy(props.szName, folder.name.data(), length);
    // A folder deleted since the walk began keeps its place with no content.
    try {
        props.cSubFolders = static_cast<INT>(store.subfolders(folder.id).size());
        // Counts come from the message table as it is now, read again on every call.
        for (const MessageRow& row : store.messages(folder.id)) {
            ++props.cMessage;
            if (row.flags & MSG_UNREAD) ++props.cUnread;
        }
    } catch (const StoreError& error) {
        // Only NotFound is absorbed here; other kinds reach the caller's guarded.
        if (error.kind() != StoreError::Kind::NotFound) throw;
    }
}

// Each folder object keeps its own walks, so a HENUMSTORE from one StoreFolder means nothing to
// another.
class StoreFolder final : public ComImpl<IStoreFolder> {
public:
    StoreFolder(std::shared_ptr<Store> store, uint32_t id) : store_(std::move(store)), id_(id) {}

    HRESULT GetFolderProperties(DWORD, FOLDERPROPS* props) override {
        if (const HRESULT hr = enter("IStoreFolder.GetFolderProperties", checkThread()); hr != S_OK) return hr;
        if (!props || props->cbSize != sizeof(FOLDERPROPS)) return E_INVALIDARG;
        return guarded([&] {
            // The folder row is looked up anew, so a folder deleted since OpenFolder makes this
            // call fail through guarded.
            fillFolderProps(*store_, store_->folder(id_), *props);
            return S_OK;
        });
    }

    HRESULT OpenMessage(MESSAGEID id, REFIID iid, void** object) override {
        if (const HRESULT hr = enter("IStoreFolder.OpenMessage", checkThread()); hr != S_OK) return hr;
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IStream && iid != IID_IMimeMessage) return E_NOINTERFACE;
        const char* asked =
            iid == IID_IStream ? "IStoreFolder.OpenMessage.IStream" : "IStoreFolder.OpenMessage.IMimeMessage";
        // A second, per-interface fault point lets a test fail one kind of open without the other.
        if (const HRESULT armed = faults::check(asked); armed != S_OK) return armed;
        return guarded([&] {
            // openFile prefers a row from an open walk over reading the folder's table.
            MessageFile file = openFile(id);
            if (iid == IID_IStream)
                *object = static_cast<IStream*>(new ReadStream(std::move(file)));
            else
                *object = static_cast<IMimeMessage*>(new MimeMessage(file.head()));
            return S_OK;
        });
    }

    HRESULT CreateStream(HBATCHLOCK, DWORD, IStream** stream, MESSAGEID* id) override {
        if (const HRESULT hr = enter("IStoreFolder.CreateStream", checkThread()); hr != S_OK) return hr;
        if (!stream || !id) return E_POINTER;
        *stream = nullptr;
        return guarded([&] {
            // The id is reserved when the stream is made, so *id is known before any byte is
            // written. The batch lock and flags are ignored.
            const uint32_t reserved = store_->reserveMessageId(id_);
            *stream = new WriteStream(store_, id_, reserved);
            *id = reserved;
            return S_OK;
        });
    }

    HRESULT CommitStream(HBATCHLOCK, DWORD, DWORD messageFlags, IStream* stream, MESSAGEID id,
                         IMimeMessage*) override {
        if (const HRESULT hr = enter("IStoreFolder.CommitStream", checkThread()); hr != S_OK) return hr;
        // dynamic_cast yields null for a null stream or one from another implementation. Both get
        // E_INVALIDARG, as does a stream for another Store, folder or id.
        auto* written = dynamic_cast<WriteStream*>(stream);
        if (!written || !written->isFor(store_.get(), id_, id)) return E_INVALIDARG;
        return guarded([&] {
            written->commit(messageFlags);
            return S_OK;
        });
    }

    HRESULT RegisterNotification(DWORD, HWND window) override {
        if (const HRESULT hr = enter("IStoreFolder.RegisterNotification", checkThread()); hr != S_OK) return hr;
        // Only message-only windows are accepted, as registerNotification requires.
        if (!isMessageWindow(window)) return E_INVALIDARG;
        return guarded([&] {
            registerNotification(store_->folderPath(id_), id_, window);
            return S_OK;
        });
    }

    HRESULT UnregisterNotification(DWORD, HWND window) override {
        if (const HRESULT hr = enter("IStoreFolder.UnregisterNotification", checkThread()); hr != S_OK) return hr;
        // Once the entry checks pass, the result is S_OK even for a window never registered.
        unregisterNotification(store_->folderPath(id_), window);
        return S_OK;
    }

    HRESULT GetFirstMessage(DWORD, DWORD, MESSAGEID first, MESSAGEPROPS* props, HENUMSTORE* enumeration) override {
        if (const HRESULT hr = enter("IStoreFolder.GetFirstMessage", checkThread()); hr != S_OK) return hr;
        if (!enumeration) return E_POINTER;
        *enumeration = nullptr;
        if (!props || props->cbSize != MESSAGEPROPS_SIZE) return E_INVALIDARG;
        return guarded([&] {
            std::vector<MessageRow> rows = store_->messages(id_);
            // Rows are in ascending id order, so erasing those below first starts the walk at
            // first or the next higher id. Example: ids 3, 5, 9 with first 4 give 5, 9.
            if (first != MESSAGEID_FIRST)
                std::erase_if(rows, [first](const MessageRow& row) { return row.id < first; });
            // An empty walk is never opened, so S_FALSE comes with a null handle.
            if (rows.empty()) return S_FALSE;
            const HENUMSTORE handle = walks_.open(std::move(rows));
            try {
                nextMessage(*walks_.find(handle), *props);
            } catch (...) {
                // Closing on failure keeps a failed first call from leaving a walk and its count
                // behind.
                walks_.close(handle);
                throw;
            }
            *enumeration = handle;
            return S_OK;
        });
    }

    HRESULT GetNextMessage(HENUMSTORE enumeration, DWORD, MESSAGEPROPS* props) override {
        if (const HRESULT hr = enter("IStoreFolder.GetNextMessage", checkThread()); hr != S_OK) return hr;
        auto* walk = walks_.find(enumeration);
        // An unknown or closed handle gives E_INVALIDARG. The walk's end gives S_FALSE from
        // nextMessage, and the walk stays open until GetMessageClose.
        if (!walk || !props || props->cbSize != MESSAGEPROPS_SIZE) return E_INVALIDARG;
        return guarded([&] { return nextMessage(*walk, *props); });
    }

    HRESULT GetMessageClose(HENUMSTORE enumeration) override {
        if (const HRESULT hr = enter("IStoreFolder.GetMessageClose", checkThread()); hr != S_OK) return hr;
        return walks_.close(enumeration) ? S_OK : E_INVALIDARG;
    }

    HRESULT FreeMessageProps(MESSAGEPROPS* props) override {
        if (const HRESULT hr = enter("IStoreFolder.FreeMessageProps", checkThread()); hr != S_OK) return hr;
        if (!props || props->cbSize != MESSAGEPROPS_SIZE) return E_INVALIDARG;
        // Each pointer is nulled after free, and free of null does nothing, so freeing the same
        // props twice is harmless.
        for (char** text : {&props->pszSubject, &props->pszDisplayTo, &props->pszDisplayFrom, &props->pszNormalSubject}) {
            free(*text);
            *text = nullptr;
        }
        ++storeCounters().messagePropsFreed;
        return S_OK;
    }

private:
    // The next message of a walk; a message deleted since the snapshot
    // still lists, with no subject.
    HRESULT nextMessage(Enumerations<MessageRow>::Walk& walk, MESSAGEPROPS& props) {
        // Running off the end leaves props as they were and returns S_FALSE.
        if (walk.next >= walk.rows.size()) return S_FALSE;
        const MessageRow& row = walk.rows[walk.next++];
        // The zeroing drops any strings from an earlier result, so the caller frees those with
        // FreeMessageProps before reusing props.
        props = MESSAGEPROPS{};
        props.cbSize = MESSAGEPROPS_SIZE;
        props.dwMessageId = row.id;
        props.dwState = row.flags;
        props.cbMessage = row.size;
        try {
            // A listed message with no file, or a head without Subject, still lists with a null
            // subject.
            if (const std::optional<MessageFile> file = store_->openListedMessage(id_, row))
                if (const auto subject = headerField(file->head(), "Subject")) props.pszSubject = copyString(*subject);
        } catch (const StoreError& error) {
            if (error.kind() != StoreError::Kind::NotFound) throw;
        }
        // Counted only when a row is actually handed out, not on S_FALSE.
        ++storeCounters().messagesDelivered;
        return S_OK;
    }

    // A message an open walk lists is opened from its row there, so keying
    // each message of a walk does not read the folder's table again.
    MessageFile openFile(MESSAGEID id) const {
        // lower_bound relies on each walk's rows staying in ascending id order; erase_if in
        // GetFirstMessage keeps that order. Walks are searched in handle order.
        for (const auto& [handle, walk] : walks_.all()) {
            const auto row =
                std::lower_bound(walk.rows.begin(), walk.rows.end(), id,
                                 [](const MessageRow& listed, MESSAGEID wanted) { return listed.id < wanted; });
            if (row == walk.rows.end() || row->id != id) continue;
            if (std::optional<MessageFile> file = store_->openListedMessage(id_, *row)) return std::move(*file);
            // A message an open walk lists but whose file is gone is NotFound; other walks are not
            // tried.
            throw StoreError(StoreError::Kind::NotFound, "no such message");
        }
        // A message no walk lists is opened through the folder's current table.
        return store_->openMessage(id_, id);
    }

    std::shared_ptr<Store> store_;
    const uint32_t id_;
    Enumerations<MessageRow> walks_;
};

class StoreNamespace final : public ComImpl<IStoreNamespace> {
public:
    HRESULT Initialize(HWND, DWORD) override {
        if (const HRESULT hr = enter("IStoreNamespace.Initialize", checkThread()); hr != S_OK) return hr;
        // The old store is dropped first, so a failed Initialize leaves the namespace
        // uninitialized. Later calls then get E_UNEXPECTED, while folders opened before keep their
        // own Store.
        store_.reset();
        std::string root;
        CString identity;
        if (const HRESULT hr = defaultIdentityStoreRoot(root, &identity); FAILED(hr)) return hr;
        // Counted per identity, so that a test sees whose store was opened.
        if (const HRESULT armed = faults::check("IStoreNamespace.Initialize." + identity.toUtf8()); armed != S_OK)
            return armed;
        return guarded([&] {
            // The Store constructor's failures become the result through guarded, leaving store_
            // null.
            store_ = std::make_shared<Store>(root);
            return S_OK;
        });
    }

    HRESULT OpenFolder(STOREFOLDERID id, DWORD, IStoreFolder** folder) override {
        if (const HRESULT hr = enter("IStoreNamespace.OpenFolder", checkThread()); hr != S_OK) return hr;
        if (!folder) return E_POINTER;
        *folder = nullptr;
        if (!store_) return E_UNEXPECTED;
        return guarded([&] {
            // The lookup only checks that the folder exists; its result is not kept.
            store_->folder(id);
            *folder = new StoreFolder(store_, id);
            return S_OK;
        });
    }

    HRESULT CreateFolder(STOREFOLDERID parent, const char* name, DWORD, STOREFOLDERID* id) override {
        if (const HRESULT hr = enter("IStoreNamespace.CreateFolder", checkThread()); hr != S_OK) return hr;
        if (!name) return E_INVALIDARG;
        if (!store_) return E_UNEXPECTED;
        return guarded([&] {
            const uint32_t made = store_->createFolder(parent, name);
            // The new id is written only when the caller passed somewhere to put it.
            if (id) *id = made;
            return S_OK;
        });
    }

    HRESULT GetFirstSubFolder(STOREFOLDERID id, FOLDERPROPS* props, HENUMSTORE* enumeration) override {
        if (const HRESULT hr = enter("IStoreNamespace.GetFirstSubFolder", checkThread()); hr != S_OK) return hr;
        if (!enumeration) return E_POINTER;
        *enumeration = nullptr;
        if (!props || props->cbSize != sizeof(FOLDERPROPS)) return E_INVALIDARG;
        if (!store_) return E_UNEXPECTED;
        return guarded([&] {
            std::vector<FolderRow> rows = store_->subfolders(id);
            // No subfolders gives S_FALSE with a null handle and no walk opened.
            if (rows.empty()) return S_FALSE;
            const HENUMSTORE handle = walks_.open(std::move(rows));
            nextFolder(*walks_.find(handle), *props);
            *enumeration = handle;
            return S_OK;
        });
    }

    HRESULT GetNextSubFolder(HENUMSTORE enumeration, FOLDERPROPS* props) override {
        if (const HRESULT hr = enter("IStoreNamespace.GetNextSubFolder", checkThread()); hr != S_OK) return hr;
        auto* walk = walks_.find(enumeration);
        if (!walk || !props || props->cbSize != sizeof(FOLDERPROPS)) return E_INVALIDARG;
        // Initialize can drop the store after a walk was opened, so the check is repeated here.
        if (!store_) return E_UNEXPECTED;
        return guarded([&] { return nextFolder(*walk, *props); });
    }

    HRESULT GetSubFolderClose(HENUMSTORE enumeration) override {
        if (const HRESULT hr = enter("IStoreNamespace.GetSubFolderClose", checkThread()); hr != S_OK) return hr;
        return walks_.close(enumeration) ? S_OK : E_INVALIDARG;
    }

private:
    HRESULT nextFolder(Enumerations<FolderRow>::Walk& walk, FOLDERPROPS& props) {
        if (walk.next >= walk.rows.size()) return S_FALSE;
        // Names come from the snapshot, while the counts in fillFolderProps are read live for each
        // row.
        fillFolderProps(*store_, walk.rows[walk.next++], props);
        return S_OK;
    }

    std::shared_ptr<Store> store_;
    Enumerations<FolderRow> walks_;
};

}  // namespace

StoreCounters& storeCounters() {
    // One set of counters per process, made on first use and shared by every object in this file.
    static StoreCounters counters;
    return counters;
}

com::ClassFactory storeNamespaceFactory() {
    return [](IUnknown** object) {
        *object = static_cast<IStoreNamespace*>(new (std::nothrow) StoreNamespace());
        return *object ? S_OK : E_OUTOFMEMORY;
    };
}

}  // namespace platform::oestore
