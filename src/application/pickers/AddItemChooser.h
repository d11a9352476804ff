#pragma once
// How the main window asks what to back up: the add-item dialog unless
// another chooser is installed (tests install theirs).
#include <vector>

#include "platform/text/CString.h"
#include "prettyui/MailItemEntry.h"

namespace dialogs {

class AddItemChooser {
public:
    virtual ~AddItemChooser() = default;
    // Shows the checked `paths` and the mail rows' `entries` modally; true
    // for OK, which leaves the chosen paths and the entries brought up to
    // date. False leaves both as they were.
    virtual bool choose(std::vector<CString>& paths, std::vector<MailItemEntry>& entries) = 0;
};

// Set and read on the UI thread; null uninstalls.
void installAddItemChooser(AddItemChooser* chooser);
AddItemChooser* installedAddItemChooser();

// The installed chooser's answer, else the add-item dialog's.
bool chooseItemsToAdd(std::vector<CString>& paths, std::vector<MailItemEntry>& entries);

}  // namespace dialogs
