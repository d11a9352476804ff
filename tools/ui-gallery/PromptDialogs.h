#pragma once
// The next-disc prompt, in English and in the languages whose texts run
// longest or widest, and the folder browser opened at the home drive.
#include <memory>
#include <vector>

#include "platform/text/CString.h"
#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> nextDiscDialog(const CString& language);
std::vector<std::unique_ptr<CWnd>> folderBrowserDialog();
