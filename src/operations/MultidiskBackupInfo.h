#pragma once
// One request of the multi-disc dialog: which set, how much data, how many
// discs of each kind it takes, and the label to write on the disc just
// finished.
#include "platform/text/CString.h"

struct MultidiskBackupInfo {
    // Before the first disc of a set that already has discs: 0. A request
    // for the next disc: 1. A label request: 1 when more discs follow, else 0.
    int kind = 1;
    int setNumber = 0;
    CString sizeText;
    CString discsText;
    // Empty unless the request asks to label the disc just written.
    CString labelText;
};
