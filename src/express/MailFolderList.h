#pragma once
// The mail folders of every Outlook Express / Windows Mail identity, as the
// folder choosers list them: per identity its accounts node, then its
// folders in pre-order. The walk pauses the mail change monitor, so that its
// thread opens no store meanwhile; tests may stand in for the mail client
// through the hook below.
#include <functional>
#include <vector>

#include "StoreNamespace.h"
#include "shared/OEFolderPath.h"

// Appends the folders of all identities to `folders`; failures are thrown.
void GetOutlookExpressFolders(std::vector<OutlookX::OEFolderPath>& folders);

namespace OutlookX {

// Replaces `paths` by every folder below `folder`, each followed by its
// descendants, siblings in the store's order; the paths start below
// `folder`. False when it has none to list.
bool ListSubFolders(StoreNamespace& store, STOREFOLDERID folder, std::vector<OEFolderPath>& paths);
// Replaces `paths` by the folders of every identity whose store opens, each
// path led by the identity's user name. False when no identity is listed.
bool ListAllMailFolders(std::vector<OEFolderPath>& paths);

}  // namespace OutlookX

// Tests: while set, GetOutlookExpressFolders asks this first and answers what
// it appends or throws. An empty function removes it.
using MailStoreFolderLister = std::function<void(std::vector<OutlookX::OEFolderPath>& folders)>;
void setMailStoreFolderListerForTesting(MailStoreFolderLister lister);
