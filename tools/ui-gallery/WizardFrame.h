#pragma once
// The backup-job wizard's frame with a fixture page on each step, the
// wizard on its target page, the wizard's three real steps, the FTP proxy
// dialog, and the storage location chooser.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> wizardFrame();
std::vector<std::unique_ptr<CWnd>> wizardTargetPage();
std::vector<std::unique_ptr<CWnd>> wizardSourceStep();
std::vector<std::unique_ptr<CWnd>> wizardTargetStep();
std::vector<std::unique_ptr<CWnd>> wizardOptionsStep();
std::vector<std::unique_ptr<CWnd>> ftpProxyDialog();
std::vector<std::unique_ptr<CWnd>> storageChooser();
