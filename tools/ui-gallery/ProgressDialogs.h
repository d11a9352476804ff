#pragma once
// The progress dialog, the popup progress window and the temporary password
// prompt, part way through.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> progressDialog();
std::vector<std::unique_ptr<CWnd>> popupProgressDialog();
std::vector<std::unique_ptr<CWnd>> tempPasswordDialog();
