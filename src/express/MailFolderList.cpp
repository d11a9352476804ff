/*
 * Lists the mail folders of every identity and shapes them for the folder choosers.
 * SubFolderLister walks depth-first, so folders come out in pre-order: it records each folder,
 * then enumerates that folder's subfolders before returning. ListSubFolders runs that walk on one
 * store. ListAllMailFolders runs it once per identity and puts the user name in front of each
 * path. GetOutlookExpressFolders adds an accounts node before each identity's group of paths,
 * unless a test lister is installed.
 */
#include "express/MailFolderList.h"

#include <utility>

#include "MailIdentities.h"
#include "OEChangeMonitor.h"

namespace {

// A function-local static, so the test hook and every caller share one lister, created on first
// use.
MailStoreFolderLister& folderLister() {
    static MailStoreFolderLister lister;
    return lister;
}

// Collects each folder and then, while its parent's walk is still open, its
// descendants.
class SubFolderLister : public OutlookX::StoreNamespace::Visitor {
public:
    explicit SubFolderLister(std::vector<OutlookX::OEFolderPath>& paths) : paths_(paths) {}

    bool VisitFolder(OutlookX::StoreNamespace* store, const OutlookX::OEFolderPath& path, const CString&,
                     STOREFOLDERID id) override {
        paths_.push_back(path);
        // Recursing here, with the folder's own path as the parent, is what places each folder's
        // descendants right after it.
        store->EnumSubFolders(*this, id, path);
        return true;
    }
    bool VisitMessage(OutlookX::StoreNamespace*, const MESSAGEPROPS&, IStoreFolder*, void*) override { return true; }

private:
    std::vector<OutlookX::OEFolderPath>& paths_;
};

OutlookX::OEFolderPath accountsNode(const CString& userName) {
    OutlookX::OEFolderPath node(true);
    node.Append(userName);
    node.Append(CString(u"Accounts"));
    return node;
}

}  // namespace

namespace OutlookX {

bool ListSubFolders(StoreNamespace& store, STOREFOLDERID folder, std::vector<OEFolderPath>& paths) {
    paths.clear();
    SubFolderLister lister(paths);
    store.EnumSubFolders(lister, folder, OEFolderPath());
    return !paths.empty();
}

bool ListAllMailFolders(std::vector<OEFolderPath>& paths) {
    paths.clear();
    std::vector<CString> ids, userNames;
    if (!EnumIdentities(ids, userNames)) return false;
    for (size_t i = 0; i < ids.size(); ++i) {
        StoreNamespace store;
        // An identity whose store fails to open is skipped; ids and userNames stay paired through
        // the shared index i.
        if (FAILED(store.InitIdentity(ids[i]))) continue;
        std::vector<OEFolderPath> folders;
        ListSubFolders(store, FOLDERID_ROOT, folders);
        for (const OEFolderPath& folder : folders) {
            OEFolderPath path;
            path.Append(userNames[i]);
            path.Append(folder);
            paths.push_back(std::move(path));
        }
    }
    return true;
}

}  // namespace OutlookX

void setMailStoreFolderListerForTesting(MailStoreFolderLister lister) {
    folderLister() = std::move(lister);
}

void GetOutlookExpressFolders(std::vector<OutlookX::OEFolderPath>& folders) {
    if (folderLister()) {
        folderLister()(folders);
        return;
    }
    const OutlookX::OEChangeMonitorRestart pause;
    std::vector<OutlookX::OEFolderPath> all;
    if (!OutlookX::ListAllMailFolders(all)) return;
    CString identity;
    for (OutlookX::OEFolderPath& path : all) {
        const CString userName = path.GetFirstComponent();
        // Paths arrive grouped by identity, so comparing with the previous name is enough:
        // "A/Inbox", "A/Sent", "B/Inbox" give A's accounts node, both A paths, B's accounts node,
        // then B's path.
        if (userName.GetLength() != identity.GetLength() || userName.CompareNoCase(identity) != 0) {
            folders.push_back(accountsNode(userName));
            identity = userName;
        }
        folders.push_back(std::move(path));
    }
}
