/*
 * Restores messages in two calls each: PrepareRestoreMessage maps the saved folder path to a live
 * identity, opens that identity's store and the folder (created when missing) and decides from the
 * folder's key set whether the message is new; RestoreMessage then streams the bytes into that
 * folder and commits them. Between calls the restorer keeps the open store, the current folder and
 * its path, the keys of the messages in it, and the redirections of paths whose identity is gone,
 * so consecutive messages of one folder read the folder only once. Every failure throws
 * CEasyException.
 */
#include "OERestorer.h"

#include <memory>
#include <stdexcept>

#include "shared/EasyException.h"
#include "shared/Trace.h"

namespace OutlookX {

namespace {

// Failure texts stay untranslated: they go to the log as they stand.
[[noreturn]] void fail(const CString& text) {
    throw CEasyException(text, false);
}

[[noreturn]] void failWith(const char16_t* format, const CString& detail) {
    throw CEasyException(format, detail, false);
}

// Formats the code as unsigned so a failure code shows as eight hex digits, e.g. 0x80004005, not
// as a negative number.
CString hex(HRESULT result) {
    return FormatString(u"0x%X", static_cast<unsigned>(result));
}

}  // namespace

bool OERestorer::MessageIDCollectVisitor::VisitMessage(StoreNamespace*, const MESSAGEPROPS& props, IStoreFolder* folder,
                                                       void*) {
    try {
        keys_.insert(OEStore::MakeMessageKey(folder, props.dwMessageId));
    } catch (const std::runtime_error& e) {
        trace(u"[ OERestorer::MessageIDCollectVisitor::VisitMessage ] <warning> message %u left out: %s",
              static_cast<unsigned>(props.dwMessageId), e.what());
    }
    // True for every message, skipped or not, so one bad message does not end the walk over the
    // rest.
    return true;
}

// Order matters: the identity decides the store, and opening another store clears the current
// folder, so the folder is compared and opened only after the store is settled.
bool OERestorer::PrepareRestoreMessage(const MessageHeader& header, const OEFolderPath& path) {
    CString identity;
    const OEFolderPath target = resolveIdentity(path, identity);
    openStore(identity);
    if (target != currentPath_) openFolder(target);
    // The key is recorded here, before RestoreMessage writes the message, so a second message with
    // the same key in this batch is refused too: for two such messages the first call gives true,
    // the second false.
    return keys_.insert(header.key).second;
}

// Redirections are kept under the original path, so each missing identity is resolved once; e.g.
// "Old/Inbox", with "Old" unknown and the default identity named "Main", becomes "Main/Inbox" and
// later messages of "Old/Inbox" go there directly.
OEFolderPath OERestorer::resolveIdentity(const OEFolderPath& path, CString& identity) {
    const auto redirected = redirections_.find(path);
    const OEFolderPath& wanted = redirected != redirections_.end() ? redirected->second : path;
    const CString userName = wanted.GetFirstComponent();
    if (const auto found = identities_->find(userName); found != identities_->end()) {
        identity = found->second;
        return wanted;
    }
    CString defaultName;
    // GetDefaultIdentity fills both the default identity's id, used to open its store, and its
    // name, used as the first folder component.
    if (!GetDefaultIdentity(identity, defaultName))
        failWith(
            u"[OERestorer::PrepareRestoreMessage] <error> Not found identity: {%s} and not found default "
            u"identity",
            userName);
    OEFolderPath moved;
    moved.Append(defaultName);
    const std::vector<CString>& components = wanted.Components();
    // Starts at 1 to drop the lost identity's name and keep the folder names below it.
    for (size_t i = 1; i < components.size(); ++i) moved.Append(components[i]);
    redirections_[path] = moved;
    return moved;
}

void OERestorer::openStore(const CString& identity) {
    // The same identity reuses the store with its current folder and keys; a different one drops
    // the folder first, since it belongs to the old store.
    if (store_ && store_->GetIdentityId() == identity) return;
    currentPath_.Clear();
    currentFolder_.Release();
    store_ = std::make_shared<StoreNamespace>();
    if (FAILED(store_->InitIdentity(identity)))
        fail(u"[OERestorer::PrepareRestoreMessage] <error> Can't initialize IStoreNamespace");
}

void OERestorer::openFolder(const OEFolderPath& path) {
    // Cleared before reading, so whatever readFolder throws, no folder of another path stays
    // current with the wrong keys.
    currentPath_.Clear();
    currentFolder_.Release();
    keys_.clear();
    try {
        readFolder(path);
    } catch (...) {
        // A folder half opened is none: its keys may be incomplete, and the
        // next message of the same path must try again.
        currentFolder_.Release();
        keys_.clear();
        throw;
    }
    currentPath_ = path;
}

void OERestorer::readFolder(const OEFolderPath& path) {
    if (!store_->OpenFolderByPath(path, currentFolder_)) {
        // A folder made just now holds no messages, so the key set stays empty and the property
        // read is skipped.
        if (!store_->CreateFolderPath(path, std::addressof(currentFolder_)))
            failWith(u"[OERestorer::PrepareRestoreMessage] <error> Can't create folder for path: %s",
                     path.GetDisplayPath());
        return;
    }
    FOLDERPROPS props;
    // The size field is set before the call, as the store's property structures require.
    props.cbSize = sizeof(FOLDERPROPS);
    if (const HRESULT result = currentFolder_->GetFolderProperties(0, &props); FAILED(result))
        fail(FormatString(u"[OERestorer::PrepareRestoreMessage] <error> Can't get properties for folder (0x%X)",
                          static_cast<unsigned>(result)));
    // An empty folder has no keys to collect, so the enumeration is skipped.
    if (props.cMessage == 0) return;
    MessageIDCollectVisitor collect(keys_);
    // The visitor writes straight into keys_ through its reference, so the keys are in place once
    // the walk returns.
    if (!store_->EnumMessages(collect, props.dwFolderId, nullptr, true))
        failWith(u"[OERestorer::PrepareRestoreMessage] <error> Can't get messages from folder: %s",
                 path.GetDisplayPath());
}

void OERestorer::RestoreMessage(const MessageHeader& header, const void* bytes) {
    if (!currentFolder_) fail(u"[OERestorer::RestoreMessage] <error> No folder to restore into");
    CComPtr<IStream> stream;
    MESSAGEID id = 0;
    // The id returned with the stream is needed again by CommitStream to place the message.
    if (const HRESULT result = currentFolder_->CreateStream(nullptr, 0, &stream, &id); FAILED(result))
        failWith(u"[OERestorer::RestoreMessage] <error> Can't create stream (%s)", hex(result));
    ULONG written = 0;
    if (const HRESULT result = stream->Write(bytes, header.size, &written); FAILED(result))
        fail(FormatString(u"[OERestorer::RestoreMessage] <error> Can't write message data to stream (0x%X)",
                          static_cast<unsigned>(result)));
    // Released uncommitted, the stream leaves nothing in the store.
    if (written != header.size)
        fail(FormatString(u"[OERestorer::RestoreMessage] <error> Short write to stream (%u of %u bytes)",
                          static_cast<unsigned>(written), static_cast<unsigned>(header.size)));
    // Only a full write reaches this point; the commit stores the message with the flags saved in
    // its header.
    if (const HRESULT result = currentFolder_->CommitStream(nullptr, 0, header.flags, stream, id, nullptr);
        FAILED(result))
        fail(FormatString(u"[OERestorer::RestoreMessage] <error> Can't commit stream (0x%X)",
                          static_cast<unsigned>(result)));
}

}  // namespace OutlookX
