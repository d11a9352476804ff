#pragma once
// The file-type dialogs as their owners open them: the filter with two
// categories and a free list, the default types of a backup list row.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> fileTypesDialog();
std::vector<std::unique_ptr<CWnd>> defaultFileTypesDialog();
