#pragma once
// The mail folders of every Outlook Express / Windows Mail identity, as the
// folder choosers list them: per identity its accounts node, then its
// folders. This build reaches no mail client store yet, so the list gets
// nothing (the client is only there when a store is configured); tests stand
// in for the client through the hook below.
#include <functional>
#include <vector>

#include "shared/OEFolderPath.h"

// Appends the folders of all identities to `folders`; failures are thrown.
void GetOutlookExpressFolders(std::vector<OutlookX::OEFolderPath>& folders);

// Tests: while set, GetOutlookExpressFolders asks this first and answers what
// it appends or throws. An empty function removes it.
using MailStoreFolderLister = std::function<void(std::vector<OutlookX::OEFolderPath>& folders)>;
void setMailStoreFolderListerForTesting(MailStoreFolderLister lister);
