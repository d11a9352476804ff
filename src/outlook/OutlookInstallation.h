#pragma once
// Whether Outlook is installed, and whether it is Outlook 97.
//
// An installed mail environment (tests) answers first. Otherwise there is no
// Outlook: mail stores exist only where they are configured, and reading
// that configuration joins these functions with the emulated installation.

// True when the installed Outlook's major version is above 7.
bool IsOutlookInstalled();
// True when that major version is 8.
bool IsOutlook97Installed();
