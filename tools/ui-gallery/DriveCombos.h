#pragma once
// The gallery's drive letter combo boxes over a skinned panel: a closed one
// showing "C [System]" and a dropped one listing a removable, a network and
// an absent drive, the absent one greyed as owners mark it. The drives come
// from a drive table of the gallery's own, so every machine shows the same.
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> driveCombos();

// C the system volume, D a USB stick, E a network share without a label and
// F a disk that is not plugged in; the table stays for the gallery's run.
// False when it cannot be written.
bool useGalleryDrives();
