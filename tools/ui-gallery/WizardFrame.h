#pragma once
// The backup-job wizard's frame with a fixture page on each step, the
// wizard on its target page, the FTP proxy dialog, and the storage location
// chooser.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> wizardFrame();
std::vector<std::unique_ptr<CWnd>> wizardTargetPage();
std::vector<std::unique_ptr<CWnd>> ftpProxyDialog();
std::vector<std::unique_ptr<CWnd>> storageChooser();
