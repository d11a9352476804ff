#pragma once
// The main window's tab strip (the second tab current, the mouse over
// another) and the skinned version menu with three stored times.
#include <QImage>
#include <memory>
#include <vector>

#include "platform_gui/ui/CWnd.h"

std::vector<std::unique_ptr<CWnd>> tabStrip();
// The menu popped up over its owner with the second time selected, as
// `picture` shows the screen while it is open.
QImage skinVersionMenu(QImage (*picture)());
