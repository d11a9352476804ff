#pragma once
// The chooser the backup page opens for its default file types row: the
// default file types dialog implements it and installs itself. With none
// installed every choice counts as Cancel.
#include <optional>

#include "platform/text/CString.h"

class CWnd;

namespace dialogs {

class FileTypesChooser {
public:
    virtual ~FileTypesChooser() = default;
    // `extensions` and the answer: extension groups joined by "|". Nothing on
    // Cancel.
    virtual std::optional<CString> choose(const CString& extensions, CWnd* parent) = 0;
};

// Set and read on the UI thread; null uninstalls.
void installFileTypesChooser(FileTypesChooser* chooser);
FileTypesChooser* installedFileTypesChooser();

}  // namespace dialogs
