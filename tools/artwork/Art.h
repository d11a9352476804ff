#pragma once
// The drawings of each family of pictures, by resource id.
#include <QString>
#include <vector>

#include "Render.h"

namespace artwork {

// PNG pictures: skinned dialogs, message box, tab strip, user list, wizard.
std::vector<Drawing> dialogArt();
// BITMAP pictures of the controls.
std::vector<Drawing> controlArt();
// Icons, on their 32x32 design.
std::vector<Drawing> iconArt();

// The file manager's overlay images: Overlay.ico and Overlay2.ico (16 and 32
// px) and the same pictures as emblems/<size>x<size>/emblem-brimvel-*.png.
bool writeOverlayArt(const QString& folder);

// The program's icon for the desktop's icon theme, drawn as icon 230:
// hicolor/<size>x<size>/apps/brimvel.png in each of kDesktopIconSizes.
inline constexpr int kDesktopIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
bool writeDesktopArt(const QString& folder);

}  // namespace artwork
