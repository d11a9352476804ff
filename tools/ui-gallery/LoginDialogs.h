#pragma once
// The user login dialog as start-up shows it for the first password, once in
// every language of the dictionary, side by side, so that the longest texts
// can be checked against the layout.
#include <QImage>

// `picture` gives the screen with the dialog shown.
QImage loginDialogSheet(QImage (*picture)());
