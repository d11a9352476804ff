#pragma once
// The drawings of each family of pictures, by resource id.
#include <vector>

#include "Render.h"

namespace artwork {

// PNG pictures: skinned dialogs, message box, tab strip, user list, wizard.
std::vector<Drawing> dialogArt();
// BITMAP pictures of the controls.
std::vector<Drawing> controlArt();
// Icons, on their 32x32 design.
std::vector<Drawing> iconArt();

}  // namespace artwork
