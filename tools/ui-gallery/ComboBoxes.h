#pragma once
// The gallery's skinned combo boxes: a closed one in each look (normal,
// hover, pushed, disabled) over a skinned panel, and a dropped one with
// thirty coloured items and the list's bitmap bar.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> comboBoxes();
