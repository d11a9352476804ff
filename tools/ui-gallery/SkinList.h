#pragma once
// The gallery's skinned list.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

// A skinned list with check boxes, icons, a selected and a glowing row, the
// sort mark in its second column and the bitmap scroll bar beside it.
std::vector<std::unique_ptr<CWnd>> skinList();
