#pragma once
// The chooser the backup and restore pages open for their Outlook and Outlook
// Express rows: the folder dialog implements it and installs itself. With
// none installed every choice counts as Cancel.
#include "platform/text/CString.h"

class CWnd;

namespace dialogs {

class OutlookFoldersChooser {
public:
    enum class Mode { Outlook = 0, OutlookExpress = 1 };
    struct Choice {
        enum class Result {
            // The folders could not be read: nothing was shown.
            Unavailable,
            Cancelled,
            Chosen
        };
        Result result = Result::Cancelled;
        // The row's new full path ("///O/" or "///E/" and the folders).
        CString path;
    };

    virtual ~OutlookFoldersChooser() = default;
    // Shows the folders with the row's full path `current` chosen.
    virtual Choice choose(Mode mode, const CString& current, CWnd* parent) = 0;
    // Offers only the folders of the full path `given` (a stored item's),
    // without asking the mail client, with those of `current` chosen.
    virtual Choice chooseFrom(Mode mode, const CString& given, const CString& current, CWnd* parent) = 0;
};

// Set and read on the UI thread; null uninstalls.
void installOutlookFoldersChooser(OutlookFoldersChooser* chooser);
OutlookFoldersChooser* installedOutlookFoldersChooser();

}  // namespace dialogs
