#pragma once
// Outlook through its object model, as the folder choosers use it: the
// top-level folders of the default store. This build reaches no Outlook
// object model yet, so the list is empty (Outlook is only there when a mail
// store is configured); tests stand in for Outlook through the hook below.
#include <functional>
#include <vector>

#include "platform/CString.h"

// One folder of a list: the names the object model gives it.
struct OutlookFolderRef {
    CString EntryID;
    CString StoreID;
    CString Name;
};

class COutlookData {
public:
    COutlookData();
    ~COutlookData();
    COutlookData(const COutlookData&) = delete;
    COutlookData& operator=(const COutlookData&) = delete;

    // Appends the top-level folders of the default store, in Outlook's
    // order; with `cleanup`, stores left behind by earlier runs go first.
    // Failures are thrown (`_com_error`, std::runtime_error).
    void GetFolders(std::vector<OutlookFolderRef>& folders, bool cleanup);
};

// Tests: while set, GetFolders asks this first and answers what it appends
// or throws. An empty function removes it.
using OutlookFolderLister = std::function<void(std::vector<OutlookFolderRef>& folders, bool cleanup)>;
void setOutlookFolderListerForTesting(OutlookFolderLister lister);
