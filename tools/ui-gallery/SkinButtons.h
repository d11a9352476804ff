#pragma once
// The skinned check boxes, radio buttons and push buttons in each of their
// states over a skin picture: check boxes with and without an icon, drawn
// push buttons with and without a side image, and an image-mode button.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> skinButtons();
