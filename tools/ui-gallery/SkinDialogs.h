#pragma once
// Skinned dialogs: the full skin with a title, and the message box's look.
// The title needs the dictionary's fonts.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> titledSkinDialog();
std::vector<std::unique_ptr<CWnd>> messageBoxSkinDialog();
