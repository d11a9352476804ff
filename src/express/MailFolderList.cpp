#include "express/MailFolderList.h"

#include <utility>

namespace {

MailStoreFolderLister& folderLister() {
    static MailStoreFolderLister lister;
    return lister;
}

}  // namespace

void setMailStoreFolderListerForTesting(MailStoreFolderLister lister) {
    folderLister() = std::move(lister);
}

void GetOutlookExpressFolders(std::vector<OutlookX::OEFolderPath>& folders) {
    if (folderLister()) folderLister()(folders);
}
