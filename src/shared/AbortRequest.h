#pragma once
// Long walks (deleting a tree, scanning folders) ask here whether the program
// wants them to stop, and then throw CAbortedException. The crash-handling
// area installs the process-wide abort request as the probe; until then the
// answer is no.

using AbortRequestProbe = bool (*)();

// Null removes the probe.
void setAbortRequestProbe(AbortRequestProbe probe);

// Asks the probe; false when none is installed.
bool abortRequested();
