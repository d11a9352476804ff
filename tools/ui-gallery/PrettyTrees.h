#pragma once
// The gallery's pretty trees.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

// A check tree with boxes in every state, a mail root whose folders are
// ticked on their own, and both bitmap scroll bars beside and below it.
std::vector<std::unique_ptr<CWnd>> prettyCheckTree();

// The check tree of items to back up over a skinned page: Documents opened
// with a partly ticked folder, the drives, and an Outlook root with folders.
std::vector<std::unique_ptr<CWnd>> itemsToBackupTree();
