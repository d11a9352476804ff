#pragma once
// The next-disc prompt in the dictionary's current language, and the folder
// browser opened at the home drive.
#include <memory>
#include <vector>

#include "platform/text/CString.h"
#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> nextDiscDialog();
std::vector<std::unique_ptr<CWnd>> folderBrowserDialog();
