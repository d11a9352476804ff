#pragma once
// Finding a drive that can hold a portable installation.
#include <vector>

#include "platform/process/Handles.h"
#include "platform/text/WinTypes.h"

namespace assist {

// The first letter A-Z whose drive is removable, or fixed and attached by USB
// or FireWire; 0 when there is none.
char16_t FindPortableDrive();

// Whether the fixed drive of `letter` is a disk on USB or FireWire, asked
// through its volume handle.
bool OpenVolumeAndGetBusType(char16_t letter);

// Sends the standard device-property query to an open volume, with
// `descriptor` as the answer's buffer (its size stored in the descriptor's
// size field). False when the query fails.
bool GetDriveBusType(HANDLE volume, std::vector<BYTE>& descriptor);

}  // namespace assist
