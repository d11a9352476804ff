#pragma once
// The gallery's lists built on the skinned lists.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

// A list in the middle of a run: bars done, under way and just started.
std::vector<std::unique_ptr<CWnd>> progressList();
// The extended list with a selected row filled, both bars and the corner its
// owner draws over the vertical bar.
std::vector<std::unique_ptr<CWnd>> extendedList();
// The backup items list with a row of every group sorted, a missing row, a
// glowing row and two bars.
std::vector<std::unique_ptr<CWnd>> backupItemsList();
// A storage's users, with their marks.
std::vector<std::unique_ptr<CWnd>> userList();
