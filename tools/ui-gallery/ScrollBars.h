#pragma once
// The gallery's bitmap scroll bars.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

// A master window with both bitmap scroll bars beside it, thumbs in the
// middle and the corner square between them.
std::vector<std::unique_ptr<CWnd>> scrollBars();
