#pragma once
// How the program tells the file manager that what it shows of our items has
// changed (the overlay emblems). The file-manager integration installs the
// notifier; without one the notifications go nowhere.
#include "platform/text/WinTypes.h"

inline constexpr LONG SHCNE_UPDATEIMAGE = 0x00008000;
inline constexpr LONG SHCNE_ASSOCCHANGED = 0x08000000;
inline constexpr UINT SHCNF_IDLIST = 0x0000;
inline constexpr UINT SHCNF_DWORD = 0x0003;

namespace platform {

class ShellNotifier {
public:
    virtual ~ShellNotifier() = default;
    // `eventId` is one of the SHCNE_ codes; with SHCNF_DWORD the items are
    // numbers (an image index, -1 for all images), with SHCNF_IDLIST null.
    virtual void changeNotify(LONG eventId, UINT flags, intptr_t item1, intptr_t item2) = 0;
};

// The notifier must outlive its installation; null removes it.
void setShellNotifier(ShellNotifier* notifier);

}  // namespace platform

void SHChangeNotify(LONG eventId, UINT flags, const void* item1, const void* item2);
