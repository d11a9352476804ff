#pragma once
// What a backup remembers of one Outlook folder between runs.
#include <cstdint>

struct OutlookFolderState {
    // The newest item time copied from the folder (an OLE date).
    double time = 0.0;
    // The folder's item count at its last backup; -1 when there is none yet.
    int32_t old_count = -1;
};
