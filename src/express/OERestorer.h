#pragma once
// Writes messages back into the mail client's store, one after another:
// each into the folder it came from, in its identity's store or, when that
// identity is gone, in the default identity's folder of the same names, and
// only when the folder does not hold a message of the same key yet. One
// restorer serves one batch on one thread; consecutive messages of a folder
// reuse the open store, folder and key set.
#include <map>
#include <memory>
#include <set>

#include "MailIdentities.h"
#include "MessageHeader.h"
#include "MessageKey.h"
#include "StoreNamespace.h"
#include "shared/OEFolderPath.h"

namespace OutlookX {

class OERestorer {
public:
    // Fills a key set with the keys of the walked messages.
    class MessageIDCollectVisitor : public StoreNamespace::Visitor {
    public:
        explicit MessageIDCollectVisitor(std::set<OEStore::MessageKey>& keys) : keys_(keys) {}
        bool VisitFolder(StoreNamespace*, const OEFolderPath&, const CString&, STOREFOLDERID) override { return false; }
        // A message whose key cannot be computed is left out with a trace:
        // failing would stop every restore into its folder for good, while
        // leaving it out costs at most one duplicate of that message.
        bool VisitMessage(StoreNamespace* store, const MESSAGEPROPS& props, IStoreFolder* folder,
                          void* caller) override;

    private:
        std::set<OEStore::MessageKey>& keys_;
    };

    explicit OERestorer(IdentityMap identities) : identities_(std::move(identities)) {}

    // Makes the message's folder current, created when missing; true when
    // the message is to be written, false when the folder holds its key
    // already (written earlier in this batch included). Throws
    // CEasyException.
    bool PrepareRestoreMessage(const MessageHeader& header, const OEFolderPath& path);
    // Writes `header.size` bytes into the current folder. A short write is
    // never committed. Throws CEasyException, also when there is no current
    // folder (the last folder step failed).
    void RestoreMessage(const MessageHeader& header, const void* bytes);

private:
    OEFolderPath resolveIdentity(const OEFolderPath& path, CString& identity);
    void openStore(const CString& identity);
    // Makes the path current only once the folder is open and its keys
    // read; a failure leaves no current folder.
    void openFolder(const OEFolderPath& path);
    void readFolder(const OEFolderPath& path);

    OEFolderPath currentPath_;
    CComPtr<IStoreFolder> currentFolder_;
    std::set<OEStore::MessageKey> keys_;
    std::map<OEFolderPath, OEFolderPath> redirections_;
    std::shared_ptr<StoreNamespace> store_;
    IdentityMap identities_;
};

}  // namespace OutlookX
