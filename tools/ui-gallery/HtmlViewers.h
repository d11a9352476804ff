#pragma once
// The toolkit's browsers: the HTML viewer dialog over a generated run report,
// and fragments with and without the zero-margin flag.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> htmlViewerDialog();
std::vector<std::unique_ptr<CWnd>> htmlFragments();
