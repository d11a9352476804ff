#pragma once
// The toolkit's small controls over a skinned panel: edit boxes (normal,
// compact, disabled, password), progress bars at 0, 50 and 100 with and
// without percentage, a group box with a transparent static, the status
// line with a long path, and a tooltip.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> skinnedControls();
