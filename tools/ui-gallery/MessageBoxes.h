#pragma once
// The skinned message box: one box per icon, the overwrite question with its
// four buttons, and a long German text with German captions.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> errorMessageBox();
std::vector<std::unique_ptr<CWnd>> warningMessageBox();
std::vector<std::unique_ptr<CWnd>> questionMessageBox();
std::vector<std::unique_ptr<CWnd>> successMessageBox();
std::vector<std::unique_ptr<CWnd>> overwriteMessageBox();
std::vector<std::unique_ptr<CWnd>> germanMessageBox();
