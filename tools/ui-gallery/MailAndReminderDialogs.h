#pragma once
// The mail folder chooser for Outlook and for the mail store, and the backup
// reminder in the dictionary's current language.
#include <memory>
#include <vector>

#include "platform/text/CString.h"
#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> outlookFoldersDialog();
std::vector<std::unique_ptr<CWnd>> mailStoreFoldersDialog();
std::vector<std::unique_ptr<CWnd>> reminderDialog();
