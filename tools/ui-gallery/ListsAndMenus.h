#pragma once
// The gallery's list box, combo box and menu windows.
#include <QImage>
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

// An owner-drawn drive combo box, dropped, its list subclassed and drawn by
// its own class.
std::vector<std::unique_ptr<CWnd>> droppedCombo();
// An owner-drawn version menu popped up over its owner with the second
// version selected, as `picture` shows the screen while it is open.
QImage versionMenu(QImage (*picture)());
