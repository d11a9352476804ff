#pragma once
// Where the named events of Event.h live. Not for program code.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text/WinTypes.h"

namespace platform::events {

struct EventFolder {
    std::string path;
    bool global = false;
    uid_t owner = 0;  // the owner every file of a per-user folder must have
    mode_t fileMode = 0600;
    // Set when root makes an object in another account's folder.
    std::optional<std::pair<uid_t, gid_t>> chownTo;
};

// The folder and file name of an event name; 0, or the Win32 error that
// stops the name from being used. The folder exists afterwards, except
// another account's, which is never created.
DWORD resolveEventName(std::u16string_view name, bool create, EventFolder& folder, std::string& fileName);

}  // namespace platform::events
