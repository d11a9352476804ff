#pragma once
// The FTP connection test dialog while its checks run, its bar part-way.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> ftpTestDialog();
