#pragma once
// The browser of one stored file-system item that the restore page opens on
// a double click. The storage browser dialog implements it and installs
// itself; with none installed a double click opens nothing.
#include "platform/text/CString.h"

class CWnd;

namespace dialogs {

class StorageBrowser {
public:
    virtual ~StorageBrowser() = default;
    // Shows the stored contents of `itemPath` modally.
    virtual void browse(const CString& itemPath, CWnd* parent) = 0;
};

// Set and read on the UI thread; null uninstalls.
void installStorageBrowser(StorageBrowser* browser);
StorageBrowser* installedStorageBrowser();

}  // namespace dialogs
