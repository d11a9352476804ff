/*
 * Keeps the flash-drive letters as one atomic mask, replaced whole by the setter and read bit by
 * bit.
 */
#include "UsbFlashDrives.h"

#include <atomic>

namespace dialogs {
namespace {
std::atomic<uint32_t> letters{0};
}

bool IsUSBFlashDrive(char16_t driveLetter) {
    if (driveLetter >= u'a' && driveLetter <= u'z') driveLetter = static_cast<char16_t>(driveLetter - u'a' + u'A');
    if (driveLetter < u'A' || driveLetter > u'Z') return false;
    // Example: 'c' folds to 'C' and tests bit 2.
    return (letters.load() >> (driveLetter - u'A')) & 1u;
}

void SetUSBFlashDriveLetters(uint32_t letterMask) { letters.store(letterMask); }

}  // namespace dialogs
