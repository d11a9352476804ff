#pragma once
// The drive letters the main window knows to be USB flash drives. Empty until
// the window fills it; read from any thread.
#include <cstdint>

namespace dialogs {

bool IsUSBFlashDrive(char16_t driveLetter);
// Bit n set: letter 'A' + n is a flash drive.
void SetUSBFlashDriveLetters(uint32_t letterMask);

}  // namespace dialogs
