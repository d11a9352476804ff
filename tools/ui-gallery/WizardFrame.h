#pragma once
// The backup-job wizard's frame with a fixture page on each step.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> wizardFrame();
