#pragma once
// The skin's grey panel and dialog background beside the wizard's page
// selector with its three steps, the second selected.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> skinPanels();
