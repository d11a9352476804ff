#pragma once
// Asking the file manager to redraw our overlay emblems.

// The file-manager extension holds the named event "BrimvelRefreshFreeze"
// reset while it answers an overlay query. Waits up to 500 ms for it and
// then notifies the shell; returns 1 when it did, 0 when the event does not
// exist (no file manager has loaded the extension) or stayed reset.
int refreshShellIcons();
