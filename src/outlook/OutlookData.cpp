#include "outlook/OutlookData.h"

#include <utility>

namespace {

OutlookFolderLister& folderLister() {
    static OutlookFolderLister lister;
    return lister;
}

}  // namespace

void setOutlookFolderListerForTesting(OutlookFolderLister lister) {
    folderLister() = std::move(lister);
}

COutlookData::COutlookData() = default;

COutlookData::~COutlookData() = default;

void COutlookData::GetFolders(std::vector<OutlookFolderRef>& folders, bool cleanup) {
    if (folderLister()) folderLister()(folders, cleanup);
}
