#pragma once
// Where the program keeps its files on Linux. Every root follows its XDG
// variable, so tests point them into temporary folders.
#include "platform/text/CString.h"

namespace platform::folders {

CString home();          // $HOME, else the account's home folder
CString configHome();    // $XDG_CONFIG_HOME, else ~/.config
CString dataHome();      // $XDG_DATA_HOME, else ~/.local/share
CString cacheHome();     // $XDG_CACHE_HOME, else ~/.cache
CString stateHome();     // $XDG_STATE_HOME, else ~/.local/state

CString appConfig();     // <configHome>/brimvel: drives, registry, profiles
CString appData();       // <dataHome>/brimvel: Logs, Icons
CString appCache();      // <cacheHome>/brimvel: Cache, ISOTemp, tmp
CString appState();      // <stateHome>/brimvel: crash reports
// $XDG_RUNTIME_DIR/brimvel, else /tmp/brimvel-<uid>: sockets, named events.
CString runtime();
// Machine-wide configuration: $BRIMVEL_SYSTEM_CONFIG_DIR, else /etc/brimvel.
CString systemConfig();
// The folder of the running executable ("beside the executable").
CString executableFolder();
// The running executable itself.
CString executablePath();
// Where an installed program's read-only data lie (dictionary, help pages,
// config.ini): <prefix>/share/brimvel, found from the executable's own
// folder, so it holds for any prefix the program was installed under.
CString installedDataFolder();

// Makes sure `path` is a folder that only this process's user can enter:
// missing components are created 0700; the folder itself must be a real
// directory (not a link) owned by the effective user, and is narrowed to 0700
// when others had access. On failure returns false with the last error set
// (ERROR_ACCESS_DENIED for a folder that is not ours or is a link).
bool ensurePrivateFolder(const CString& path);
// The folder `name` in the program's data folder, made private with the data
// folder itself (see ensurePrivateFolder), which may be a link to a folder
// of the user's: the reports and icons kept there tell which files the user
// has. False with the last error set.
bool ensurePrivateDataFolder(const CString& name);
// Makes `path` (the data or the configuration folder) private as above,
// following a link of the user's as ensurePrivateDataFolder does, and
// narrows every file and folder below it that others could read or enter to
// the user alone, as an earlier version may have left its reports, cached
// icons and remembered drives. Links below it are not followed; entries of
// another user are left as they are. True when there is no such folder yet;
// false with the last error set at a failure, after the other entries were
// narrowed.
bool narrowFolder(const CString& path);

}  // namespace platform::folders
