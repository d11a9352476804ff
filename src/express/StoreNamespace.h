#pragma once
// One store namespace of the mail client, opened for one identity, with
// walks over its folders and messages driven by a visitor and folder lookup
// by path. Failures are results: HRESULTs from InitIdentity, false from the
// walks and lookups. Objects belong to the thread that initialised them, as
// the store's own objects do. Folder names cross as UTF-8, the store's
// "ANSI" here, in both directions.
#include "platform/mail/oestore/StoreInterfaces.h"
#include "platform/text/CString.h"
#include "shared/OEFolderPath.h"

namespace OutlookX {

class StoreNamespace {
public:
    class Visitor {
    public:
        // True continues the walk, false ends it. An exception passes on
        // after the walk's enumeration is closed.
        virtual bool VisitFolder(StoreNamespace* store, const OEFolderPath& path, const CString& name,
                                 STOREFOLDERID id) = 0;
        // `folder` is held for the call only; `caller` is EnumMessages' own.
        virtual bool VisitMessage(StoreNamespace* store, const MESSAGEPROPS& props, IStoreFolder* folder,
                                  void* caller) = 0;

    protected:
        ~Visitor() = default;
    };

    StoreNamespace() = default;
    virtual ~StoreNamespace() = default;
    StoreNamespace(const StoreNamespace&) = delete;
    StoreNamespace& operator=(const StoreNamespace&) = delete;

    // Opens the identity's store by making it "Default User ID" for the
    // store's Initialize and putting the previous value back on every exit;
    // all such switches of the process take turns. E_FAIL when the
    // identities or "Default User ID" cannot be read; the creation's result
    // when the class is not there, with the registry untouched.
    HRESULT InitIdentity(const CString& identity);
    // The identity of the last successful InitIdentity, else empty.
    CString GetIdentityId() const { return identity_; }

    // VisitFolder for each direct subfolder of `folder`, in the store's order;
    // `parentPath` is that folder's path. False when a visitor ended the walk.
    bool EnumSubFolders(Visitor& visitor, STOREFOLDERID folder, const OEFolderPath& parentPath);
    // VisitMessage for each message of the folder, its record freed after
    // every visit. False when the folder cannot be opened or its messages
    // cannot be listed (an unreadable folder is not an empty one) and when a
    // visitor ended the walk.
    bool EnumMessages(Visitor& visitor, STOREFOLDERID folder, void* caller, bool fast);

    // The folder `path` names below its identity (the first component); the
    // identity alone names the root folder. Names match with A-Z folded, the
    // first listed winning. False with a null folder when one is missing.
    bool OpenFolderByPath(const OEFolderPath& path, CComPtr<IStoreFolder>& folder);
    // Finds each folder of the path, creating the missing ones in order, and
    // opens the last one when `folder` is given.
    bool CreateFolderPath(const OEFolderPath& path, CComPtr<IStoreFolder>* folder);

private:
    // The child of `parent` named `name`, the first match in listing order.
    bool findChild(STOREFOLDERID parent, const CString& name, STOREFOLDERID& child);

    CComPtr<IStoreNamespace> store_;
    CString identity_;
};

// Whether the store namespace class can be created; no identity is touched.
// An installed mail environment (tests) answers first.
bool IsStoreNamespaceAvailable();

}  // namespace OutlookX
