#pragma once
// Resizing a control's bitmap in place.
#include "platform_gui/gdi/CDC.h"

// Replaces the bitmap by its picture stretched to cx x cy (pixel
// replication), keeping its kind. A bitmap that cannot be read or a size no
// bitmap can have leaves it as it was.
void StretchBitmap(CBitmap* bitmap, int cx, int cy);
